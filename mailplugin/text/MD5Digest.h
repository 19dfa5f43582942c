// The MD5 message digest of RFC 1321, fed in pieces of any size.
#pragma once

#include <cstdint>

// The state of one digest being computed.
struct MD5Context {
  uint32_t chainingWords[4]; // A, B, C and D
  uint32_t bitCount[2];      // bits processed so far, low word first
  unsigned char buffer[64];  // the bytes of the current, incomplete block
};

// Starts a new digest.
void MD5Init(MD5Context *context);

// Adds count bytes to the digest.
void MD5Update(MD5Context *context, const unsigned char *bytes, uint32_t count);

// Pads the message, processes the last block(s) and writes the 16-byte digest. The context is
// not cleared; a new digest starts with MD5Init.
void MD5Final(unsigned char digest[16], MD5Context *context);
