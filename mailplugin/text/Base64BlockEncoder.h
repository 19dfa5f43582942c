// Base64 encoding of data fed in blocks of any size, broken into lines of a fixed length.
#pragma once

#include <cstdint>

// Line-ending codes of the block encoder (its own, not a StringLineEndingType).
enum Base64LineEnding : int32_t {
  base64LineEndingCR = 0,
  base64LineEndingLF = 1,
  base64LineEndingCRLF = 2,
  // Any other value: no line endings at all.
};

// Where an encoding stands between two blocks.
struct Base64EncodeState {
  int32_t step = 0;              // bytes of the current three-byte group consumed: 0, 1 or 2
  uint8_t pendingBits = 0;       // bits of those bytes still to be written, shifted into place
  int32_t groupCount = 0;        // four-character groups written on the current line
  int32_t lineEndingCode = 0;    // a Base64LineEnding value
  int32_t charactersPerLine = 0; // the line length, a multiple of 4; below 4 means no breaks
};

// Prepares state for a new encoding; lineLength is rounded down to a multiple of 4.
void base64_init_encodestate(Base64EncodeState *state, int32_t lineEndingCode, int32_t lineLength);

// Encodes count bytes, continuing from state, and returns the number of characters written (no
// zero byte is added). output must hold 4 characters per 3 bytes, rounded up, plus one line
// ending per line completed.
uint32_t base64_encode_block(const unsigned char *bytes, uint32_t count, char *output,
                             Base64EncodeState *state);

// Writes the rest of the last group with its padding and the final line ending; returns the
// number of characters written (at most 6). A new encoding starts with base64_init_encodestate.
uint32_t base64_encode_blockend(char *output, Base64EncodeState *state);
