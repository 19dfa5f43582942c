// HMAC-MD5: the inner digest of the padded key and the message, then the outer digest over it.
#include "mailplugin/transport/HMACMD5.h"

#include <cstdint>

#include "mailplugin/text/MD5Digest.h"

namespace {

// Computes a keyed MD5 digest as hexadecimal text. The key is brought to one 64-byte block,
// combined with two different pad bytes, and used in two passes of digestOf: one over the message,
// one over the first digest.
constexpr size_t kBlockSize = 64;
constexpr size_t kDigestSize = 16;

void digestOf(const std::string &prefix, const std::string &message,
              unsigned char digest[kDigestSize]) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char *>(prefix.data()),
            static_cast<uint32_t>(prefix.size()));
  MD5Update(&context, reinterpret_cast<const unsigned char *>(message.data()),
            static_cast<uint32_t>(message.size()));
  MD5Final(digest, &context);
}

// The key must be at most 64 bytes, or the loop would write past the block. Positions after the
// key hold the bare pad byte, which equals a zero byte XORed with it.
std::string paddedKey(const std::string &key, unsigned char pad) {
  std::string block(kBlockSize, static_cast<char>(pad));
  for (size_t i = 0; i < key.size(); ++i)
    block[i] = static_cast<char>(static_cast<unsigned char>(key[i]) ^ pad);
  return block;
}

} // namespace

std::string hmacMD5Hex(const std::string &key, const std::string &message) {
  std::string blockKey = key;
  // A key of exactly 64 bytes is used unchanged; 65 bytes become 16.
  if (blockKey.size() > kBlockSize) {
    unsigned char keyDigest[kDigestSize];
    digestOf(std::string(), key, keyDigest);
    blockKey.assign(reinterpret_cast<const char *>(keyDigest), kDigestSize);
  }
  unsigned char inner[kDigestSize];
  digestOf(paddedKey(blockKey, 0x36), message, inner);
  unsigned char outer[kDigestSize];
  digestOf(paddedKey(blockKey, 0x5c),
           std::string(reinterpret_cast<const char *>(inner), kDigestSize), outer);
  static const char hexDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : outer) {
    // High half first: 0xa7 gives "a7".
    hex.push_back(hexDigits[byte >> 4]);
    hex.push_back(hexDigits[byte & 0x0f]);
  }
  return hex;
}
