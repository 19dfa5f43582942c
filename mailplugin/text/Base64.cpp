// Base64 of whole buffers and 8-bit strings.
#include "mailplugin/text/Base64.h"

#include "mailplugin/text/Base64Alphabet.h"
#include "mailplugin/text/StringHelpers.h"

#include <new>
#include <vector>

// Converts between bytes and base64 text in two layers: buffer functions working on the caller's
// memory with 32-bit counts, and string functions that size a buffer, call them and keep only the
// count returned. Encoding takes three bytes at a time and pads what is left. Decoding treats the
// last group apart from the others, because padding can only stand there.
uint32_t base64Encode(const unsigned char *bytes, uint32_t count, char *output) {
  const char *alphabet = base64Alphabet;
  char *written = output;
  uint32_t position = 0;
  for (; position + 3 <= count; position += 3, written += 4)
    base64WriteGroup(written, bytes[position], bytes[position + 1], bytes[position + 2]);
  const uint32_t left = count - position;
  // Two bytes are 16 bits, so the third character carries four of them and two zero bits: "Ma"
  // gives 19, 22, 4, that is "TWE=". A single byte "M" gives 19, 16, that is "TQ==".
  if (left == 2) {
    const unsigned char b0 = bytes[position], b1 = bytes[position + 1];
    *written++ = alphabet[b0 >> 2];
    *written++ = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *written++ = alphabet[(b1 & 15) << 2];
    *written++ = '=';
  } else if (left == 1) {
    const unsigned char b0 = bytes[position];
    *written++ = alphabet[b0 >> 2];
    *written++ = alphabet[(b0 & 3) << 4];
    *written++ = '=';
    *written++ = '=';
  }
  *written = '\0';
  return static_cast<uint32_t>(written - output);
}

std::string base64EncodeString(const std::string &text) {
  // Beyond this the 32-bit counts of the buffer form would overflow.
  constexpr size_t largestEncodable = 3 * (UINT32_MAX / 4);
  // The longest text accepted, 3221225469 bytes, becomes 4294967292 characters, which still fits
  // 32 bits together with the zero byte.
  if (text.empty() || text.size() > largestEncodable)
    return std::string();
  const uint32_t count = static_cast<uint32_t>(text.size());
  std::string encoded;
  try {
    // The extra byte takes the zero that base64Encode appends; the later resize drops it again.
    encoded.resize(4 * ((static_cast<size_t>(count) + 2) / 3) + 1);
  } catch (const std::bad_alloc &) {
    return std::string();
  }
  const uint32_t written =
      base64Encode(reinterpret_cast<const unsigned char *>(text.data()), count, encoded.data());
  encoded.resize(written);
  return encoded;
}

uint32_t base64Decode(const std::string &text, unsigned char *output, uint32_t capacity) {
  if (capacity == 0)
    return 0;
  const size_t length = text.size();
  auto value = [&text](size_t position) -> unsigned {
    return base64DecodingTable[static_cast<unsigned char>(text[position])];
  };
  uint32_t written = 0;
  // Stores first and then reports whether room remains, which is why a capacity of 0 has to be
  // turned away at the top.
  auto put = [&](unsigned byte) {
    output[written++] = static_cast<unsigned char>(byte & 0xFF);
    return written < capacity;
  };
  size_t position = 0;
  // The strict comparison leaves the last group to the code below even when it is complete: of 8
  // characters, the loop decodes the first 4.
  for (; position + 4 < length; position += 4) {
    const unsigned c0 = value(position), c1 = value(position + 1), c2 = value(position + 2),
                   c3 = value(position + 3);
    // "TWFu" has the values 19, 22, 5, 46 and gives 77, 97, 110, "Man"; put cuts off the bits
    // above the low eight.
    if (!put((c0 << 2) | ((c1 >> 4) & 15)) || !put((c1 << 4) | ((c2 >> 2) & 63)) ||
        !put((c2 << 6) | c3))
      return written;
  }
  const size_t left = length - position;
  // A single leftover character holds only six bits, too few for a byte, and is dropped.
  if (left >= 2) {
    if (!put((value(position) << 2) | ((value(position + 1) >> 4) & 15)))
      return written;
  }
  if (left >= 3 && text[position + 2] != '=') {
    if (!put((value(position + 1) << 4) | ((value(position + 2) >> 2) & 63)))
      return written;
  }
  if (left == 4 && text[position + 3] != '=')
    put((value(position + 2) << 6) | value(position + 3));
  return written;
}

std::string base64DecodeString(const std::string &text) {
  const std::string trimmed = stringTrim(text);
  if (trimmed.empty() || trimmed.size() >= UINT32_MAX)
    return std::string();
  std::vector<unsigned char> decoded;
  try {
    // Decoding yields fewer bytes than characters, so this buffer never fills up and the result is
    // not cut short.
    decoded.resize(trimmed.size() + 1);
  } catch (const std::bad_alloc &) {
    return std::string();
  }
  const uint32_t written =
      base64Decode(trimmed, decoded.data(), static_cast<uint32_t>(decoded.size()));
  return std::string(reinterpret_cast<const char *>(decoded.data()), written);
}
