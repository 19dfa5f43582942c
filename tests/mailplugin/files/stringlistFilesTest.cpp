// String lists loaded from and saved to files and memory streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/files/stringlistFiles.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

// googletest builds a new fixture for each test, so every test has its own scratch folder and file
// names may repeat between tests.
class StringListFilesTest : public ::testing::Test {
protected:
  StringListFilesTest() : scratch("UTC") {}
  std::filesystem::path pathOf(const std::string &name) { return scratch.root() / name; }
  HLXFileRef refOf(const std::string &name) { return HLXFileRef(text16(pathOf(name).string())); }
  tbx_test::ScratchEnvironment scratch;
};

} // namespace

TEST_F(StringListFilesTest, UTF16FileWithMarkOverridesTheAskedSet) {
  // The length is given because the text holds zero bytes: without it the string would end after
  // the "a". The 12 bytes are the two-byte mark and five UTF-16 units: a, b, CR, LF and 16 04. The
  // literal is split after the mark because the "a" would otherwise be read as another hex digit.
  tbx_test::writeFile(pathOf("utf16.txt"), std::string("\xFF\xFE"
                                                       "a\0b\0\r\0\n\0\x16\x04",
                                                       12));
  ucstringlist list;
  EXPECT_EQ(text8(stringlistLoadFromFile(&list, refOf("utf16.txt"), charSetUTF8)), "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(text8(list[0]), "ab");
  // The bytes 16 04 are U+0416 in little-endian order, which is D0 96 in UTF-8. Read as the UTF-8
  // asked for, they would give two control characters.
  EXPECT_EQ(text8(list[1]), "\xD0\x96");
}

TEST_F(StringListFilesTest, SavesAndLoadsBackInEachSet) {
  ucstringlist list = {text16("first \xC3\xA9"), text16(""), text16("third \xE2\x82\xAC")};
  // Line ends stand between entries and not after the last, so the empty middle entry shows as two
  // CR LF pairs in a row. The Windows-1252 row asks for a mark and expects none in the file.
  struct Case {
    StringCharSet charSet;
    bool mark;
    std::string expected;
  } cases[] = {
      {charSetUTF8, true,
       "\xEF\xBB\xBF"
       "first \xC3\xA9\r\n\r\nthird \xE2\x82\xAC"},
      {charSetUTF8, false, "first \xC3\xA9\r\n\r\nthird \xE2\x82\xAC"},
      {charSetUCS2, true, std::string("\xFF\xFE", 2)},
      {charSetWindows1252, true, "first \xE9\r\n\r\nthird \x80"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.charSet);
    EXPECT_EQ(text8(stringlistSaveToFile(list, refOf("saved.txt"), lineEndingCRLF, test.charSet,
                                         test.mark)),
              "");
    std::string bytes = tbx_test::readFile(pathOf("saved.txt"));
    // For UCS-2 the expected text holds just the mark; the rest is checked by its length here and
    // by loading it back below.
    if (test.charSet == charSetUCS2) {
      EXPECT_EQ(bytes.substr(0, 2), test.expected);
      // Two bytes of mark, then two bytes for each unit: 7 for the first entry, 2 for CR LF, 0 for
      // the empty entry, 2 for CR LF and 7 for the third, which is 2 + 2 * 18 = 38.
      EXPECT_EQ(bytes.size(), 2 + 2 * (7 + 2 + 2 + 7));
    } else {
      EXPECT_EQ(bytes, test.expected);
    }
    // The Windows-1252 file is checked by its bytes alone and is not loaded back.
    if (test.charSet == charSetWindows1252)
      continue;
    ucstringlist loaded;
    EXPECT_EQ(text8(stringlistLoadFromFile(&loaded, refOf("saved.txt"), test.charSet)), "");
    // Equality also shows that a written mark is dropped on loading; otherwise it would sit at the
    // start of the first entry.
    EXPECT_EQ(loaded, list);
  }

  // An empty list leaves zero bytes even though a mark is asked for. The file still holds the last
  // case's bytes, so this also shows that saving truncates it.
  EXPECT_EQ(text8(stringlistSaveToFile(ucstringlist(), refOf("saved.txt"), lineEndingCRLF,
                                       charSetUTF8, true)),
            "");
  EXPECT_EQ(std::filesystem::file_size(pathOf("saved.txt")), 0u);
}

TEST_F(StringListFilesTest, EightBitListsRoundTrip) {
  // The byte FF cannot occur in UTF-8, so the round trip holds only if eight-bit lists pass
  // through without conversion.
  stringlist list = {"alpha", "beta\xFF", "gamma"};
  EXPECT_EQ(text8(stringlistSaveToFile(list, refOf("eight.txt"), lineEndingLF)), "");
  EXPECT_EQ(tbx_test::readFile(pathOf("eight.txt")), "alpha\nbeta\xFF\ngamma");
  stringlist loaded;
  EXPECT_EQ(text8(stringlistLoadFromFile(&loaded, refOf("eight.txt"))), "");
  EXPECT_EQ(loaded, list);
}

TEST_F(StringListFilesTest, FailuresSayWhatFailed) {
  ucstringlist list;
  std::string missing = pathOf("missing.txt").string();
  EXPECT_EQ(text8(stringlistLoadFromFile(&list, refOf("missing.txt"), charSetUTF8)),
            "Could not Open File for Reading: " + missing + "; File does not exist.");
  // The cast gives the null pointer a list type. The file is missing here too, so the answer shows
  // that the null output is reported ahead of the missing file.
  EXPECT_EQ(text8(stringlistLoadFromFile(static_cast<ucstringlist *>(nullptr), refOf("missing.txt"),
                                         charSetUTF8)),
            "Output is NULL.");
  EXPECT_EQ(text8(stringlistLoadFromStream(&list, nullptr, false, false, charSetUTF8)),
            "Input is NULL.");

  std::filesystem::create_directories(pathOf("folder"));
  EXPECT_EQ(text8(stringlistSaveToFile(ucstringlist{text16("x")}, refOf("folder"), lineEndingLF,
                                       charSetUTF8, false)),
            "Error Saving to " + pathOf("folder").string() +
                "; The Path references a Folder instead of a File.");
  // Saving does not create missing parent folders; the path counts as invalid instead.
  EXPECT_EQ(text8(stringlistSaveToFile(ucstringlist{text16("x")}, refOf("no/such/file.txt"),
                                       lineEndingLF, charSetUTF8, false)),
            "Error Saving to " + pathOf("no/such/file.txt").string() + "; The Path is Invalid.");

  // A bare HLXStream has no writeBytes of its own, and the base class's message comes back as the
  // answer of the save.
  HLXStream plain;
  EXPECT_EQ(text8(stringlistSaveToStream(ucstringlist{text16("x")}, &plain, lineEndingLF,
                                         charSetUTF8, false)),
            "writeBytes() Base Function is not overridden");
}

TEST_F(StringListFilesTest, MemoryStreamsLoadWithAndWithoutMarkDetection) {
  HLXMemoryStream stream;
  // 16 is the 3 bytes of the mark plus 13 of text, in which one line ends with a bare CR and the
  // next with a bare LF.
  std::string bytes("\xEF\xBB\xBF"
                    "one\rtwo\nthree",
                    16);
  stream.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  ucstringlist list;
  // UCS-2 is asked for, yet the UTF-8 mark decides, as it does for files.
  EXPECT_EQ(text8(stringlistLoadFromStream(&list, &stream, false, false, charSetUCS2)), "");
  EXPECT_EQ(list, (ucstringlist{text16("one"), text16("two"), text16("three")}));
  // The stream is not rewound here, so loading must start at its beginning by itself. With the
  // third argument true the mark is not looked for and stays in the first entry as text; finding
  // it at index 0 also shows that the list was replaced, not extended.
  EXPECT_EQ(text8(stringlistLoadFromStream(&list, &stream, true, false, charSetUTF8)), "");
  EXPECT_EQ(text8(list[0]), "\xEF\xBB\xBF"
                            "one");
}
