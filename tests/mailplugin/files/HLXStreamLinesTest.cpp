// The line layer: line endings, chunk boundaries, character sets, moves to a line, and text
// written in 8-bit and Asian sets compared with iconv.
#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>
#include <vector>

#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

// Rewinds after writing, because a write leaves the position behind the last byte and a following
// read would find nothing.
void fill(HLXMemoryStream *stream, const std::string &bytes) {
  stream->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->reposition(0, streamFromStart);
}

// Rewinds the stream and reads it whole, so the caller's position is lost and ends up at the end.
std::string contents(HLXMemoryStream *stream) {
  std::string bytes(stream->size(), '\0');
  stream->reposition(0, streamFromStart);
  // A read of zero bytes would leave a warning on the stream, so an empty one is not read at all.
  if (!bytes.empty())
    stream->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Loops on the position rather than on the count from readLine, so a line that is empty once its
// ending is stripped does not stop the loop early. Each readLine must move forward or this never
// ends.
std::vector<std::string> readAll8(HLXStream *stream, StringLineEndingType ending, bool strip) {
  std::vector<std::string> lines;
  std::string line;
  while (stream->position() < stream->size()) {
    stream->readLine(&line, ending, strip);
    lines.push_back(line);
  }
  return lines;
}

// What iconv makes of UTF-8 text in the named set.
std::string iconvBytes(const std::string &utf8, const char *encoding) {
  // iconv_open takes the target set first and the source set second.
  iconv_t converter = iconv_open(encoding, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string input = utf8;
  // Four output bytes for each input byte, and 16 more so that even empty or very short input
  // leaves room for the closing call below.
  std::string output(input.size() * 4 + 16, '\0');
  char *in = input.data();
  size_t inLeft = input.size();
  char *out = output.data();
  size_t outLeft = output.size();
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1)) << encoding;
  // A null input makes iconv write whatever returns a stateful set to its initial state; for a set
  // without shift states it adds nothing.
  iconv(converter, nullptr, nullptr, &out, &outLeft);
  iconv_close(converter);
  // iconv has moved out past the last byte it wrote, so the difference is the encoded length.
  output.resize(out - output.data());
  return output;
}

} // namespace

// Reading with lineEndingNone accepts all three endings and takes CR LF as one. A specific ending
// leaves the other control characters in the text: with lineEndingCR the LF after "a\r" opens the
// next line, giving "\nb".
TEST(HLXStreamLinesTest, EightBitLinesByEndingType) {
  const std::string bytes = "a\r\nb\rc\n";
  struct Case {
    StringLineEndingType ending;
    bool strip;
    std::vector<std::string> lines;
    // True when the last line read was closed by the ending asked for. With lineEndingCR the tail
    // "c\n" has no CR, so it is false.
    bool endedWithLineEnding;
  } cases[] = {
      {lineEndingNone, true, {"a", "b", "c"}, true},
      {lineEndingNone, false, {"a\r\n", "b\r", "c\n"}, true},
      {lineEndingCRLF, true, {"a", "bc\n"}, false},
      {lineEndingCRLF, false, {"a\r\n", "b\rc\n"}, false},
      {lineEndingCR, true, {"a", "\nb", "c\n"}, false},
      {lineEndingLF, true, {"a\r", "b\rc"}, true},
  };
  for (const Case &test : cases) {
    // Doubling the ending and adding the flag gives each pair its own number in a failure message.
    SCOPED_TRACE(test.ending * 2 + test.strip);
    HLXMemoryStream stream;
    fill(&stream, bytes);
    EXPECT_EQ(readAll8(&stream, test.ending, test.strip), test.lines);
    EXPECT_EQ(stream.streamEndedWithLineEnding(), test.endedWithLineEnding);
    // Filled beforehand so the check below shows that a read at the end clears the output instead
    // of leaving the old line in it.
    std::string line = "left over";
    EXPECT_EQ(stream.readLine(&line, test.ending, test.strip), 0);
    EXPECT_EQ(text8(stream.warningString()), "No lines left to read");
    EXPECT_TRUE(line.empty());
  }

  HLXMemoryStream stream;
  EXPECT_EQ(stream.readLine(static_cast<std::string *>(nullptr), lineEndingNone, true), 0);
  EXPECT_EQ(text8(stream.errorString()), "Output Line is NULL.");
}

TEST(HLXStreamLinesTest, LongLinesCrossTheChunkBoundary) {
  // One byte under 64, exactly 64, one over, and 130, which needs a third chunk. Without an ending
  // in the data, the end of the stream closes the line.
  for (size_t length : {63, 64, 65, 130}) {
    HLXMemoryStream stream;
    fill(&stream, std::string(length, 'x'));
    std::string line;
    EXPECT_EQ(stream.readLine(&line, lineEndingNone, true), static_cast<int32_t>(length));
    EXPECT_EQ(line, std::string(length, 'x'));
    EXPECT_FALSE(stream.streamEndedWithLineEnding());
  }
  // A four-byte UTF-8 character at every place around the 64-byte boundary.
  for (size_t lead = 58; lead <= 66; ++lead) {
    SCOPED_TRACE(lead);
    std::string line8 = std::string(lead, 'a') + "\xF0\x9F\x98\x80" + "\xC3\xA9z";
    HLXMemoryStream stream;
    fill(&stream, line8 + "\r\nnext");
    ucstring line;
    // For UTF-8 the count is in bytes without the stripped ending, not in UTF-16 units: lead 58
    // gives 65 bytes but 62 units.
    EXPECT_EQ(stream.readLine(&line, lineEndingNone, charSetUTF8, false, true),
              static_cast<int32_t>(line8.size()));
    EXPECT_EQ(text8(line), line8);
    stream.readLine(&line, lineEndingNone, charSetUTF8, false, true);
    EXPECT_EQ(text8(line), "next");
  }
}

TEST(HLXStreamLinesTest, UCS2InBothByteOrders) {
  // 40 letters, one Cyrillic letter and a surrogate pair make 43 units, or 86 bytes, so the line
  // runs past 64 bytes.
  ucstring text = text16(std::string(40, 'q') + "\xD0\x96\xF0\x9F\x98\x80");
  for (bool littleEndian : {false, true}) {
    std::string bytes;
    // Appends one unit in the byte order under test, so the same text serves both rounds.
    auto add = [&](unichar unit) {
      char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    };
    for (unichar unit : text)
      add(unit);
    add(13);
    add(10);
    add('b');
    bytes += 'X'; // a final odd byte is dropped
    HLXMemoryStream stream;
    fill(&stream, bytes);
    ucstring line;
    // For UCS-2 the count is in two-byte units, here 43, and the stripped CR LF is not in it.
    EXPECT_EQ(stream.readLine(&line, lineEndingNone, charSetUCS2, littleEndian, true),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(line, text);
    EXPECT_EQ(stream.readLine(&line, lineEndingNone, charSetUCS2, littleEndian, false), 1);
    EXPECT_EQ(text8(line), "b");
    // The odd byte is consumed though it yields no text, so a loop that runs until position
    // reaches size still ends.
    EXPECT_EQ(stream.position(), stream.size());
  }

  HLXMemoryStream bigEndian;
  // The explicit length is needed because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  fill(&bigEndian, std::string("\0a\0\n\0b", 6));
  ucstring line;
  bigEndian.readLine(&line, lineEndingNone, charSetUCS2, false, true);
  EXPECT_EQ(text8(line), "a");
  bigEndian.readLine(&line, lineEndingNone, charSetUCS2, false, true);
  EXPECT_EQ(text8(line), "b");

  // A set the reader does not handle gives 0 and an error, where running out of lines gives 0 and
  // a warning.
  HLXMemoryStream unsupported;
  fill(&unsupported, "abc");
  EXPECT_EQ(
      unsupported.readLine(&line, lineEndingNone, static_cast<StringCharSet>(77), false, true), 0);
  EXPECT_EQ(text8(unsupported.errorString()), "Unsupported Character Set.");
}

// Every 8-bit character set reads back what writeLine wrote in it, line by line.
TEST(HLXStreamLinesTest, EightBitCharacterSetsReadWhatWasWritten) {
  // Some literals are split because a hex escape takes in every hex digit that follows: \x8C
  // directly before "esk" would swallow the e.
  const struct {
    StringCharSet charSet;
    const char *text;
  } cases[] = {
      {charSetISO8859_1, "caf\xC3\xA9 na\xC3\xAFve"},
      {charSetMacRoman, "caf\xC3\xA9 \xE2\x80\xA2 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {charSetMacCentEurope, "\xC4\x8C"
                             "esk\xC3\xBD"},
      {charSetISO8859_2, "\xC5\x81\xC3\xB3"
                         "d\xC5\xBA"},
      {charSetWindows1251, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {charSetKOI8R, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {charSetISO2022JP, "\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const auto &test : cases) {
    const ucstring text = ucstringFromUTF8String(test.text);
    HLXMemoryStream stream;
    // Two different endings are written and both read back with lineEndingNone. The second round
    // also shows that ISO-2022-JP, which switches sets by escape sequences, decodes a line that
    // follows another.
    stream.writeLine(text, lineEndingCR, test.charSet);
    stream.writeLine(text, lineEndingCRLF, test.charSet);
    ASSERT_TRUE(stream.errorString().empty()) << test.charSet;
    stream.reposition(0, streamFromStart);
    for (int round = 0; round < 2; ++round) {
      ucstring line;
      stream.readLine(&line, lineEndingNone, test.charSet, false, true);
      EXPECT_TRUE(stream.errorString().empty()) << text8(stream.errorString());
      EXPECT_EQ(ucstringToUTF8String(line), test.text) << test.charSet;
    }
  }
}

TEST(HLXStreamLinesTest, BufferedFileLinesEqualMemoryLines) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // Lengths run from 0 to 69 and the ending is a bare LF on every third line, starting with the
  // first, and CR LF on the others. Against a 16-byte file buffer, most lines span several
  // refills.
  std::string bytes;
  for (int index = 0; index < 300; ++index)
    bytes += std::string(index % 70, 'a' + index % 26) + (index % 3 ? "\r\n" : "\n");
  tbx_test::writeFile(scratch.root() / "lines.txt", bytes);
  HLXFileStream file(16);
  ASSERT_TRUE(file.attachToFile(HLXFileRef(text16((scratch.root() / "lines.txt").string())),
                                fileStreamRead));
  HLXMemoryStream memory;
  fill(&memory, bytes);
  // Endings are kept in the lines, so a CR LF split or dropped at a refill would show as a
  // difference.
  EXPECT_EQ(readAll8(&file, lineEndingNone, false), readAll8(&memory, lineEndingNone, false));
  EXPECT_TRUE(file.streamEndedWithLineEnding());
}

TEST(HLXStreamLinesTest, WritesLinesInEachForm) {
  HLXMemoryStream ucs2;
  // The count covers the ending and is in bytes: four units of two bytes each. The bytes come out
  // low byte first, with no byte order mark.
  EXPECT_EQ(ucs2.writeLine(text16("ab"), lineEndingCRLF, charSetUCS2), 8);
  EXPECT_EQ(contents(&ucs2), std::string("a\0b\0\r\0\n\0", 8));

  HLXMemoryStream utf8;
  EXPECT_EQ(utf8.writeLine(text16("\xC3\xA9t\xC3\xA9"), lineEndingLF, charSetUTF8), 6);
  EXPECT_EQ(utf8.writeLine(ucstring(), lineEndingCR, charSetUTF8), 1);
  EXPECT_EQ(utf8.writeLine(std::string("raw"), lineEndingCRLF), 5);
  // When writing, lineEndingNone appends nothing, whereas on reading it means any ending.
  EXPECT_EQ(utf8.writeLine(std::string("x"), lineEndingNone), 1);
  EXPECT_EQ(contents(&utf8), "\xC3\xA9t\xC3\xA9\n\rraw\r\nx");
}

TEST(HLXStreamLinesTest, EightBitAndAsianSetsEqualIconv) {
  struct Case {
    StringCharSet charSet;
    const char *iconvName;
    std::string text;
  } cases[] = {
      {charSetWindows1252, "WINDOWS-1252",
       "Caf\xC3\xA9 \xE2\x82\xAC 5 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {charSetISO8859_2, "ISO-8859-2", "\xC5\x81\xC3\xB3\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82w"},
      {charSetMacRoman, "MACINTOSH", "Caf\xC3\xA9 \xE2\x80\xA0 \xC3\x9F\xE2\x88\x9E"},
      {charSetKOI8R, "KOI8-R",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"},
      {charSetBig5, "BIG5", "\xE4\xB8\xAD\xE6\x96\x87 \xE7\xB9\x81\xE9\xAB\x94 abc"},
      {charSetMacCentEurope, "MAC-CENTRALEUROPE", "\xC5\x81\xC3\xB3\xC5\xBA \xC4\x8C"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.iconvName);
    // Long enough to need several conversion slices.
    std::string longText;
    for (int repeat = 0; repeat < 120; ++repeat)
      longText += test.text + " ";
    HLXMemoryStream stream;
    // The count is of encoded bytes. One Big5 repeat takes 14 bytes against 18 in UTF-8, so 120
    // repeats and CR LF make 1682.
    int32_t written = stream.writeLine(text16(longText), lineEndingCRLF, test.charSet);
    EXPECT_TRUE(stream.errorString().empty()) << text8(stream.errorString());
    std::string expected = iconvBytes(longText, test.iconvName) + "\r\n";
    EXPECT_EQ(written, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(contents(&stream), expected);
  }
}

TEST(HLXStreamLinesTest, SurrogatePairsStayWholeAcrossSlices) {
  // Moves the pair along one unit at a time, so that a slice limit within this range would fall
  // between its halves for one of the leads.
  for (size_t lead = 500; lead <= 510; ++lead) {
    std::string text = std::string(lead, 'a') + "\xF0\x9F\x98\x80" + "b";
    HLXMemoryStream stream;
    stream.writeLine(text16(text), lineEndingNone, charSetWindows1252);
    // Windows-1252 has no such character, and the whole pair becomes one question mark; halves
    // converted separately would not give this result.
    EXPECT_EQ(contents(&stream), std::string(lead, 'a') + "?b") << lead;
  }
}

// Counting from the start skips that many lines; counting from the end goes to the start of the
// nth last line. Text behind a final ending counts as a line even when empty, so in "x\r\ny\r\n"
// one from the end is 6 and two is 3.
TEST(HLXStreamLinesTest, RepositionToLine) {
  struct Case {
    std::string bytes;
    // Negative counts go back from the current position. From 5 in "a\nb\nc\nd", the start of c at
    // 4 is the first step back, so -2 gives 2.
    int64_t lines;
    HLXStreamDirection direction;
    StringLineEndingType ending;
    int64_t start;
    // Counts past either end stop there: at the size going forward, and going back at 0, or at 3
    // behind a UTF-8 mark.
    int64_t expected;
  } cases[] = {
      {"x\r\ny\nz", 2, streamFromStart, lineEndingNone, 0, 5},
      {"x\r\ny\nz", 1, streamFromEnd, lineEndingNone, 0, 5},
      {"x\r\ny\r\n", 1, streamFromEnd, lineEndingNone, 0, 6},
      {"x\r\ny\r\n", 2, streamFromEnd, lineEndingNone, 0, 3},
      {"x\r\ny\r\n", 9, streamFromEnd, lineEndingNone, 0, 0},
      {"x\r\ny\nz", 1, streamFromStart, lineEndingCRLF, 0, 3},
      {"x\r\ny\nz", 2, streamFromStart, lineEndingCRLF, 0, 6},
      {"x\ry\rz", 1, streamFromEnd, lineEndingCR, 0, 4},
      {"x\ry\rz", 2, streamFromStart, lineEndingLF, 0, 5},
      {"a\nb\nc\nd", 1, streamFromCurrent, lineEndingLF, 2, 4},
      {"a\nb\nc\nd", -2, streamFromCurrent, lineEndingLF, 5, 2},
      {"a\nb\nc\nd", 0, streamFromEnd, lineEndingLF, 2, 7},
      // Lines longer than the 64-byte scan window.
      {std::string(100, 'p') + "\n" + std::string(150, 'q') + "\n" + std::string(70, 'r'), 2,
       streamFromEnd, lineEndingNone, 0, 101},
      {"\xEF\xBB\xBF"
       "one\ntwo",
       5, streamFromEnd, lineEndingNone, 0, 3},
      {"\xEF\xBB\xBF"
       "one\ntwo",
       1, streamFromStart, lineEndingNone, 0, 7},
  };
  for (const Case &test : cases) {
    // Twelve bytes name the case without printing the lines of 100 characters and more.
    SCOPED_TRACE(test.bytes.substr(0, 12) + " " + std::to_string(test.lines));
    HLXMemoryStream stream;
    fill(&stream, test.bytes);
    stream.reposition(test.start, streamFromStart);
    // The result is true even when there are fewer lines than asked for.
    EXPECT_TRUE(stream.repositionToLine(test.lines, test.direction, test.ending));
    EXPECT_EQ(stream.position(), test.expected);
  }

  // UCS-2 with a mark: counted in two-byte units.
  std::string ucs2("\xFF\xFE"
                   "a\0\n\0b\0\n\0c\0",
                   12);
  HLXMemoryStream stream;
  fill(&stream, ucs2);
  // Two bytes of mark and five two-byte units make 12 bytes, and c takes the last two.
  EXPECT_TRUE(stream.repositionToLine(1, streamFromEnd, lineEndingNone));
  EXPECT_EQ(stream.position(), 10);
  // Going back past the first line stops behind the mark, not at 0.
  EXPECT_TRUE(stream.repositionToLine(7, streamFromEnd, lineEndingNone));
  EXPECT_EQ(stream.position(), 2);
  // The mark, then a and its LF, take six bytes, so b starts at 6.
  EXPECT_TRUE(stream.repositionToLine(1, streamFromStart, lineEndingNone));
  EXPECT_EQ(stream.position(), 6);
}
