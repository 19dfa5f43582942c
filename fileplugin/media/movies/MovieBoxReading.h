// Inside the movie box walker: reading the file box by box. Every box is bounded by the box that
// holds it, so that no read of the walk leaves the box it is in, and no allocation follows a size
// the file cannot hold.
#pragma once

#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include <cstdint>
#include <vector>

namespace varnel::movies {

// The size a size-0 box is taken to have: to the end of the file.
inline constexpr uint64_t kSizeToEnd = 9223372036854775807ULL;
// Boxes nested deeper are passed over like boxes that are no containers.
inline constexpr int kDeepestContainerLevel = 64;

struct BoxHeader {
  uint32_t type = 0;
  uint64_t size = 0; // as declared (kSizeToEnd for a size-0 box)
  bool sizeZero = false;
  bool sizeFieldWide = false; // the 64-bit size field was used
  int64_t start = 0;
  int64_t payloadStart = 0;
  // Where the box ends inside the box that holds it; `cut` when its declared size reached past
  // that (or it was a size-0 box below the top level): the holder's walk then ends with it.
  int64_t end = 0;
  bool cut = false;
  uint64_t payload() const { return static_cast<uint64_t>(end - payloadStart); }
};

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

uint32_t bigEndian16(const uint8_t *bytes);
uint32_t bigEndian32(const uint8_t *bytes);
uint64_t bigEndian64(const uint8_t *bytes);

// Reads exactly `count` bytes: -39 at the end of the file, or the read's error.
int32_t readBytes(MovieBoxParseContext &context, void *buffer, uint32_t count);
// Moves to an absolute position, never past the end of the file.
int32_t seekTo(MovieBoxParseContext &context, int64_t position);
// Reads the header at the current position of a box inside a holder ending at `holderEnd`
// (ignored at the top level).
int32_t readBoxHeader(MovieBoxParseContext &context, int64_t holderEnd, bool topLevel,
                      BoxHeader &header);
// Reads from the current position to the box's end: -39 when the file does not hold it all
// (nothing is allocated then).
int32_t readRestOfBox(MovieBoxParseContext &context, const BoxHeader &header,
                      std::vector<uint8_t> &bytes);

} // namespace varnel::movies
