// The buffered reader with push-back and the byte-level search and replace over it.
#include "fileplugin/operations/contents/SearchReplaceStream.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// Replaces a byte string while the file streams through fixed buffers, so the file is never held
// whole in memory. substituteInStream takes single bytes from readNextStreamByte and gathers what
// it keeps in an OutputBuffer. When a match fails partway, it gives all but the first byte back
// through pushBackStreamBytes, to be tried as the start of another match. Reader and push-back
// share the indexes in SearchReplaceStream, so source bytes must be taken through the reader alone
// once it has begun. allocStreamBuffers has to come before either of them.
constexpr uint32_t kCandidateBufferSize = 2016;

// Folds ASCII letters only: 'K' (0x4B) becomes 'k' (0x6B), while bytes from 0x80 up pass
// unchanged, so É and é in UTF-8 stay different.
uint8_t folded(uint8_t byte, bool ignoreCase) {
  return ignoreCase && byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

// The output buffer: pieces are gathered and written to the destination when full; a piece
// that does not fit is written directly after what was gathered.
class OutputBuffer {
public:
  // The fill level lives in the stream state, which must outlive this object.
  OutputBuffer(FileSpecRecord *destination, uint8_t *buffer, uint32_t size, uint32_t &fill)
      : destination_(destination), buffer_(buffer), capacity_(size - 1), fill_(fill) {}
  int32_t put(const uint8_t *bytes, uint32_t count) {
    if (fill_ + count <= capacity_) {
      std::memcpy(buffer_ + fill_, bytes, count);
      fill_ += count;
      return 0;
    }
    // What was gathered goes out first, or the direct write would overtake it in the file.
    if (int32_t status = flush(); status != 0)
      return status;
    uint32_t written = 0;
    return writeSpecFile(destination_, count, bytes, &written);
  }
  int32_t flush() {
    if (fill_ == 0)
      return 0;
    uint32_t written = 0;
    const int32_t status = writeSpecFile(destination_, fill_, buffer_, &written);
    // Emptied even after a failed write, so that the closing flush in substituteInStream does not
    // write these bytes again.
    fill_ = 0;
    return status;
  }

private:
  FileSpecRecord *destination_;
  uint8_t *buffer_;
  uint32_t capacity_;
  uint32_t &fill_;
};

// Frees the engine's buffers on every way out.
struct StreamBuffers {
  SearchReplaceStream *state = nullptr;
  uint8_t *input = nullptr;
  uint8_t *output = nullptr;
  ~StreamBuffers() { freeStreamBuffers(&state, &input, &output); }
};

} // namespace

int32_t allocStreamBuffers(uint8_t **input, uint32_t inputSize, uint8_t **output,
                           uint32_t outputSize, uint32_t pushBackSize,
                           SearchReplaceStream **state) {
  if (state == nullptr)
    return kParameterError;
  // Owned here until both other buffers exist, so an allocation that throws does not leak the
  // state.
  auto made = std::make_unique<SearchReplaceStream>();
  made->pushBack = std::make_unique<uint8_t[]>(pushBackSize);
  made->pushBackSize = pushBackSize;
  *input = new uint8_t[inputSize];
  *output = new uint8_t[outputSize];
  *state = made.release();
  return 0;
}

void freeStreamBuffers(SearchReplaceStream **state, uint8_t **input, uint8_t **output) {
  delete *state;
  *state = nullptr;
  delete[] * input;
  *input = nullptr;
  delete[] * output;
  *output = nullptr;
}

int32_t readNextStreamByte(SearchReplaceStream *state, FileSpecRecord *source, uint8_t *input,
                           uint32_t inputSize, uint8_t *byte) {
  if (source == nullptr)
    return kParameterError;
  if (state->pushBackIndex < state->pushBackCount) {
    *byte = state->pushBack[state->pushBackIndex++];
    // Both indexes at 0 mark the push-back buffer as empty, which pushBackStreamBytes tests.
    if (state->pushBackIndex == state->pushBackCount)
      state->pushBackIndex = state->pushBackCount = 0;
    // The latest bytes did not come from the input buffer, so its index may not be moved back over
    // them.
    state->recentInputReads = 0;
    return 0;
  }
  if (state->inputIndex >= state->inputFill) {
    uint32_t got = 0;
    const int32_t status = readSpecFile(source, inputSize, input, &got);
    // A read that meets the end may still bring bytes: these are served first, and the next
    // refill, bringing none, reports the end.
    if (status != 0 && status != kEndOfFileError)
      return status;
    state->inputFill = got;
    state->inputIndex = 0;
    state->recentInputReads = 0;
    if (got == 0)
      return kEndOfFileError;
  }
  *byte = input[state->inputIndex++];
  ++state->recentInputReads;
  return 0;
}

int32_t pushBackStreamBytes(SearchReplaceStream *state, const uint8_t *bytes, uint32_t count,
                            uint32_t limit) {
  if (count > limit || count > state->pushBackSize)
    return kBadSegmentLengthError;
  if (count == 0)
    return 0;
  // Where the bytes still stand in the buffer they came from, moving its index back is enough.
  if (state->pushBackIndex < state->pushBackCount && state->pushBackIndex >= count) {
    state->pushBackIndex -= count;
  } else if (state->pushBackCount == 0 && state->recentInputReads >= count) {
    state->inputIndex -= count;
    state->recentInputReads -= count;
  } else {
    // The bytes came partly from elsewhere, for example 3 from before a refill and 2 after it, so
    // all 5 are copied.
    std::memcpy(state->pushBack.get(), bytes, count);
    state->pushBackCount = count;
    state->pushBackIndex = 0;
  }
  return 0;
}

int32_t substituteInStream(FileSpecRecord *source, FileSpecRecord *destination,
                           const uint8_t *search, uint32_t searchLength, const uint8_t *replacement,
                           uint32_t replacementLength, bool ignoreCase) {
  if (searchLength == 0)
    return kParameterError;
  if (searchLength > kLongestSearch)
    return kBadSegmentLengthError;
  StreamBuffers buffers;
  allocStreamBuffers(&buffers.input, kSubstituteBufferSize, &buffers.output, kSubstituteBufferSize,
                     kPushBackBufferSize, &buffers.state);
  SearchReplaceStream &state = *buffers.state;
  OutputBuffer output(destination, buffers.output, kSubstituteBufferSize, state.outputFill);
  // Holds the longest search allowed, 2001 bytes.
  uint8_t candidate[kCandidateBufferSize];
  auto next = [&](uint8_t *byte) {
    return readNextStreamByte(&state, source, buffers.input, kSubstituteBufferSize, byte);
  };
  int32_t status = 0;
  for (;;) {
    uint8_t byte = 0;
    if (status = next(&byte); status != 0)
      break;
    if (folded(byte, ignoreCase) != search[0]) {
      if (status = output.put(&byte, 1); status != 0)
        break;
      continue;
    }
    // Kept as read, not folded, so text that turns out not to match keeps its case.
    candidate[0] = byte;
    uint32_t length = 1;
    bool matched = true;
    while (length < searchLength) {
      if (status = next(&candidate[length]); status != 0)
        break;
      if (folded(candidate[length], ignoreCase) != search[length]) {
        matched = false;
        // The byte that differed counts too, since it was read and must be given back.
        ++length;
        break;
      }
      ++length;
    }
    // Fewer bytes remain than the search has, so no later start could match either.
    if (status == kEndOfFileError) {
      // The file ends inside a partial match: its bytes stay as they are.
      status = output.put(candidate, length);
      if (status == 0)
        status = kEndOfFileError;
      break;
    }
    if (status != 0)
      break;
    if (matched) {
      // The replacement is not searched again; an empty one simply drops the match.
      if (status = output.put(replacement, replacementLength); status != 0)
        break;
      continue;
    }
    // Only the first byte is settled. Searching "aab" in "aaab", the candidate "aaa" fails, one
    // "a" is written, "aa" goes back, and the next try matches.
    if (status = output.put(candidate, 1); status != 0)
      break;
    if (status = pushBackStreamBytes(&state, candidate + 1, length - 1, kLargestPushBack);
        status != 0)
      break;
  }
  // Runs after a read error too, but the earlier error is the one returned.
  const int32_t flushed = output.flush();
  if (status == kEndOfFileError)
    status = 0;
  if (status == 0)
    status = flushed;
  if (status == 0)
    status = truncateSpecFileAtPosition(destination);
  return status;
}

} // namespace varnel
