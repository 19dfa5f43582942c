// Inside the movie box walker: printing into the walk's output text. Every routine does nothing
// when the walk has no output. Numbers never depend on the locale.
#pragma once

#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include <cstddef>
#include <cstdint>

namespace varnel::movies {

void printText(MovieBoxParseContext &context, const char *text);
void printUnsigned(MovieBoxParseContext &context, uint64_t value);
void printSigned(MovieBoxParseContext &context, int64_t value);
// "%.*f" in the "C" locale.
void printFixed(MovieBoxParseContext &context, double value, int decimals);
void printUtf8(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length);
void printMacRoman(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length);
// Big-endian UTF-16 code units (an odd last byte is left out).
void printUtf16BigEndian(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length);
// One tab a level, or three blanks a level in the XML-like listing.
void printIndentation(MovieBoxParseContext &context, int level);
// The four bytes, most significant first: below 0x20 as "\x" and two hexadecimal digits, others
// as Mac OS Roman characters; the code 0 as "<NULL>".
void printBytesEscaped(MovieBoxParseContext &context, uint32_t code);

} // namespace varnel::movies
