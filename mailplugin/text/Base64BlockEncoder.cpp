// Base64 encoding of data fed in blocks, broken into lines.
#include "mailplugin/text/Base64BlockEncoder.h"

#include "mailplugin/text/Base64Alphabet.h"

#include <algorithm>

namespace {
// Encodes a stream of blocks to base64, keeping the unfinished three-byte group and the position
// on the line in the caller's state. The order is base64_init_encodestate, then
// base64_encode_block for each block, then base64_encode_blockend once for the padding. Within a
// block, whole groups are written in runs of up to one line, and bytes that start or complete a
// split group go through a three-step path.
char *writeLineEnding(char *output, int32_t lineEndingCode) {
  switch (lineEndingCode) {
  case base64LineEndingCR:
    *output++ = '\r';
    break;
  case base64LineEndingLF:
    *output++ = '\n';
    break;
  case base64LineEndingCRLF:
    *output++ = '\r';
    *output++ = '\n';
    break;
  default:
    break;
  }
  return output;
}
} // namespace

void base64_init_encodestate(Base64EncodeState *state, int32_t lineEndingCode, int32_t lineLength) {
  state->step = 0;
  state->pendingBits = 0;
  state->groupCount = 0;
  state->lineEndingCode = lineEndingCode;
  // Whole groups only, so a break never splits one: 78 becomes 76, and 3 becomes 0, which turns
  // breaks off.
  state->charactersPerLine = lineLength / 4 * 4;
}

uint32_t base64_encode_block(const unsigned char *bytes, uint32_t count, char *output,
                             Base64EncodeState *state) {
  // A state with an impossible step writes nothing and is left unchanged.
  if (state->step < 0 || state->step > 2)
    return 0;
  const int32_t groupsPerLine = state->charactersPerLine / 4;
  int32_t step = state->step;
  unsigned pending = state->pendingBits;
  char *written = output;
  uint32_t position = 0;
  auto endGroup = [&] {
    if (groupsPerLine > 0 && ++state->groupCount == groupsPerLine) {
      written = writeLineEnding(written, state->lineEndingCode);
      state->groupCount = 0;
    }
  };
  while (position < count) {
    if (step == 0 && count - position >= 3) {
      // Whole groups, the bulk of every block: the rest of the current line in one tight run.
      uint32_t groups = (count - position) / 3;
      // Stops the run at the end of the line: with 19 groups per line and 17 written, at most 2
      // follow before the break.
      if (groupsPerLine > 0 && state->groupCount < groupsPerLine)
        groups =
            std::min<uint32_t>(groups, static_cast<uint32_t>(groupsPerLine - state->groupCount));
      const unsigned char *group = bytes + position;
      for (uint32_t index = 0; index < groups; ++index, group += 3, written += 4)
        base64WriteGroup(written, group[0], group[1], group[2]);
      position += 3 * groups;
      if (groupsPerLine > 0) {
        // Counts all but the last group, which endGroup adds, so that a line filled exactly gets
        // its break there.
        state->groupCount += static_cast<int32_t>(groups) - 1;
        endGroup();
      }
      continue;
    }
    const unsigned byte = bytes[position++];
    if (step == 0) {
      *written++ = base64Alphabet[byte >> 2];
      // Keeps the low two bits as the top of the next index: 0x4D leaves 16, and a following 0x61
      // adds 6, giving 22, 'W'. The bits survive the end of the block in pendingBits.
      pending = (byte & 3) << 4;
      step = 1;
    } else if (step == 1) {
      *written++ = base64Alphabet[pending | (byte >> 4)];
      pending = (byte & 15) << 2;
      step = 2;
    } else {
      *written++ = base64Alphabet[pending | (byte >> 6)];
      *written++ = base64Alphabet[byte & 63];
      pending = 0;
      step = 0;
      endGroup();
    }
  }
  state->step = step;
  state->pendingBits = static_cast<uint8_t>(pending);
  return static_cast<uint32_t>(written - output);
}

uint32_t base64_encode_blockend(char *output, Base64EncodeState *state) {
  char *written = output;
  // pendingBits is already a complete index with zeros in its low bits. After a lone "M" the block
  // call has written 'T', and 16 adds "Q==" here.
  if (state->step == 1) {
    *written++ = base64Alphabet[state->pendingBits];
    *written++ = '=';
    *written++ = '=';
  } else if (state->step == 2) {
    *written++ = base64Alphabet[state->pendingBits];
    *written++ = '=';
  }
  written = writeLineEnding(written, state->lineEndingCode);
  return static_cast<uint32_t>(written - output);
}
