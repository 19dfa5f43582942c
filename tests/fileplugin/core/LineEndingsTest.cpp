// Line-end modes and options, substitution and extension removal.
#include "fileplugin/core/LineEndings.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace varnel;
using fileplugin_test::hexUnits;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

TEST(LineEndings, Modes) {
  struct Case {
    int16_t mode;
    std::u16string before;
    std::u16string after;
  };
  // Mode 1 turns each CR into CR LF without looking at what follows, so an existing CR LF gains a
  // second LF. Mode 2 shortens only CR LF pairs. Mode 3 turns each LF into CR, so a CR LF becomes
  // two CRs. Modes 9 and 10 treat CR LF, CR and LF each as one line end and write CR or CR LF.
  const Case cases[] = {
      {1, u"a\rb", u"a\r\nb"},
      {1, u"a\r\nb", u"a\r\n\nb"},
      {1, u"\r\r", u"\r\n\r\n"},
      {2, u"\r\n\r\n", u"\r\r"},
      {2, u"a\n\rb", u"a\n\rb"},
      {3, u"a\n\n", u"a\r\r"},
      {3, u"a\r\nb", u"a\r\rb"},
      {9, u"a\r\nb\nc\r", u"a\rb\rc\r"},
      {10, u"a\r\nb\nc\r", u"a\r\nb\r\nc\r\n"},
      {7, u"a\rb", u"a\r\nb"},
      {1, u"", u""},
      {2, u"\r", u"\r"},
      {1, u"no line ends", u"no line ends"},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.before);
    convertLineEndings(*text, c.mode);
    // Compared as hex, because CR and LF would be hard to tell apart in a failure message.
    EXPECT_EQ(hexUnits(unitsOf(*text)), hexUnits(c.after)) << "mode " << c.mode;
  }
}

// The bytes of UTF-8 output come out as mode 9 makes the decoded text.
TEST(LineEndings, BytesEndUpAsModeNineMakesTheText) {
  const std::string cases[] = {"a\r\nb\nc\r",  "\r\n\n",          "\r\r\n\r", "\n\r",
                               "no line ends", "caf\xc3\xa9\r\n", "",         "\r\n\r\n\r\n"};
  const auto expectSameAsText = [](const std::string &before) {
    // Each byte becomes one unit, not decoded text. Both sides are widened in the same way, so
    // bytes above 7F compare correctly.
    auto text = makeText(std::u16string(before.begin(), before.end()));
    convertLineEndings(*text, kLineEndingAllToCR);
    std::string bytes = before;
    // The bytes are changed in place and the new length returned; it can only shrink.
    // "a\r\nb\nc\r" goes from 7 bytes to 6, and without the resize the old tail would be compared
    // too.
    bytes.resize(convertByteLineEndsToCR(bytes.data(), bytes.size()));
    EXPECT_EQ(hexUnits(std::u16string(bytes.begin(), bytes.end())), hexUnits(unitsOf(*text)))
        << before;
  };
  for (const std::string &before : cases)
    expectSameAsText(before);
  // Longer runs, which are scanned sixteen bytes at a time: line ends at and across every
  // position of a block, after a CR LF has shortened what went before.
  std::mt19937 random(20261215);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\xc3', '\xa9'};
  for (int round = 0; round < 2000; ++round) {
    std::string before(random() % 80, 'x');
    // Varies how dense the line ends are from round to round: between one byte in 2 and one in 31
    // is forced to be a line end, on top of those the full alphabet yields.
    const unsigned lineEndsOneIn = 2 + random() % 30;
    // Entries 2 and 3 of the alphabet are CR and LF, so their order must stay as it is.
    for (char &byte : before)
      byte = random() % lineEndsOneIn == 0 ? alphabet[2 + random() % 2] : alphabet[random() % 6];
    expectSameAsText(before);
  }
}

TEST(LineEndings, Options) {
  struct Case {
    const char *switches;
    int32_t option;
    std::u16string after;
  };
  const std::u16string before = u"a\r\nb\rc\n";
  // Option -101 means the switches decide, in any case of letters; with other options they are
  // ignored. Given both switches, only CR to CR LF is applied: doing both in turn would not leave
  // the extra LF after "a". Options 1 and 2 act like mode 1, 3 like mode 3, and 4 changes nothing.
  const Case cases[] = {
      {"-CRtoCRLF", -101, u"a\r\n\nb\r\nc\n"},
      {"-crlftocr", -101, u"a\rb\rc\n"},
      {"-CRLFtoCR -CRtoCRLF", -101, u"a\r\n\nb\r\nc\n"},
      {"", -101, before},
      {"-CRtoCRLF", 0, before},
      {"", 1, u"a\r\n\nb\r\nc\n"},
      {"", 2, u"a\r\n\nb\r\nc\n"},
      {"", 3, u"a\r\rb\rc\r"},
      {"", 4, before},
  };
  for (const auto &c : cases) {
    auto text = makeText(before);
    applyLineEndingOption(c.switches, c.option, *text);
    EXPECT_EQ(hexUnits(unitsOf(*text)), hexUnits(c.after)) << c.switches << " " << c.option;
  }
}

TEST(LineEndings, ReplaceAll) {
  struct Case {
    std::u16string text;
    std::u16string search;
    std::u16string replacement;
    std::u16string after;
  };
  // The search ignores case, but the replacement goes in exactly as given. Inserted text is not
  // searched again, so "a" to "aa" turns "aaa" into six letters and ends. An empty search text
  // changes nothing.
  const Case cases[] = {
      {u"xabyAbz", u"ab", u"AB", u"xAByABz"},
      {u"aaa", u"a", u"aa", u"aaaaaa"},
      {u"aXbXc", u"x", u"", u"abc"},
      {u"xxxx", u"xx", u"y", u"yy"},
      {u"", u"a", u"b", u""},
      {u"abc", u"", u"z", u"abc"},
      {u"\u00C9t\u00E9", u"\u00E9", u"e", u"ete"},
      {u"tail", u"il", u"IL!", u"taIL!"},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.text);
    auto search = makeText(c.search);
    auto replacement = makeText(c.replacement);
    replaceAllInText(*text, *search, *replacement);
    EXPECT_EQ(unitsOf(*text), c.after);
  }
}

TEST(LineEndings, RemoveFileExtension) {
  struct Case {
    std::u16string before;
    std::u16string after;
  };
  // The last dot and all after it are removed, so "archive.tar.gz" loses only ".gz" and ".profile"
  // becomes empty.
  const Case cases[] = {
      {u"archive.tar.gz", u"archive.tar"},
      {u"README", u"README"},
      {u".profile", u""},
      {u"Disk:dir.d:file", u"Disk:dir"},
      {u"", u""},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.before);
    removeFileExtension(*text);
    EXPECT_EQ(unitsOf(*text), c.after);
  }
}

} // namespace
