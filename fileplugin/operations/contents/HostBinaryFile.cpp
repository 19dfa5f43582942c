// The container export's file writer: an append at the end, or a replace that loses nothing when
// it fails.
#include "fileplugin/operations/contents/HostBinaryFile.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/contents/FileReplacement.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace varnel {

namespace {

// An append that fails is cut back to the file's former size.
int32_t appendBytes(FileSpecRecord *record, const void *bytes, uint32_t count) {
  int64_t size = 0;
  if (int32_t status = getSpecFileSize(record, &size); status != 0)
    return status;
  if (int32_t status = seekSpecFile(record, kSeekFromEnd, 0); status != 0)
    return status;
  if (count == 0)
    return 0;
  uint32_t written = 0;
  int32_t status = writeSpecFile(record, count, bytes, &written);
  if (status == 0 && record->file != nullptr && std::fflush(record->file) != 0) {
    status = errnoToOSErr();
    if (status == 0)
      status = kIOError;
  }
  if (status != 0 && record->file != nullptr) {
    // Bytes still buffered would be written by the close, after the cut.
    __fpurge(record->file);
    if (ftruncate(fileno(record->file), static_cast<off_t>(size)) != 0 && status == 0)
      status = errnoToOSErr();
  }
  return status;
}

int32_t replaceBytes(FileSpecRecord *record, const void *bytes, uint32_t count) {
  const std::string path = posixPathOf(record);
  if (path.empty())
    return kPathNotUtf8Error;
  const int32_t status = replaceFileContents(path.c_str(), fileno(record->file), bytes, count);
  // The record names the file by its catalogue identity, which a replacement renews.
  if (status == 0)
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &record->itemRef, nullptr);
  return status;
}

} // namespace

int32_t writeHostBinaryToFile(FileSpecRecord *record, const void *bytes, uint32_t count,
                              bool append) {
  if (!record || (!bytes && count > 0))
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadWritePermission); status != 0)
    return status;
  const int32_t status =
      append ? appendBytes(record, bytes, count) : replaceBytes(record, bytes, count);
  const int32_t closeStatus = closeSpecFile(record);
  return status != 0 ? status : closeStatus;
}

} // namespace varnel
