// The MD5 message digest of RFC 1321.
#include "mailplugin/text/MD5Digest.h"

#include <cstring>

namespace {

constexpr uint32_t rotateLeft(uint32_t value, int amount) {
  return (value << amount) | (value >> (32 - amount));
}

// The sine-derived additive constants of RFC 1321, step by step.
constexpr uint32_t stepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Shift amounts, four per round.
constexpr int roundShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The compression function: four rounds of sixteen steps over one block.
void MD5Transform(uint32_t chainingWords[4], const uint32_t block[16]) {
  uint32_t a = chainingWords[0], b = chainingWords[1], c = chainingWords[2], d = chainingWords[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    uint32_t mixed;
    int wordIndex;
    switch (round) {
    case 0:
      mixed = (b & c) | (~b & d);
      wordIndex = step;
      break;
    case 1:
      mixed = (b & d) | (c & ~d);
      wordIndex = (5 * step + 1) % 16;
      break;
    case 2:
      mixed = b ^ c ^ d;
      wordIndex = (3 * step + 5) % 16;
      break;
    default:
      mixed = c ^ (b | ~d);
      wordIndex = (7 * step) % 16;
      break;
    }
    const uint32_t sum = a + mixed + stepConstants[step] + block[wordIndex];
    a = d;
    d = c;
    c = b;
    b = b + rotateLeft(sum, roundShifts[round][step % 4]);
  }
  chainingWords[0] += a;
  chainingWords[1] += b;
  chainingWords[2] += c;
  chainingWords[3] += d;
}

void transformBytes(uint32_t chainingWords[4], const unsigned char *bytes) {
  uint32_t block[16];
  for (int index = 0; index < 16; ++index) {
    const unsigned char *word = bytes + 4 * index;
    block[index] = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                   static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
  }
  MD5Transform(chainingWords, block);
}

} // namespace

void MD5Init(MD5Context *context) {
  context->chainingWords[0] = 0x67452301;
  context->chainingWords[1] = 0xefcdab89;
  context->chainingWords[2] = 0x98badcfe;
  context->chainingWords[3] = 0x10325476;
  context->bitCount[0] = 0;
  context->bitCount[1] = 0;
}

void MD5Update(MD5Context *context, const unsigned char *bytes, uint32_t count) {
  const uint32_t buffered = (context->bitCount[0] >> 3) & 63;
  const uint32_t previousLow = context->bitCount[0];
  context->bitCount[0] += count << 3;
  if (context->bitCount[0] < previousLow)
    ++context->bitCount[1];
  context->bitCount[1] += count >> 29;

  if (buffered != 0) {
    const uint32_t room = 64 - buffered;
    if (count < room) {
      std::memcpy(context->buffer + buffered, bytes, count);
      return;
    }
    std::memcpy(context->buffer + buffered, bytes, room);
    transformBytes(context->chainingWords, context->buffer);
    bytes += room;
    count -= room;
  }
  for (; count >= 64; bytes += 64, count -= 64)
    transformBytes(context->chainingWords, bytes);
  if (count != 0)
    std::memcpy(context->buffer, bytes, count);
}

void MD5Final(unsigned char digest[16], MD5Context *context) {
  unsigned char lengthBytes[8];
  for (int index = 0; index < 4; ++index) {
    lengthBytes[index] = static_cast<unsigned char>(context->bitCount[0] >> (8 * index));
    lengthBytes[4 + index] = static_cast<unsigned char>(context->bitCount[1] >> (8 * index));
  }
  const uint32_t buffered = (context->bitCount[0] >> 3) & 63;
  // Up to 56 bytes into a block, or into the next block when fewer than 8 bytes are left.
  const uint32_t paddingLength = buffered < 56 ? 56 - buffered : 120 - buffered;
  unsigned char padding[64] = {0x80};
  MD5Update(context, padding, paddingLength);
  MD5Update(context, lengthBytes, 8);
  for (int index = 0; index < 4; ++index) {
    for (int byte = 0; byte < 4; ++byte)
      digest[4 * index + byte] =
          static_cast<unsigned char>(context->chainingWords[index] >> (8 * byte));
  }
}
