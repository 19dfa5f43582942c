// Printing into the walker's output text: texts, numbers, bytes in their encodings, indentation
// and four-character codes.
#include "fileplugin/media/movies/MovieText.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/TextFromBytes.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace varnel::movies {
namespace {

// The bytes carry a length and need no terminator, so they go through a temporary text made in
// their own encoding and are then appended as text.
void printBytesIn(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length,
                  int32_t encoding) {
  if (context.output == nullptr || length == 0)
    return;
  tbx::TextUniquePtr piece;
  piece->AssignWithLength(reinterpret_cast<const char *>(bytes), static_cast<uint32_t>(length),
                          encoding);
  context.output->AppendText(*piece);
}

} // namespace

// The text must be zero-terminated UTF-8. The number and indentation routines end here, so this
// test covers a walk without output for them too.
void printText(MovieBoxParseContext &context, const char *text) {
  if (context.output != nullptr)
    appendCString(text, *context.output, kEncodingUtf8);
}

void printUnsigned(MovieBoxParseContext &context, uint64_t value) {
  printText(context, std::to_string(value).c_str());
}

void printSigned(MovieBoxParseContext &context, int64_t value) {
  printText(context, std::to_string(value).c_str());
}

// The largest double has 309 digits before the point, so with a sign and the point the buffer
// still has room for 88 decimals. std::to_chars writes no terminator; the last byte is held back
// for it.
void printFixed(MovieBoxParseContext &context, double value, int decimals) {
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, decimals);
  *result.ptr = '\0';
  printText(context, digits);
}

void printUtf8(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length) {
  printBytesIn(context, bytes, length, kEncodingUtf8);
}

void printMacRoman(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length) {
  printBytesIn(context, bytes, length, kEncodingMacRoman);
}

void printUtf16BigEndian(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length) {
  if (context.output == nullptr)
    return;
  // Building the units byte by byte gives the host's byte order and avoids reading 16-bit values
  // from an address that may be odd.
  std::u16string units;
  // With 5 bytes the loop reads units at 0 and 2 and stops, because offset 4 has no second byte.
  for (std::size_t offset = 0; offset + 1 < length; offset += 2)
    units.push_back(static_cast<char16_t>(bytes[offset] << 8 | bytes[offset + 1]));
  units.push_back(u'\0');
  appendUniChars(reinterpret_cast<const uint16_t *>(units.c_str()), *context.output);
}

void printIndentation(MovieBoxParseContext &context, int level) {
  if (context.output == nullptr || level <= 0)
    return;
  std::string indentation;
  for (int step = 0; step < level; ++step)
    indentation += context.form == kXmlListing ? "   " : "\t";
  printText(context, indentation.c_str());
}

void printBytesEscaped(MovieBoxParseContext &context, uint32_t code) {
  if (context.output == nullptr)
    return;
  // Tested first, since the loop would print a zero code as four "\x00" escapes.
  if (code == 0) {
    printText(context, "<NULL>");
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<uint8_t>(code >> shift);
    if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%.2x", byte);
      printText(context, escaped);
    } else {
      appendByteAsChar(byte, *context.output, kEncodingMacRoman);
    }
  }
}

} // namespace varnel::movies
