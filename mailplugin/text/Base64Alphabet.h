// The base64 alphabet and its decoding table, shared by the one-shot and the block encoder.
#pragma once

#include <array>
#include <cstring>

// The 64 characters of RFC 4648's standard alphabet, in order.
extern const char base64Alphabet[65];

// The value of every byte: 0 to 63 for the alphabet, 64 for every other byte ("=" included).
extern const std::array<unsigned char, 256> base64DecodingTable;

// The two characters of every 12-bit value, so that a group of three bytes is written as two
// pairs.
extern const std::array<std::array<char, 2>, 4096> base64PairTable;

// Writes the four characters of the three bytes at output.
inline void base64WriteGroup(char *output, unsigned b0, unsigned b1, unsigned b2) {
  const unsigned bits = (b0 << 16) | (b1 << 8) | b2;
  std::memcpy(output, base64PairTable[bits >> 12].data(), 2);
  std::memcpy(output + 2, base64PairTable[bits & 0xFFF].data(), 2);
}
