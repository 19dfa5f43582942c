// The MD5 message digest of RFC 1321.
#include "mailplugin/text/MD5Digest.h"

#include <cstring>

namespace {

// Computes a 16-byte MD5 digest over data that may arrive in pieces of any size. A caller runs
// MD5Init, then MD5Update as often as needed, then MD5Final, all on one context that carries the
// four chaining words, the bit count and a partly filled block. MD5Update gathers input into
// 64-byte blocks, transformBytes turns each into sixteen words, and MD5Transform mixes them into
// the chaining words. MD5Final pads through MD5Update too, so the context must be initialized
// again before it serves another message.
constexpr uint32_t rotateLeft(uint32_t value, int amount) {
  return (value << amount) | (value >> (32 - amount));
}

// One step: a = b + ((a + mixed(b, c, d) + word + constant) <<< shift).
#define TBX_MD5_STEP(mix, a, b, c, d, word, constant, shift)                                       \
  a += mix(b, c, d) + (word) + (constant);                                                         \
  a = rotateLeft(a, shift) + b

// The four mixing functions of RFC 1321, one per round.
#define TBX_MD5_F(x, y, z) (z ^ (x & (y ^ z)))
// Selects bits by z: x where z is 1, y where it is 0. F does the same with x choosing between y
// and z.
#define TBX_MD5_G(x, y, z) (y ^ (z & (x ^ y)))
// Parity: a result bit is 1 when an odd number of the three inputs have it set.
#define TBX_MD5_H(x, y, z) (x ^ y ^ z)
#define TBX_MD5_I(x, y, z) (y ^ (x | ~z))

// The compression function: four rounds of sixteen steps over one block, with the sine-derived
// constants and shift amounts of RFC 1321.
void MD5Transform(uint32_t chainingWords[4], const uint32_t block[16]) {
  // The rounds work on copies, because the old chaining words are needed again at the end.
  uint32_t a = chainingWords[0], b = chainingWords[1], c = chainingWords[2], d = chainingWords[3];

  // Round one takes the words in order. The four variables change places from step to step, so
  // each step updates the one that the next three steps read. Every step depends on the one
  // before, so the lines cannot be reordered.
  TBX_MD5_STEP(TBX_MD5_F, a, b, c, d, block[0], 0xd76aa478, 7);
  TBX_MD5_STEP(TBX_MD5_F, d, a, b, c, block[1], 0xe8c7b756, 12);
  TBX_MD5_STEP(TBX_MD5_F, c, d, a, b, block[2], 0x242070db, 17);
  TBX_MD5_STEP(TBX_MD5_F, b, c, d, a, block[3], 0xc1bdceee, 22);
  TBX_MD5_STEP(TBX_MD5_F, a, b, c, d, block[4], 0xf57c0faf, 7);
  TBX_MD5_STEP(TBX_MD5_F, d, a, b, c, block[5], 0x4787c62a, 12);
  TBX_MD5_STEP(TBX_MD5_F, c, d, a, b, block[6], 0xa8304613, 17);
  TBX_MD5_STEP(TBX_MD5_F, b, c, d, a, block[7], 0xfd469501, 22);
  TBX_MD5_STEP(TBX_MD5_F, a, b, c, d, block[8], 0x698098d8, 7);
  TBX_MD5_STEP(TBX_MD5_F, d, a, b, c, block[9], 0x8b44f7af, 12);
  TBX_MD5_STEP(TBX_MD5_F, c, d, a, b, block[10], 0xffff5bb1, 17);
  TBX_MD5_STEP(TBX_MD5_F, b, c, d, a, block[11], 0x895cd7be, 22);
  TBX_MD5_STEP(TBX_MD5_F, a, b, c, d, block[12], 0x6b901122, 7);
  TBX_MD5_STEP(TBX_MD5_F, d, a, b, c, block[13], 0xfd987193, 12);
  TBX_MD5_STEP(TBX_MD5_F, c, d, a, b, block[14], 0xa679438e, 17);
  TBX_MD5_STEP(TBX_MD5_F, b, c, d, a, block[15], 0x49b40821, 22);

  // Round two starts at word 1 and advances by 5 modulo 16: 1, 6, 11, 0 and so on.
  TBX_MD5_STEP(TBX_MD5_G, a, b, c, d, block[1], 0xf61e2562, 5);
  TBX_MD5_STEP(TBX_MD5_G, d, a, b, c, block[6], 0xc040b340, 9);
  TBX_MD5_STEP(TBX_MD5_G, c, d, a, b, block[11], 0x265e5a51, 14);
  TBX_MD5_STEP(TBX_MD5_G, b, c, d, a, block[0], 0xe9b6c7aa, 20);
  TBX_MD5_STEP(TBX_MD5_G, a, b, c, d, block[5], 0xd62f105d, 5);
  TBX_MD5_STEP(TBX_MD5_G, d, a, b, c, block[10], 0x02441453, 9);
  TBX_MD5_STEP(TBX_MD5_G, c, d, a, b, block[15], 0xd8a1e681, 14);
  TBX_MD5_STEP(TBX_MD5_G, b, c, d, a, block[4], 0xe7d3fbc8, 20);
  TBX_MD5_STEP(TBX_MD5_G, a, b, c, d, block[9], 0x21e1cde6, 5);
  TBX_MD5_STEP(TBX_MD5_G, d, a, b, c, block[14], 0xc33707d6, 9);
  TBX_MD5_STEP(TBX_MD5_G, c, d, a, b, block[3], 0xf4d50d87, 14);
  TBX_MD5_STEP(TBX_MD5_G, b, c, d, a, block[8], 0x455a14ed, 20);
  TBX_MD5_STEP(TBX_MD5_G, a, b, c, d, block[13], 0xa9e3e905, 5);
  TBX_MD5_STEP(TBX_MD5_G, d, a, b, c, block[2], 0xfcefa3f8, 9);
  TBX_MD5_STEP(TBX_MD5_G, c, d, a, b, block[7], 0x676f02d9, 14);
  TBX_MD5_STEP(TBX_MD5_G, b, c, d, a, block[12], 0x8d2a4c8a, 20);

  // Round three starts at word 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
  TBX_MD5_STEP(TBX_MD5_H, a, b, c, d, block[5], 0xfffa3942, 4);
  TBX_MD5_STEP(TBX_MD5_H, d, a, b, c, block[8], 0x8771f681, 11);
  TBX_MD5_STEP(TBX_MD5_H, c, d, a, b, block[11], 0x6d9d6122, 16);
  TBX_MD5_STEP(TBX_MD5_H, b, c, d, a, block[14], 0xfde5380c, 23);
  TBX_MD5_STEP(TBX_MD5_H, a, b, c, d, block[1], 0xa4beea44, 4);
  TBX_MD5_STEP(TBX_MD5_H, d, a, b, c, block[4], 0x4bdecfa9, 11);
  TBX_MD5_STEP(TBX_MD5_H, c, d, a, b, block[7], 0xf6bb4b60, 16);
  TBX_MD5_STEP(TBX_MD5_H, b, c, d, a, block[10], 0xbebfbc70, 23);
  TBX_MD5_STEP(TBX_MD5_H, a, b, c, d, block[13], 0x289b7ec6, 4);
  TBX_MD5_STEP(TBX_MD5_H, d, a, b, c, block[0], 0xeaa127fa, 11);
  TBX_MD5_STEP(TBX_MD5_H, c, d, a, b, block[3], 0xd4ef3085, 16);
  TBX_MD5_STEP(TBX_MD5_H, b, c, d, a, block[6], 0x04881d05, 23);
  TBX_MD5_STEP(TBX_MD5_H, a, b, c, d, block[9], 0xd9d4d039, 4);
  TBX_MD5_STEP(TBX_MD5_H, d, a, b, c, block[12], 0xe6db99e5, 11);
  TBX_MD5_STEP(TBX_MD5_H, c, d, a, b, block[15], 0x1fa27cf8, 16);
  TBX_MD5_STEP(TBX_MD5_H, b, c, d, a, block[2], 0xc4ac5665, 23);

  // Round four starts at word 0 and advances by 7 modulo 16: 0, 7, 14, 5.
  TBX_MD5_STEP(TBX_MD5_I, a, b, c, d, block[0], 0xf4292244, 6);
  TBX_MD5_STEP(TBX_MD5_I, d, a, b, c, block[7], 0x432aff97, 10);
  TBX_MD5_STEP(TBX_MD5_I, c, d, a, b, block[14], 0xab9423a7, 15);
  TBX_MD5_STEP(TBX_MD5_I, b, c, d, a, block[5], 0xfc93a039, 21);
  TBX_MD5_STEP(TBX_MD5_I, a, b, c, d, block[12], 0x655b59c3, 6);
  TBX_MD5_STEP(TBX_MD5_I, d, a, b, c, block[3], 0x8f0ccc92, 10);
  TBX_MD5_STEP(TBX_MD5_I, c, d, a, b, block[10], 0xffeff47d, 15);
  TBX_MD5_STEP(TBX_MD5_I, b, c, d, a, block[1], 0x85845dd1, 21);
  TBX_MD5_STEP(TBX_MD5_I, a, b, c, d, block[8], 0x6fa87e4f, 6);
  TBX_MD5_STEP(TBX_MD5_I, d, a, b, c, block[15], 0xfe2ce6e0, 10);
  TBX_MD5_STEP(TBX_MD5_I, c, d, a, b, block[6], 0xa3014314, 15);
  TBX_MD5_STEP(TBX_MD5_I, b, c, d, a, block[13], 0x4e0811a1, 21);
  TBX_MD5_STEP(TBX_MD5_I, a, b, c, d, block[4], 0xf7537e82, 6);
  TBX_MD5_STEP(TBX_MD5_I, d, a, b, c, block[11], 0xbd3af235, 10);
  TBX_MD5_STEP(TBX_MD5_I, c, d, a, b, block[2], 0x2ad7d2bb, 15);
  TBX_MD5_STEP(TBX_MD5_I, b, c, d, a, block[9], 0xeb86d391, 21);

  // Adding the result to the previous state, modulo 2^32, chains this block to those before it.
  chainingWords[0] += a;
  chainingWords[1] += b;
  chainingWords[2] += c;
  chainingWords[3] += d;
}

#undef TBX_MD5_STEP
#undef TBX_MD5_F
#undef TBX_MD5_G
#undef TBX_MD5_H
#undef TBX_MD5_I

void transformBytes(uint32_t chainingWords[4], const unsigned char *bytes) {
  uint32_t block[16];
  for (int index = 0; index < 16; ++index) {
    const unsigned char *word = bytes + 4 * index;
    // Words are assembled low byte first, so the result does not depend on the machine's byte
    // order or on the input's alignment. Bytes 01 23 45 67 become 0x67452301.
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
  // The fill level of the buffer is not stored but derived from the bit count, so it must be read
  // before the count is raised.
  const uint32_t buffered = (context->bitCount[0] >> 3) & 63;
  const uint32_t previousLow = context->bitCount[0];
  context->bitCount[0] += count << 3;
  // A sum smaller than before means the low word wrapped, which carries into the high word.
  if (context->bitCount[0] < previousLow)
    ++context->bitCount[1];
  // These are the three bits that the shift by 3 pushed out. For a count of 0x20000000 bytes the
  // low word gains 0 and the high word 1, which is 2^32 bits.
  context->bitCount[1] += count >> 29;

  if (buffered != 0) {
    const uint32_t room = 64 - buffered;
    // Too little to complete the block, so the bytes are just appended. An exact fit goes on and
    // is transformed at once, so a full block never waits in the buffer.
    if (count < room) {
      std::memcpy(context->buffer + buffered, bytes, count);
      return;
    }
    std::memcpy(context->buffer + buffered, bytes, room);
    transformBytes(context->chainingWords, context->buffer);
    bytes += room;
    count -= room;
  }
  // Whole blocks are read straight from the input without passing through the buffer.
  for (; count >= 64; bytes += 64, count -= 64)
    transformBytes(context->chainingWords, bytes);
  // The remaining 1 to 63 bytes go to the start of the buffer, which is empty at this point.
  if (count != 0)
    std::memcpy(context->buffer, bytes, count);
}

void MD5Final(unsigned char digest[16], MD5Context *context) {
  unsigned char lengthBytes[8];
  for (int index = 0; index < 4; ++index) {
    // The length is saved before padding, since the MD5Update calls below raise the bit count. It
    // is laid out low byte first, low word first.
    lengthBytes[index] = static_cast<unsigned char>(context->bitCount[0] >> (8 * index));
    lengthBytes[4 + index] = static_cast<unsigned char>(context->bitCount[1] >> (8 * index));
  }
  const uint32_t buffered = (context->bitCount[0] >> 3) & 63;
  // Up to 56 bytes into a block, or into the next block when fewer than 8 bytes are left.
  const uint32_t paddingLength = buffered < 56 ? 56 - buffered : 120 - buffered;
  // A single 1 bit followed by zeros. The padding runs from 1 byte, with 55 buffered, to 64, with
  // 56 buffered, so it fits this array.
  unsigned char padding[64] = {0x80};
  MD5Update(context, padding, paddingLength);
  // These 8 bytes complete the last block and trigger its transform: a 3-byte message takes 53
  // bytes of padding, and 3 + 53 + 8 = 64.
  MD5Update(context, lengthBytes, 8);
  for (int index = 0; index < 4; ++index) {
    for (int byte = 0; byte < 4; ++byte)
      digest[4 * index + byte] =
          static_cast<unsigned char>(context->chainingWords[index] >> (8 * byte));
  }
}
