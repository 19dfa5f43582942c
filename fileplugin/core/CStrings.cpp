// Zero-terminated string operations of the file plug-in's text layer.
#include "fileplugin/core/CStrings.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/StandardConversions.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace varnel {

// Formats, parses, copies and compares zero-terminated strings in buffers the caller owns. The
// formatting calls and catCString receive no capacity, so room must be ensured beforehand;
// copyBytesChecked is the one that tests it and reports an error. Nothing is kept between calls.
int formatInt(int32_t value, char *buffer) {
  return std::sprintf(buffer, "%" PRId32, value);
}

int formatUnsigned(uint32_t value, char *buffer) {
  return std::sprintf(buffer, "%" PRIu32, value);
}

int formatLong(int64_t value, char *buffer) {
  return std::sprintf(buffer, "%" PRId64, value);
}

void parseLong(const char *text, long *value) {
  *value = decimalToLong(text);
}

void parseUnsigned(const char *text, uint32_t *value) {
  *value = text[0] == '\0' ? 0 : static_cast<uint32_t>(decimalToUnsignedLong(text));
}

char *copyCString(const char *source, char *destination) {
  std::memmove(destination, source, std::strlen(source) + 1);
  return destination;
}

void catCString(const char *source, char *destination) {
  std::strcat(destination, source);
}

std::size_t cStringLength(const char *text) {
  return std::strlen(text);
}

bool equalCStrings(const char *first, const char *second, bool caseSensitive) {
  const std::size_t length = std::strlen(first);
  if (length != std::strlen(second))
    return false;
  // Going through unsigned char keeps bytes from 0x80 up non-negative; asciiToLower leaves them
  // alone, so accented letters must match exactly.
  for (std::size_t index = 0; index < length; ++index) {
    int a = static_cast<unsigned char>(first[index]);
    int b = static_cast<unsigned char>(second[index]);
    if (!caseSensitive) {
      a = asciiToLower(a);
      b = asciiToLower(b);
    }
    if (a != b)
      return false;
  }
  return true;
}

int copyBytesChecked(const void *source, std::size_t length, char *destination,
                     std::size_t capacity) {
  if (capacity == 0)
    return kBufferTooSmallError;
  // Done before the length test so that a refused copy leaves an empty string. The source must
  // therefore not include destination[0].
  destination[0] = '\0';
  // Equality is refused too, because the terminator needs a byte: a capacity of 4 takes at most 3.
  if (length >= capacity)
    return kBufferTooSmallError;
  std::memmove(destination, source, length);
  destination[length] = '\0';
  return 0;
}

} // namespace varnel
