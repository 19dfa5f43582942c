// The line layer of the e-mail plug-in's streams: lines read from a memory stream in every line
// ending and character set (byte-order marks detected or not), 8-bit lines, and moving by lines.
// A UTF-8 line read in chunks must be the decoding of the same line's bytes read whole.
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/files/stringlistFiles.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The input picks entries here by index, so reordering or inserting entries changes what a saved
// input exercises.
const StringCharSet kCharSets[] = {charSetUCS2,      charSetUTF8,     charSetUTF8Alternate,
                                   charSetISO8859_1, charSetMacRoman, charSetISO2022JP,
                                   charSetBig5,      charSetNone};
const StringLineEndingType kLineEndings[] = {lineEndingNone, lineEndingCR, lineEndingLF,
                                             lineEndingCRLF};

// Writing leaves the position after the last byte, so the rewind is what lets the next read start
// at the first one.
void fill(HLXMemoryStream &stream, std::string_view bytes) {
  stream.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.reposition(0, streamFromStart);
}

// Each reader gets its own stream because reading moves the position. Comparing positions after
// every line also catches a reader that returns the right text but consumes too much or too
// little.
void compareUTF8WithBytes(std::string_view bytes, StringLineEndingType lineEnding, bool strip) {
  HLXMemoryStream decoded, raw;
  fill(decoded, bytes);
  fill(raw, bytes);
  while (raw.position() < raw.size()) {
    ucstring line;
    std::string rawLine;
    decoded.readLine(&line, lineEnding, charSetUTF8, false, strip);
    raw.readLine(&rawLine, lineEnding, strip);
    if (line != ucstringFromUTF8String(rawLine) || decoded.position() != raw.position()) {
      std::fprintf(stderr, "line reader: a UTF-8 line read in chunks differs from its bytes\n");
      std::abort();
    }
  }
}

} // namespace

// Only the closing UTF-8 comparison checks results; the loads, moves and single read before it
// just have to finish without crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const StringCharSet charSet = kCharSets[input.takeChoice(std::size(kCharSets))];
  const StringLineEndingType lineEnding = kLineEndings[input.takeChoice(std::size(kLineEndings))];
  const uint8_t flags = input.takeByte();
  // The byte is read as signed, giving -128 to 127, and widened so that negating it cannot
  // overflow: 0x80 becomes -128, and its negation 128.
  const int64_t lineMoves = static_cast<int8_t>(input.takeByte());
  const std::string_view bytes = input.rest();

  HLXMemoryStream stream;
  fill(stream, bytes);
  ucstringlist lines;
  stringlistLoadFromStream(&lines, &stream, flags & 1, flags & 2, charSet);
  stringlist narrowLines;
  stringlistLoadFromStream(&narrowLines, &stream);

  stream.reposition(0, streamFromStart);
  StringCharSet found = charSetNone;
  bool littleEndian = false;
  uint16_t markLength = 0;
  stream.checkForBOM(&found, &littleEndian, &markLength);
  // With a count of -3 these ask for three lines before the start, three forward from there, then
  // three back from the end.
  stream.repositionToLine(lineMoves, streamFromStart, lineEnding);
  stream.repositionToLine(-lineMoves, streamFromCurrent, lineEnding);
  stream.repositionToLine(lineMoves, streamFromEnd, lineEnding);
  ucstring line;
  // This reads from wherever the moves left the position.
  stream.readLine(&line, lineEnding, charSet, flags & 2, flags & 4);

  compareUTF8WithBytes(bytes, lineEnding, flags & 4);
  return 0;
}
