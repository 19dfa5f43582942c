// Tables of the Mac OS single-byte encodings that the host converts itself: entry i is the code
// point of byte 0x80 + i (bytes below 0x80 are ASCII). Mac OS Roman is the Core Foundation
// stand-in's table, which both convert with.
#pragma once

namespace tbx_sdk {

// A byte that stands for a sequence of characters.
struct MacByteSequence {
  unsigned char byte;
  const char16_t *units; // zero-terminated
};

extern const char16_t macCyrillicTable[128];
extern const char16_t macTurkishTable[128];
extern const char16_t macGreekTable[128];
extern const char16_t macArabicTable[128];
extern const char16_t macHebrewTable[128];
extern const MacByteSequence macHebrewSequences[3];

} // namespace tbx_sdk
