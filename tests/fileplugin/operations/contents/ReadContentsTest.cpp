// VnFile_GetContents: stretches of a 12-byte file, every named encoding against Python's codecs,
// line endings, and pipes whose characters straddle the reading pieces.
#include "tests/fileplugin/operations/contents/ContentsTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace contents_test;

class ReadContentsTest : public ::testing::Test {
protected:
  void SetUp() override {
    installContentsImplementations();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  std::string read(const std::vector<CalculationValue> &parameters) {
    return plugin->harness().callFunction("VnFile_GetContents", parameters).value.asText();
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  std::unique_ptr<tbx_test::LinkedVarnelPlugin> plugin =
      std::make_unique<tbx_test::LinkedVarnelPlugin>();
};

TEST_F(ReadContentsTest, StretchesOfAFile) {
  tbx_test::writeFile(root / "twelve.txt", "0123456789AB");
  tbx_test::writeFile(root / "empty.txt", "");
  const std::string twelve = hfsOf(root / "twelve.txt");
  const std::string empty = hfsOf(root / "empty.txt");
  auto text = CalculationValue::text;
  auto number = [](double value) { return CalculationValue::number(value); };
  struct Case {
    std::vector<CalculationValue> parameters;
    const char *expected;
  };
  const Case cases[] = {
      {{text(""), text(twelve)}, "0123456789AB"},
      {{text(""), text(twelve), number(10), number(5)}, "AB"},
      {{text(""), text(twelve), number(12)}, ""},
      {{text(""), text(twelve), number(13), number(4)}, ""},
      {{text(""), text(twelve), number(3), number(0)}, "3456789AB"},
      {{text(""), text(twelve), number(3), number(-7)}, "3456789AB"},
      {{text(""), text(twelve), number(-5), number(2)}, "01"},
      {{text(""), text(twelve), number(2.0), number(3)}, "234"},
      {{text(""), text(empty)}, ""},
      {{text(""), text(empty), number(5), number(5)}, ""},
      {{text(""), text(twelve), number(2147483648.0)}, "$$-4241"},
      {{text(""), text(twelve), number(0), number(2147483648.0)}, "$$-4241"},
      {{text(""), text(twelve), number(2147483647.0)}, ""},
      {{text(""), text(hfsOf(root / "missing.txt"))}, "$$-43"},
      {{text(""), text(hfsOf(root / "no folder" / "missing.txt"))}, "$$-120"},
      {{text(""), text("$$-43")}, "$$-4299"},
  };
  for (const Case &item : cases) {
    std::string shown;
    for (const CalculationValue &value : item.parameters)
      shown += value.asText() + " ; ";
    EXPECT_EQ(read(item.parameters), item.expected) << shown;
  }
  EXPECT_EQ(dispatchTexts(4223, {""}), "$$-50");
  EXPECT_EQ(dispatchTexts(4223, {}), "$$-50");
}

TEST_F(ReadContentsTest, LineEndingsAndByteOrderMarks) {
  tbx_test::writeFile(root / "lines.txt", "a\r\nb\nc");
  tbx_test::writeFile(root / "marked.txt", "\xEF\xBB\xBFmark");
  EXPECT_EQ(
      plugin->call("VnFile_GetContents", {"-ConvertToTbsLinebreaks", hfsOf(root / "lines.txt")}),
      "a\rb\rc");
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"", hfsOf(root / "lines.txt")}), "a\r\nb\nc");
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"-Encoding=utf-8", hfsOf(root / "marked.txt")}),
            "\xEF\xBB\xBFmark");
  // Bytes only is no name of this function: the file reads as native (Mac OS Roman).
  tbx_test::writeFile(root / "roman.txt", "\x8E");
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"-Encoding=BytesOnly", hfsOf(root / "roman.txt")}),
            "\xC3\xA9");
}

TEST_F(ReadContentsTest, EveryNamedEncodingReadsWhatPythonWrote) {
  for (const NamedEncoding &encoding : namedEncodings()) {
    const CodecSample sample = codecSample(encoding.codec, encoding.skipped);
    ASSERT_FALSE(sample.encoded.empty()) << encoding.codec;
    const fs::path file = root / (std::string(encoding.name) + ".txt");
    tbx_test::writeFile(file, sample.encoded);
    EXPECT_EQ(plugin->call("VnFile_GetContents",
                           {std::string("-Encoding=") + encoding.name, hfsOf(file)}),
              sample.utf8)
        << encoding.name << " (" << encoding.codec << ")";
  }
}

// A pipe has no size: it is read in pieces of 102,400 bytes, and no character is split where
// the pieces meet.
TEST_F(ReadContentsTest, PipesWhoseCharactersStraddleThePieces) {
  struct Case {
    const char *name;
    const char *encodingSwitch;
    std::string bytes;
    std::string expectedUtf8;
    uint32_t start;
  };
  std::string euros, eurosUtf8, kanji = "a", kanjiUtf8 = "a";
  for (int index = 0; index < 100000; ++index) {
    euros += "\xE2\x82\xAC"; // 300,000 bytes: both boundaries fall inside a character
    kanji += "\x93\xFA";     // 日 in Shift JIS, after one byte: the same
    kanjiUtf8 += "\xE6\x97\xA5";
  }
  eurosUtf8 = euros;
  const Case cases[] = {
      {"utf-8 from 0", "-Encoding=utf8", euros, eurosUtf8, 0},
      {"utf-8 from 150,000", "-Encoding=utf8", euros, eurosUtf8.substr(150000), 150000},
      {"shift jis from 0", "-Encoding=shiftjis_mac", kanji, kanjiUtf8, 0},
      {"shift jis from 150,001", "-Encoding=shiftjis_mac", kanji, kanjiUtf8.substr(1 + 75000 * 3),
       150001},
  };
  for (const Case &item : cases) {
    const fs::path fifo = root / "pipe";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      const int descriptor = open(fifo.c_str(), O_WRONLY);
      std::size_t done = 0;
      while (descriptor >= 0 && done < item.bytes.size()) {
        const ssize_t wrote = write(descriptor, item.bytes.data() + done, item.bytes.size() - done);
        if (wrote <= 0)
          break;
        done += static_cast<std::size_t>(wrote);
      }
      close(descriptor);
    });
    const std::string got =
        read({CalculationValue::text(item.encodingSwitch), CalculationValue::text(hfsOf(fifo)),
              CalculationValue::number(static_cast<double>(item.start))});
    writer.join();
    EXPECT_EQ(got.size(), item.expectedUtf8.size()) << item.name;
    EXPECT_TRUE(got == item.expectedUtf8) << item.name;
  }
}

TEST(WholeCharacterLength, CutSequencesAreLeftForTheNextPiece) {
  struct Case {
    std::string bytes;
    int32_t encoding;
    std::size_t whole;
  };
  const Case cases[] = {
      {"ab\xE2\x82", 1, 2}, {"ab\xE2\x82\xAC", 1, 5}, {"a\xF0\x9F\x98", 1, 1}, {"a\xC3", 1, 1},
      {"\x80\x80", 1, 2},   {"a\x93", 6, 1},          {"\x93\xFA", 6, 2},      {"\xB1\x93", 6, 1},
      {"a\xB0", 8, 1},      {"\xB0\xA1\xB0", 14, 2},  {"\xE9", 4, 1},          {"\xE9", 4200, 1},
  };
  for (const Case &item : cases)
    EXPECT_EQ(varnel::wholeCharacterLength(reinterpret_cast<const uint8_t *>(item.bytes.data()),
                                           item.bytes.size(), item.encoding),
              item.whole)
        << item.encoding << " " << item.bytes.size();
}

} // namespace
