// A command's UTF-8 output decoded read by read gives the text that decoding it whole gives,
// wherever the reads split it: inside characters, invalid sequences and CR LF pairs.
#include "fileplugin/core/CommandOutput.h"

#include "fileplugin/core/LineEndings.h"
#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using fileplugin_test::hexUnits;
using fileplugin_test::unitsOf;

// What the output gives decoded whole, its line ends made CR first when asked.
std::u16string decodedWhole(std::string bytes, bool lineEndsToCR) {
  if (lineEndsToCR)
    bytes.resize(convertByteLineEndsToCR(bytes.data(), bytes.size()));
  tbx::TextUniquePtr text;
  text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), tbx::kEncodingUTF8);
  return unitsOf(*text);
}

// The output handed over in reads that end at the given positions.
std::u16string decodedInReads(const std::string &bytes, const std::vector<std::size_t> &ends,
                              bool lineEndsToCR) {
  tbx::TextUniquePtr text;
  CommandOutputUtf8Text output(*text, lineEndsToCR);
  std::size_t start = 0;
  for (std::size_t end : ends) {
    if (end == start)
      continue; // the runner never reads nothing
    char *room = output.room(end - start);
    EXPECT_NE(room, nullptr);
    std::memcpy(room, bytes.data() + start, end - start);
    EXPECT_TRUE(output.take(end - start));
    start = end;
  }
  EXPECT_TRUE(output.finish());
  return unitsOf(*text);
}

const std::string kOutputs[] = {
    "plain ASCII",
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xD0\x96",      // two, three and four bytes
    "a\r\nb\nc\rd\r\r\n\n",                                    // every line end
    std::string("nul\0inside\0", 11),                          // NUL bytes stay
    "\xE2\x82 cut \xF0\x9F\x98 cut \xC3",                      // characters cut short
    "\x80\xBF lone \xC0\xAF overlong \xED\xA0\x80 surrogate",  // invalid sequences
    "\xF4\x90\x80\x80 beyond \xF8\x88\x80\x80\x80 five bytes", // beyond U+10FFFF
    "\xE2\r\n\x82\xAC\xC3\n",                                  // line ends inside characters
    "end inside \xF0\x9F\x98",                                 // the output ends in one
};

TEST(CommandOutputUtf8Text, EveryTwoAndThreeReadSplitDecodesAsTheWhole) {
  for (const bool lineEndsToCR : {false, true}) {
    for (const std::string &bytes : kOutputs) {
      const std::string expected = hexUnits(decodedWhole(bytes, lineEndsToCR));
      EXPECT_EQ(hexUnits(decodedInReads(bytes, {bytes.size()}, lineEndsToCR)), expected);
      for (std::size_t first = 0; first <= bytes.size(); ++first)
        for (std::size_t second = first; second <= bytes.size(); ++second)
          ASSERT_EQ(hexUnits(decodedInReads(bytes, {first, second, bytes.size()}, lineEndsToCR)),
                    expected)
              << fileplugin_test::hex(bytes) << " split at " << first << " and " << second
              << (lineEndsToCR ? " with line ends made CR" : "");
    }
  }
}

TEST(CommandOutputUtf8Text, RandomOutputsInRandomReadsDecodeAsTheWhole) {
  std::mt19937 random(4231);
  const std::string pieces[] = {
      "a",    "\r",       "\n",   "\xC3\xA9", "\xE2\x82\xAC",      "\xF0\x9F\x98\x80",
      "\xC3", "\xE2\x82", "\x80", "\xFF",     std::string(1, '\0')};
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const std::size_t count = random() % 200;
    for (std::size_t index = 0; index < count; ++index)
      bytes += pieces[random() % std::size(pieces)];
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < bytes.size();) {
      at = std::min(bytes.size(), at + 1 + random() % 9);
      ends.push_back(at);
    }
    const bool lineEndsToCR = round % 2 == 0;
    ASSERT_EQ(hexUnits(decodedInReads(bytes, ends, lineEndsToCR)),
              hexUnits(decodedWhole(bytes, lineEndsToCR)))
        << fileplugin_test::hex(bytes);
  }
}

TEST(CommandOutputUtf8Text, AppendsToWhatTheTextHeld) {
  tbx::TextUniquePtr text;
  text->Assign("before ", tbx::kEncodingUTF8);
  CommandOutputUtf8Text output(*text, false);
  const std::string bytes = "after \xE2\x82\xAC";
  std::memcpy(output.room(bytes.size()), bytes.data(), bytes.size());
  ASSERT_TRUE(output.take(bytes.size()));
  ASSERT_TRUE(output.finish());
  EXPECT_EQ(unitsOf(*text), u"before after \u20AC");
}

} // namespace
