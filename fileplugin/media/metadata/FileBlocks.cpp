// Block reads and byte searches over FileSpec records. The search streams the file through a
// fixed buffer and keeps the last pattern length - 1 bytes of each buffer, so that a match across
// two reads is found without reading any byte twice.
#include "fileplugin/media/metadata/FileBlocks.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace varnel {

namespace {

// Copies part of a file into a new buffer, or finds a byte pattern in a file. readFileBlock opens
// the file, leaves sizing, positioning and reading to readOpenFileBlock, and closes it again;
// without a known size, skipByReading takes the place of a seek. findBytesInFile needs a file that
// the caller has already opened and leaves it open, positioned where its last read ended.
constexpr uint32_t kSearchBufferSize = 64000;
constexpr uint32_t kSkipPieceSize = 102400;
constexpr int64_t kLargestBlock = 2147483647;

uint8_t lowered(uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

// Moves to the offset of a file without a known size by reading and dropping.
int32_t skipByReading(FileSpecRecord *record, int64_t offset) {
  std::vector<uint8_t> piece(static_cast<std::size_t>(std::min<int64_t>(offset, kSkipPieceSize)));
  while (offset > 0) {
    uint32_t got = 0;
    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(offset, kSkipPieceSize));
    const int32_t status = readSpecFile(record, want, piece.data(), &got);
    // A status that comes with some bytes is ignored, as the next read will show whether more can
    // be had. Stopping at zero bytes keeps the loop from running forever.
    if (got == 0)
      return status != 0 ? status : kNothingReadError;
    offset -= got;
  }
  return 0;
}

int32_t readOpenFileBlock(FileSpecRecord *record, int64_t offset, int64_t count, bool clamp,
                          std::unique_ptr<uint8_t[]> *buffer, uint32_t *length) {
  int64_t size = 0;
  if (int32_t status = getSpecFileSize(record, &size); status != 0)
    return status;
  if (size > 0 && size < offset) {
    if (!clamp)
      return kEndOfFileError;
    offset = 0;
  }
  // A size of 0 counts as unknown, so "everything" has no end to read up to and is refused.
  const bool everything = count == 0 || count == -1;
  if (everything && size <= 0)
    return kContainerWriteError;
  if (size > 0) {
    if (int32_t status = seekSpecFile(record, kSeekFromStart, offset); status != 0)
      return status;
  } else if (int32_t status = skipByReading(record, offset); status != 0) {
    return status;
  }
  int64_t amount = everything ? size - offset : count;
  if (size > 0)
    amount = std::min(amount, size - offset);
  // A negative count ends up as 0 and a large one is held to what a signed 32-bit length can
  // express. An amount of 0 still allocates one byte, so success always hands out a buffer.
  amount = std::clamp<int64_t>(amount, 0, kLargestBlock);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[std::max<int64_t>(amount, 1)]);
  if (!bytes)
    return kOutOfMemoryError;
  uint32_t got = 0;
  const int32_t status = readSpecFile(record, static_cast<uint32_t>(amount), bytes.get(), &got);
  // Reaching the end of the file is a success here; the caller learns from the length how many
  // bytes came.
  if (status != 0 && status != kEndOfFileError)
    return status;
  *buffer = std::move(bytes);
  *length = got;
  return 0;
}

} // namespace

int32_t readFileBlock(FileSpecRecord *record, int64_t offset, int64_t count, bool clamp,
                      std::unique_ptr<uint8_t[]> *buffer, uint32_t *length) {
  buffer->reset();
  *length = 0;
  if (record == nullptr || offset < 0)
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return status;
  const int32_t status = readOpenFileBlock(record, offset, count, clamp, buffer, length);
  // Closed before the status is looked at, so a failed read does not leave the file open.
  closeSpecFile(record);
  if (status != 0) {
    buffer->reset();
    *length = 0;
  }
  return status;
}

int32_t findBytesInFile(FileSpecRecord *record, const uint8_t *pattern, uint32_t patternLength,
                        bool ignoreCase, int64_t *position, bool *found) {
  if (found != nullptr)
    *found = false;
  if (record == nullptr || pattern == nullptr || patternLength == 0 || *position < 0)
    return kParameterError;
  if (int32_t status = seekSpecFile(record, kSeekFromStart, *position); status != 0)
    return status;
  std::vector<uint8_t> window;
  window.reserve(kSearchBufferSize + patternLength);
  std::vector<uint8_t> piece(kSearchBufferSize);
  int64_t windowStart = *position;
  for (;;) {
    uint32_t got = 0;
    const int32_t status = readSpecFile(record, kSearchBufferSize, piece.data(), &got);
    if (status != 0 && status != kEndOfFileError)
      return status;
    if (got == 0)
      return 0;
    // Only the file's bytes are lowered, so with ignoreCase a pattern that contains capital
    // letters cannot match.
    for (uint32_t index = 0; index < got; ++index)
      window.push_back(ignoreCase ? lowered(piece[index]) : piece[index]);
    const auto match = std::search(window.begin(), window.end(), pattern, pattern + patternLength);
    if (match != window.end()) {
      *position = windowStart + (match - window.begin());
      if (found != nullptr)
        *found = true;
      return 0;
    }
    // A match needs the full pattern, so its last length - 1 bytes are all that can begin one
    // across the border. For 4 pattern bytes and a first window of 64000, 3 are kept and the
    // window start moves on by 63997, which keeps later match offsets exact.
    const std::size_t keep = std::min<std::size_t>(window.size(), patternLength - 1);
    windowStart += static_cast<int64_t>(window.size() - keep);
    window.erase(window.begin(), window.end() - static_cast<std::ptrdiff_t>(keep));
    if (status == kEndOfFileError)
      return 0;
  }
}

} // namespace varnel
