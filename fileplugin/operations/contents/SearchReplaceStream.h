// The substitute engine: every occurrence of a byte string replaced while the file streams
// through fixed buffers, over a buffered reader that can push bytes back to be read again.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>
#include <memory>

namespace varnel {

inline constexpr uint32_t kSubstituteBufferSize = 64000;
inline constexpr uint32_t kPushBackBufferSize = 2010;
// One push-back may hold at most this many bytes, so a search may be at most one byte longer.
inline constexpr uint32_t kLargestPushBack = 2000;
inline constexpr uint32_t kLongestSearch = kLargestPushBack + 1;

// The buffered reader's state: its input and push-back buffers and where it stands in them.
struct SearchReplaceStream {
  uint32_t outputFill = 0;
  std::unique_ptr<uint8_t[]> pushBack;
  uint32_t pushBackSize = 0;
  uint32_t pushBackCount = 0;
  uint32_t pushBackIndex = 0;
  uint32_t inputIndex = 0;
  uint32_t inputFill = 0;
  // Bytes most recently returned in a row from the input buffer since its last refill.
  uint32_t recentInputReads = 0;
};

// Makes the input and output buffers and a zeroed state with a push-back buffer of that size;
// -50 without a state pointer.
int32_t allocStreamBuffers(uint8_t **input, uint32_t inputSize, uint8_t **output,
                           uint32_t outputSize, uint32_t pushBackSize, SearchReplaceStream **state);
// Frees all three and clears the pointers.
void freeStreamBuffers(SearchReplaceStream **state, uint8_t **input, uint8_t **output);
// The next byte: pushed-back bytes first, then the input buffer, refilled from the source by
// reads of up to inputSize bytes. 0, -39 when no byte is left, -50 without a source, or the
// read's error.
int32_t readNextStreamByte(SearchReplaceStream *state, FileSpecRecord *source, uint8_t *input,
                           uint32_t inputSize, uint8_t *byte);
// The `count` bytes the reader returned last are returned again, in order, by the next reads;
// -92 when count exceeds the limit.
int32_t pushBackStreamBytes(SearchReplaceStream *state, const uint8_t *bytes, uint32_t count,
                            uint32_t limit);

// Copies the source to the destination (both open) with every occurrence of the search bytes
// replaced, leftmost and without overlaps; with ignoreCase the search bytes are lower case and
// A to Z of the file match them. The destination is cut where the copy ends. -50 for an empty
// search, -92 for a search longer than kLongestSearch, else 0 or the first read or write error.
int32_t substituteInStream(FileSpecRecord *source, FileSpecRecord *destination,
                           const uint8_t *search, uint32_t searchLength, const uint8_t *replacement,
                           uint32_t replacementLength, bool ignoreCase);

} // namespace varnel
