// Tests of the MD5 digest against RFC 1321's suite and md5sum.
#include "mailplugin/text/MD5Digest.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Hashes data in one go or in pieces and compares the lowercase hex digest with known values and
// with md5sum. Each digest takes one init, any number of updates and one final, in that order. A
// piece size of 0 means the whole text at once, and empty data reaches the final step without an
// update. The result must not depend on how the data is cut.
std::string hexDigest(const std::string &data, size_t pieceSize = 0) {
  MD5Context context;
  MD5Init(&context);
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  if (pieceSize == 0)
    pieceSize = data.size() + 1;
  for (size_t position = 0; position < data.size(); position += pieceSize)
    MD5Update(&context, bytes + position,
              static_cast<uint32_t>(std::min(pieceSize, data.size() - position)));
  unsigned char digest[16];
  MD5Final(digest, &context);
  std::string hex;
  for (unsigned char byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(MD5Digest, PassesTheRFC1321Suite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto &[message, digest] : suite) {
    EXPECT_EQ(hexDigest(message), digest) << message;
    EXPECT_EQ(hexDigest(message, 1), digest) << message << " fed byte by byte";
  }
}

TEST(MD5Digest, MatchesMd5sumAcrossThePaddingBoundaries) {
  ASSERT_TRUE(tbx_test::havePeer("md5sum"));
  // The fixed seed gives the same bytes on every run.
  std::mt19937 generator(1321);
  std::uniform_int_distribution<int> byte(0, 255);
  // Padding adds one byte and an 8-byte length, so 55 bytes fill exactly one 64-byte block (55 + 1
  // + 8) and 56 spill into a second. 119 and 120 are the same border one block later.
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 100000u}) {
    std::string data(length, '\0');
    for (char &c : data)
      c = static_cast<char>(byte(generator));
    const auto peer = tbx_test::runPeer({"md5sum"}, data);
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    // md5sum prints the 32 hex digits first and a file name after them.
    const std::string expected = peer.output.substr(0, 32);
    EXPECT_EQ(hexDigest(data), expected) << length;
    // Pieces just under, equal to and just over a block leave different amounts waiting between
    // updates.
    for (size_t pieceSize : {1u, 3u, 63u, 64u, 65u, 1000u})
      EXPECT_EQ(hexDigest(data, pieceSize), expected) << length << " in pieces of " << pieceSize;
  }
}

TEST(MD5Digest, FinalLeavesTheContextForANewInit) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char *>("abc"), 3);
  unsigned char first[16];
  MD5Final(first, &context);
  // A context that has been finished needs a new init before it takes another message.
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const unsigned char *>("abc"), 3);
  unsigned char second[16];
  MD5Final(second, &context);
  EXPECT_EQ(std::string(first, first + 16), std::string(second, second + 16));
}

} // namespace
