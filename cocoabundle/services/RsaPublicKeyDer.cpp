// The RSA public key's modulus from its DER bytes, every read checked against the data's end.
#include "cocoabundle/services/RsaPublicKeyDer.h"

#include "cocoabundle/services/ResultCodes.h"

#include <optional>

namespace vn7 {

namespace {

// Finds where the modulus lies in the key's bytes without copying it. One position walks forward
// over the SEQUENCE header, the first INTEGER's header and its content, up to the next INTEGER's
// tag. The length reader moves that position only when it succeeds.
constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kIntegerTag = 0x02;

// A DER length at the position, which moves past it.
std::optional<size_t> readLength(const uint8_t *bytes, size_t length, size_t &position) {
  if (position >= length)
    return std::nullopt;
  const uint8_t first = bytes[position];
  if (first < 0x80) {
    position += 1;
    return first;
  }
  if (first == 0x81 && position + 1 < length) {
    const size_t value = bytes[position + 1];
    position += 2;
    return value;
  }
  if (first == 0x82 && position + 2 < length) {
    // Two length bytes, high byte first: 0x82 0x01 0x01 gives 257.
    const size_t value = static_cast<size_t>(bytes[position + 1]) << 8 | bytes[position + 2];
    position += 3;
    return value;
  }
  return std::nullopt;
}

} // namespace

int32_t parseRsaPublicKeyDer(const uint8_t *bytes, size_t length, size_t *modulusOffset,
                             size_t *modulusLength) {
  if (bytes == nullptr || length < 6 || bytes[0] != kSequenceTag)
    return kMissingArgumentError;
  size_t position = 1;
  if (!readLength(bytes, length, position) || position >= length || bytes[position] != kIntegerTag)
    return kMissingArgumentError;
  position += 1;
  const std::optional<size_t> integerLength = readLength(bytes, length, position);
  // At least one byte must remain after the modulus, so that the tag read at the new position
  // stays inside the data.
  if (!integerLength || *integerLength >= length - position)
    return kMissingArgumentError;
  size_t start = position;
  size_t count = *integerLength;
  position += count;
  if (bytes[position] != kIntegerTag)
    return kMissingArgumentError;
  // DER puts a zero byte before a positive integer whose top bit is set. Without it a 257-byte
  // integer becomes a 256-byte modulus.
  if (count > 0 && bytes[start] == 0) {
    start += 1;
    count -= 1;
  }
  *modulusOffset = start;
  *modulusLength = count;
  return kNoError;
}

} // namespace vn7
