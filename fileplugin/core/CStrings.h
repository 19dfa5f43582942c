// Zero-terminated strings and their number forms: formatting into buffers, parsing, copying,
// comparing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

// "%d", "%u" and "%ld" into a caller's buffer of at least 12, 11 and 21 bytes; returns the length.
int formatInt(int32_t value, char *buffer);
int formatUnsigned(uint32_t value, char *buffer);
int formatLong(int64_t value, char *buffer);

// Base-10 conversions: leading blanks skipped, an optional sign, digits up to the first non-digit,
// 0 without digits, the saturated value on overflow.
void parseLong(const char *text, long *value);
// 0 for the empty string, else the unsigned conversion cut to 32 bits.
void parseUnsigned(const char *text, uint32_t *value);

// Copies the source and its terminator; source and destination may overlap. Returns the
// destination.
char *copyCString(const char *source, char *destination);
// Appends the source to the destination, which must have room.
void catCString(const char *source, char *destination);
std::size_t cStringLength(const char *text);
// Same length and equal bytes; without `caseSensitive` A to Z equal a to z.
bool equalCStrings(const char *first, const char *second, bool caseSensitive);
// Empties the destination; -207 when length >= capacity; otherwise copies and terminates, 0.
int copyBytesChecked(const void *source, std::size_t length, char *destination,
                     std::size_t capacity);

} // namespace varnel
