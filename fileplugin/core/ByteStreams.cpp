// The byte streams over the record's read and write services.
#include "fileplugin/core/ByteStreams.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace varnel {

namespace {

// One pass buffer per copy; two spare bytes as the readers of JPEG segments expect.
std::vector<uint8_t> copyBuffer() {
  return std::vector<uint8_t>(kStreamCopyBlockSize + 2);
}

// Copies up to `limit` bytes in passes of at most a block: the end of the source (-39) ends the
// copy with 0 once that pass is written; any other read error and any write error end it with
// their code.
int32_t copyInPasses(FileSpecRecord *source, FileSpecRecord *destination, uint64_t limit) {
  std::vector<uint8_t> buffer = copyBuffer();
  uint64_t remaining = limit;
  while (remaining > 0) {
    uint32_t got = 0;
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(remaining, kStreamCopyBlockSize));
    const int32_t readStatus = readSpecFile(source, wanted, buffer.data(), &got);
    if (readStatus != 0 && readStatus != kEndOfFileError)
      return readStatus;
    if (got == 0)
      return 0;
    uint32_t written = 0;
    if (int32_t status = writeSpecFile(destination, got, buffer.data(), &written); status != 0)
      return status;
    remaining -= got;
    if (readStatus == kEndOfFileError)
      return 0;
  }
  return 0;
}

} // namespace

int32_t readStreamByte(FileSpecRecord *stream, uint8_t *byte) {
  uint32_t got = 0;
  return readSpecFile(stream, 1, byte, &got);
}

int32_t readStreamBlock(FileSpecRecord *stream, void *buffer, uint32_t count, uint32_t *got) {
  return readSpecFile(stream, count, buffer, got);
}

int32_t readStreamByteStrict(FileSpecRecord *stream, uint8_t *byte) {
  return readStreamByte(stream, byte) == 0 ? 0 : kEndOfFileError;
}

int32_t readNextJpegMarker(FileSpecRecord *stream, uint8_t *code) {
  constexpr uint8_t markerPrefix = 0xFF;
  uint8_t byte = 0;
  do {
    if (readStreamByteStrict(stream, &byte) != 0)
      return kEndOfFileError;
  } while (byte != markerPrefix);
  do {
    if (readStreamByteStrict(stream, &byte) != 0)
      return kEndOfFileError;
  } while (byte == markerPrefix);
  *code = byte;
  return 0;
}

int32_t readStreamWordBE(FileSpecRecord *stream, uint16_t *word) {
  uint8_t high = 0, low = 0;
  if (readStreamByteStrict(stream, &high) != 0 || readStreamByteStrict(stream, &low) != 0) {
    *word = 0;
    return kEndOfFileError;
  }
  *word = static_cast<uint16_t>((high << 8) | low);
  return 0;
}

int32_t writeStreamByte(FileSpecRecord *stream, uint32_t value) {
  const auto byte = static_cast<uint8_t>(value & 0xFF);
  uint32_t written = 0;
  return writeSpecFile(stream, 1, &byte, &written);
}

int32_t writeStreamWordBE(FileSpecRecord *stream, uint16_t value) {
  if (int32_t status = writeStreamByte(stream, value >> 8); status != 0)
    return status;
  return writeStreamByte(stream, value);
}

int32_t writeStreamBytes(FileSpecRecord *stream, const void *data, uint32_t count) {
  uint32_t written = 0;
  return writeSpecFile(stream, count, data, &written);
}

int32_t skipStreamBytes(FileSpecRecord *stream, uint32_t count) {
  for (uint32_t skipped = 0; skipped < count; ++skipped) {
    uint8_t byte = 0;
    if (readStreamByte(stream, &byte) != 0)
      return kEndOfFileError;
  }
  return 0;
}

int32_t copyStreamBytes(FileSpecRecord *source, FileSpecRecord *destination, uint32_t count) {
  return copyInPasses(source, destination, count);
}

int32_t copyStreamToEnd(FileSpecRecord *source, FileSpecRecord *destination) {
  return copyInPasses(source, destination, std::numeric_limits<uint64_t>::max());
}

int32_t copyResourceForkTo(FileSpecRecord *source, FileSpecRecord *destination) {
  if (!source || !destination)
    return kParameterError;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&source->itemRef, kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr) ==
          noErr &&
      info.rsrcLogicalSize == 0)
    return 0;
  if (int32_t status = openSpecResourceFork(source, kReadPermission); status != 0)
    return status;
  int32_t status = createResourceFork(&destination->itemRef);
  if (status == errFSForkExists) {
    // An old fork left in place would keep its tail behind shorter new contents.
    status = deleteResourceFork(&destination->itemRef);
    if (status == 0) {
      const int32_t recreated = createResourceFork(&destination->itemRef);
      static_cast<void>(recreated); // opening the fork below reports what matters
    }
  }
  if (status != 0) {
    closeSpecFile(source);
    return status;
  }
  if (status = openSpecResourceFork(destination, kReadWritePermission); status != 0) {
    closeSpecFile(source);
    return status;
  }
  status = copyStreamToEnd(source, destination);
  // The fork's close is the disk's last word on what was written into it.
  const int32_t closed = closeSpecFile(destination);
  closeSpecFile(source);
  return status != 0 ? status : closed;
}

} // namespace varnel
