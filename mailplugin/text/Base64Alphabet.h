// The base64 alphabet and its decoding table, shared by the one-shot and the block encoder.
#pragma once

#include <array>

// The 64 characters of RFC 4648's standard alphabet, in order.
extern const char base64Alphabet[65];

// The value of every byte: 0 to 63 for the alphabet, 64 for every other byte ("=" included).
extern const std::array<unsigned char, 256> base64DecodingTable;
