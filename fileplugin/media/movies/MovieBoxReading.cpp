// Reading box headers and payloads through the walker's file record, bounded by their holders.
#include "fileplugin/media/movies/MovieBoxReading.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <algorithm>

namespace varnel::movies {

uint32_t bigEndian16(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t bigEndian32(const uint8_t *bytes) {
  return bigEndian16(bytes) << 16 | bigEndian16(bytes + 2);
}

uint64_t bigEndian64(const uint8_t *bytes) {
  return static_cast<uint64_t>(bigEndian32(bytes)) << 32 | bigEndian32(bytes + 4);
}

int32_t readBytes(MovieBoxParseContext &context, void *buffer, uint32_t count) {
  uint32_t got = 0;
  const int32_t status = readSpecFile(context.file, count, buffer, &got);
  context.position += got;
  context.bytesRead += got;
  if (got == count)
    return 0;
  return status != 0 ? status : kEndOfFileError;
}

int32_t seekTo(MovieBoxParseContext &context, int64_t position) {
  const int64_t target = std::clamp<int64_t>(position, 0, context.fileSize);
  if (target == context.position)
    return 0;
  const int32_t status = seekSpecFile(context.file, kSeekFromStart, target);
  if (status != 0)
    return status;
  context.position = target;
  return 0;
}

int32_t readBoxHeader(MovieBoxParseContext &context, int64_t holderEnd, bool topLevel,
                      BoxHeader &header) {
  header = BoxHeader{};
  header.start = context.position;
  uint8_t bytes[8];
  if (int32_t status = readBytes(context, bytes, 8); status != 0)
    return status;
  header.size = bigEndian32(bytes);
  header.type = bigEndian32(bytes + 4);
  if (header.size == 1) {
    header.sizeFieldWide = true;
    if (int32_t status = readBytes(context, bytes, 8); status != 0)
      return status;
    header.size = bigEndian64(bytes);
  } else if (header.size == 0) {
    header.sizeZero = true;
    header.size = kSizeToEnd;
  }
  header.payloadStart = context.position;
  // The declared end, computed without overflow; a size smaller than the header covers the header.
  // A top-level box keeps its declared end even past the end of the file (reading into it then
  // meets the end of the file); a size-0 top-level box ends with the file.
  const uint64_t headerLength = static_cast<uint64_t>(header.payloadStart - header.start);
  const int64_t limit = topLevel ? INT64_MAX : holderEnd;
  const uint64_t room = static_cast<uint64_t>(limit - header.start);
  if (header.sizeZero) {
    header.end = topLevel ? context.fileSize : holderEnd;
    header.cut = !topLevel;
  } else if (header.size > room) {
    header.end = limit;
    header.cut = !topLevel;
  } else {
    header.end = header.start + static_cast<int64_t>(std::max(header.size, headerLength));
  }
  if (header.end < header.payloadStart)
    header.end = header.payloadStart;
  return 0;
}

int32_t readRestOfBox(MovieBoxParseContext &context, const BoxHeader &header,
                      std::vector<uint8_t> &bytes) {
  bytes.clear();
  const int64_t left = header.end - context.position;
  if (left <= 0)
    return 0;
  if (header.end > context.fileSize || left > UINT32_MAX)
    return kEndOfFileError;
  bytes.resize(static_cast<std::size_t>(left));
  return readBytes(context, bytes.data(), static_cast<uint32_t>(left));
}

} // namespace varnel::movies
