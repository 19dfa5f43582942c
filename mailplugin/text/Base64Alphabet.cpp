// The base64 alphabet and its decoding table.
#include "mailplugin/text/Base64Alphabet.h"

namespace {
// Provides the constant tables for base64: the alphabet, its reverse mapping and the character
// pairs of all 12-bit values. The two derived tables are computed at compile time from one
// character array, so they are ready before any static initialiser runs.
constexpr char alphabetCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
  std::array<std::array<char, 2>, 4096> table{};
  // The upper six bits pick the first character: 1236 is 19 * 64 + 20, giving "TU".
  for (unsigned value = 0; value < 4096; ++value)
    table[value] = {alphabetCharacters[value >> 6], alphabetCharacters[value & 63]};
  return table;
}

constexpr std::array<unsigned char, 256> makeDecodingTable() {
  std::array<unsigned char, 256> table{};
  // Left at zero, bytes outside the alphabet would decode like 'A'.
  for (auto &entry : table)
    entry = 64;
  for (unsigned char value = 0; value < 64; ++value)
    table[static_cast<unsigned char>(alphabetCharacters[value])] = value;
  return table;
}
} // namespace

const char base64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constinit const std::array<unsigned char, 256> base64DecodingTable = makeDecodingTable();

constinit const std::array<std::array<char, 2>, 4096> base64PairTable = makePairTable();
