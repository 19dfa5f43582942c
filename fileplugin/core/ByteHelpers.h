// Byte buffers, bounded zero-terminated strings, length-prefixed strings, byte search and hex
// forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

// memmove of `length` bytes; nothing for a length of 0 or below.
void moveBytes(const void *source, void *destination, int64_t length);
// memmove of `length` bytes; nothing for 0.
void copyBytes(const void *source, void *destination, uint32_t length);
// Copies min(strlen(source), size - 1) bytes and a terminating zero; nothing for a size of 0.
void copyCStringTruncated(const char *source, char *destination, std::size_t size);
// Copies min(length, size - 1) bytes and a terminating zero; nothing for a size of 0.
void copyBytesToCString(const void *source, std::size_t length, char *destination,
                        std::size_t size);
// Appends the source only when both lengths together are less than size - 1.
void appendCStringBounded(const char *source, char *destination, std::size_t size);
// Writes a length byte (at most 255) and that many characters of the source; no terminator.
void cToPascalString(const char *source, unsigned char *destination);
// Turns the zero-terminated string in the buffer into a length-prefixed string in place.
void cToPascalInPlace(unsigned char *buffer);
// A to Z become a to z; every other value is returned unchanged.
int asciiToLower(int character);
// "%g" of the value (never locale dependent); the buffer holds at least 16 bytes. Returns the
// length.
int formatDouble(char *buffer, double value);
// strtol base 10, cut to 32 bits.
void parseInt(const char *text, int32_t *value);

// 0 when the first `length` bytes are equal (always for a length of 0 or below); otherwise 1 or -1
// by the first differing byte compared as a signed 8-bit value. Without `exact`, A to Z fold first.
int compareBytes(const void *first, const void *second, int64_t length, bool exact);
int compareChars(const void *first, const void *second, uint32_t length, bool exact);

// Position of the n-th (1 or below: the first) possibly overlapping occurrence of the pattern that
// begins at or after `start`, or -1.
int64_t findBytes(const void *data, int64_t dataLength, const void *pattern, int64_t patternLength,
                  int64_t start, int64_t occurrence, bool exact);
// As findBytes with 32-bit positions; false with a position of 0 when there is no such occurrence.
bool findBytesAt(const void *data, uint32_t dataLength, const void *pattern, uint32_t patternLength,
                 uint32_t start, uint32_t occurrence, bool exact, uint32_t *position);

// Two lower-case hex digits per byte with the separator between bytes, zero-terminated, never
// beyond `outputSize` bytes; the output may end with a separator when the buffer fills up.
void bytesToHexString(const void *bytes, std::size_t count, const char *separator,
                      std::size_t outputSize, char *output);

// Four bytes as a four-character code, the first byte highest ('J','P','E','G' gives 0x4A504547).
uint32_t makeFourCharCode(unsigned char first, unsigned char second, unsigned char third,
                          unsigned char fourth);
// A 32-bit value read in big-endian order, in host order.
uint32_t bigToHost32(uint32_t value);
// Little-endian values in host order (the platform is little-endian).
uint16_t littleToHost16(uint16_t value);
uint32_t littleToHost32(uint32_t value);

} // namespace varnel
