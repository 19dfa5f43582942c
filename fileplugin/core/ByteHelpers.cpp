// Plain byte and string operations shared by the file plug-in and its companion bundle.
#include "fileplugin/core/ByteHelpers.h"

#include "fileplugin/core/StandardConversions.h"

#include <CoreServices/Endian.h>

#include <algorithm>
#include <cstring>

namespace varnel {

// Moves and bounds bytes, builds length-prefixed strings, compares and searches byte ranges, and
// writes hex, all in the caller's memory and without changing shared state. Comparison and search
// both end in compareByteRuns, so case folding follows one rule. findBytes checks signs and null
// pointers before searchBytes works with unsigned 64-bit positions, and findBytesAt narrows that
// answer to 32 bits. Capacities count the terminating zero, so the bounded string writers keep one
// byte back for it.
void moveBytes(const void *source, void *destination, int64_t length) {
  if (length > 0)
    std::memmove(destination, source, static_cast<std::size_t>(length));
}

void copyBytes(const void *source, void *destination, uint32_t length) {
  if (length > 0)
    std::memmove(destination, source, length);
}

void copyCStringTruncated(const char *source, char *destination, std::size_t size) {
  copyBytesToCString(source, std::strlen(source), destination, size);
}

// Zero bytes inside the source are copied like the others, since only length ends the copy.
void copyBytesToCString(const void *source, std::size_t length, char *destination,
                        std::size_t size) {
  // Without this exit, size - 1 would wrap to a huge value and the terminator would land outside
  // the buffer.
  if (size == 0)
    return;
  const std::size_t copied = std::min(length, size - 1);
  std::memmove(destination, source, copied);
  destination[copied] = '\0';
}

void appendCStringBounded(const char *source, char *destination, std::size_t size) {
  if (size < 1)
    return;
  // All or nothing: a source that does not fit is left out, not cut. With size 8, the joined text
  // may have at most 6 characters.
  if (std::strlen(source) + std::strlen(destination) < size - 1)
    std::strcat(destination, source);
}

void cToPascalString(const char *source, unsigned char *destination) {
  // The length must fit in the single prefix byte, so the destination needs up to 256 bytes.
  const std::size_t length = std::min<std::size_t>(std::strlen(source), 255);
  std::memmove(destination + 1, source, length);
  destination[0] = static_cast<unsigned char>(length);
}

// The length is taken before the shift, which overwrites the terminator. No extra room is needed:
// the four bytes of "abc" and its zero become 3, 'a', 'b', 'c'.
void cToPascalInPlace(unsigned char *buffer) {
  const std::size_t length =
      std::min<std::size_t>(std::strlen(reinterpret_cast<const char *>(buffer)), 255);
  std::memmove(buffer + 1, buffer, length);
  buffer[0] = static_cast<unsigned char>(length);
}

int asciiToLower(int character) {
  return character >= 'A' && character <= 'Z' ? character + ('a' - 'A') : character;
}

int formatDouble(char *buffer, double value) {
  return formatGeneral(buffer, 16, value);
}

// Only the low 32 bits are kept, with no clamping to the int32_t range: "4294967297" gives 1.
void parseInt(const char *text, int32_t *value) {
  *value = static_cast<int32_t>(static_cast<uint32_t>(decimalToLong(text)));
}

namespace {

int compareByteRuns(const unsigned char *first, const unsigned char *second, uint64_t length,
                    bool exact) {
  for (uint64_t index = 0; index < length; ++index) {
    int a = first[index];
    int b = second[index];
    // Folding goes to lower case, which also affects order: '_' (95) sorts above 'A' (65) when
    // exact, but below it once 'A' has become 'a' (97).
    if (!exact) {
      a = asciiToLower(a);
      b = asciiToLower(b);
    }
    // The bytes are compared as signed values, so 0x80 and above sort below ASCII.
    const auto signedA = static_cast<signed char>(a);
    const auto signedB = static_cast<signed char>(b);
    if (signedA != signedB)
      return signedA > signedB ? 1 : -1;
  }
  return 0;
}

// The caller guarantees patternLength readable bytes at data. An empty pattern matches at once.
bool matchesAt(const unsigned char *data, const unsigned char *pattern, uint64_t patternLength,
               bool exact) {
  return compareByteRuns(data, pattern, patternLength, exact) == 0;
}

// The shared search: positions are 64-bit and already checked to be non-negative.
int64_t searchBytes(const unsigned char *data, uint64_t dataLength, const unsigned char *pattern,
                    uint64_t patternLength, uint64_t start, uint64_t occurrence, bool exact) {
  // Must precede the subtraction below, which would wrap in unsigned arithmetic.
  if (patternLength > dataLength)
    return -1;
  // The last position where the pattern still fits: 5 bytes of data and a pattern of 2 give 3. An
  // empty pattern gives dataLength itself, so it can be found just past the last byte.
  const uint64_t lastStart = dataLength - patternLength;
  if (lastStart < start)
    return -1;
  if (occurrence < 1)
    occurrence = 1;
  uint64_t found = 0;
  // Moving on by one byte, not by the pattern's length, lets matches overlap: the second "aa" in
  // "aaa" is at 1.
  for (uint64_t position = start; position <= lastStart; ++position) {
    // The count rises only after a match, because && skips the increment otherwise.
    if (matchesAt(data + position, pattern, patternLength, exact) && ++found == occurrence)
      return static_cast<int64_t>(position);
  }
  return -1;
}

} // namespace

int compareBytes(const void *first, const void *second, int64_t length, bool exact) {
  if (length <= 0)
    return 0;
  return compareByteRuns(static_cast<const unsigned char *>(first),
                         static_cast<const unsigned char *>(second), static_cast<uint64_t>(length),
                         exact);
}

int compareChars(const void *first, const void *second, uint32_t length, bool exact) {
  return compareBytes(first, second, length, exact);
}

int64_t findBytes(const void *data, int64_t dataLength, const void *pattern, int64_t patternLength,
                  int64_t start, int64_t occurrence, bool exact) {
  // Negative values have to stop here, as the casts below would turn them into huge unsigned ones.
  if (dataLength < 0 || patternLength < 0 || start < 0)
    return -1;
  // A null pointer is accepted with a length of 0, since nothing is read through it then.
  if ((data == nullptr && dataLength > 0) || (pattern == nullptr && patternLength > 0))
    return -1;
  return searchBytes(static_cast<const unsigned char *>(data), static_cast<uint64_t>(dataLength),
                     static_cast<const unsigned char *>(pattern),
                     static_cast<uint64_t>(patternLength), static_cast<uint64_t>(start),
                     occurrence < 1 ? 1 : static_cast<uint64_t>(occurrence), exact);
}

bool findBytesAt(const void *data, uint32_t dataLength, const void *pattern, uint32_t patternLength,
                 uint32_t start, uint32_t occurrence, bool exact, uint32_t *position) {
  const int64_t found =
      findBytes(data, dataLength, pattern, patternLength, start, occurrence, exact);
  // A position of 0 can also be a real match, so callers must test the returned bool. The
  // narrowing loses nothing, as a match never lies beyond dataLength.
  if (position != nullptr)
    *position = found < 0 ? 0 : static_cast<uint32_t>(found);
  return found >= 0;
}

void bytesToHexString(const void *bytes, std::size_t count, const char *separator,
                      std::size_t outputSize, char *output) {
  if (outputSize == 0)
    return;
  output[0] = '\0';
  // One digit pair and its terminator need 3 bytes; anything smaller yields the empty string.
  if (count == 0 || outputSize < 3)
    return;
  static const char digits[] = "0123456789abcdef";
  const auto *source = static_cast<const unsigned char *>(bytes);
  const std::size_t separatorLength = separator == nullptr ? 0 : std::strlen(separator);
  std::size_t written = 0;
  // The strict comparison keeps a byte for the terminator. With outputSize 5, separator ":" and
  // bytes 01 02, the text stops at "01:", while 6 bytes hold "01:02".
  for (std::size_t index = 0; index < count && written + 2 < outputSize; ++index) {
    output[written++] = digits[source[index] >> 4];
    output[written++] = digits[source[index] & 0x0F];
    if (index + 1 < count && separatorLength > 0 && written + separatorLength < outputSize) {
      std::memcpy(output + written, separator, separatorLength);
      written += separatorLength;
    }
  }
  output[written] = '\0';
}

uint32_t makeFourCharCode(unsigned char first, unsigned char second, unsigned char third,
                          unsigned char fourth) {
  // Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would
  // be shifted into the sign bit.
  return (static_cast<uint32_t>(first) << 24) | (static_cast<uint32_t>(second) << 16) |
         (static_cast<uint32_t>(third) << 8) | static_cast<uint32_t>(fourth);
}

// The bytes 00 00 01 02, loaded on a little-endian machine as 0x02010000, come back as 0x00000102.
uint32_t bigToHost32(uint32_t value) {
  return EndianU32_BtoN(value);
}

uint16_t littleToHost16(uint16_t value) {
  return EndianU16_LtoN(value);
}

uint32_t littleToHost32(uint32_t value) {
  return EndianU32_LtoN(value);
}

} // namespace varnel
