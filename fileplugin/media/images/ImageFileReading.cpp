// Reading a whole file into a container value as one "JPEG" stream, for the image reader's second
// attempt from memory. A file of unknown size (a FIFO) is read until its end.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PluginState.h"

#include <cstdint>
#include <memory>
#include <new>

namespace varnel {
namespace {

// Opens the file behind a record, picks one of three ways to read it, and closes it again whatever
// the read returned. A positive size gives one read into a buffer of just that size. Any other
// size, an empty file's included, goes by the host's extension version: one large read below 55,
// pieces appended to an open stream from 55 on. End of file counts as success in all three.
constexpr uint32_t kOneReadBuffer = 209715200; // 200 MiB, hosts below extension version 55
constexpr uint32_t kPieceSize = 10485760;      // 10 MiB
constexpr int32_t kFirstPiecewiseExtensionVersion = 55;

const tbx::QuadChar &jpegType() {
  static const tbx::QuadCharUniquePtr type('J', 'P', 'E', 'G');
  return *type;
}

std::unique_ptr<uint8_t[]> allocate(std::size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

// Stores the count really read, so a file that ends before its reported size gives a shorter
// stream, not an error.
int32_t readKnownSize(FileSpecRecord *record, int64_t size, tbx::BinaryData &container) {
  // A container stream counts its bytes in 32 bits.
  if (size > static_cast<int64_t>(UINT32_MAX))
    return kOutOfMemoryError;
  const auto buffer = allocate(static_cast<std::size_t>(size));
  if (!buffer)
    return kOutOfMemoryError;
  uint32_t got = 0;
  const int32_t status = readSpecFile(record, static_cast<uint32_t>(size), buffer.get(), &got);
  if (status != 0 && status != kEndOfFileError)
    return status;
  return container.Add(jpegType(), got, buffer.get());
}

int32_t readInOneCall(FileSpecRecord *record, tbx::BinaryData &container) {
  const auto buffer = allocate(kOneReadBuffer);
  if (!buffer)
    return kOutOfMemoryError;
  uint32_t got = 0;
  const int32_t status = readSpecFile(record, kOneReadBuffer, buffer.get(), &got);
  // A full buffer cannot show whether more follows, so input of exactly 209715200 bytes is refused
  // too.
  if (got == kOneReadBuffer)
    return kBufferTooSmallError;
  if (status != 0 && status != kEndOfFileError)
    return status;
  if (got == 0 && status == 0)
    return kNothingReadError;
  return container.Add(jpegType(), got, buffer.get());
}

int32_t readInPieces(FileSpecRecord *record, tbx::BinaryData &container) {
  const auto buffer = allocate(kPieceSize);
  if (!buffer)
    return kOutOfMemoryError;
  uint64_t context = 0;
  int32_t status = container.AddBegin(jpegType(), context);
  if (status != 0)
    return status;
  for (;;) {
    uint32_t got = 0;
    status = readSpecFile(record, kPieceSize, buffer.get(), &got);
    // Bytes can arrive together with the end-of-file status, so they are appended before the
    // status ends the loop.
    if (got > 0 && (status == 0 || status == kEndOfFileError)) {
      const int32_t appended = container.AddAppend(context, got, buffer.get());
      if (appended != 0) {
        status = appended;
        break;
      }
    }
    if (status != 0)
      break;
    // Success without bytes would otherwise repeat forever.
    if (got == 0) {
      status = kNothingReadError;
      break;
    }
  }
  // Every way out of the loop passes here, so the stream begun above is finished even after a
  // failed read or append; that earlier error then outranks the one from finishing.
  const int32_t finished = container.AddFinish(context);
  if (status == kEndOfFileError)
    status = 0;
  return status != 0 ? status : finished;
}

} // namespace

int32_t readFileIntoContainerData(FileSpecRecord *record, tbx::BinaryData &container) {
  if (record == nullptr)
    return kParameterError;
  int32_t status = openSpecForRead(record, kReadPermission);
  if (status != 0)
    return status;
  int64_t size = 0;
  status = getSpecFileSize(record, &size);
  if (status == 0) {
    if (size > 0)
      status = readKnownSize(record, size, container);
    else if (hostExtensionVersion() < kFirstPiecewiseExtensionVersion)
      status = readInOneCall(record, container);
    else
      status = readInPieces(record, container);
  }
  closeSpecFile(record);
  return status;
}

} // namespace varnel
