// The container export's file writer: an append at the end, or a replace that loses nothing when
// it fails.
#include "fileplugin/media/images/HostBinaryFile.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/media/images/FileReplacement.h"

#include <memory>

namespace varnel {

namespace {

int32_t appendBytes(FileSpecRecord *record, const void *bytes, uint32_t count) {
  int64_t size = 0;
  if (int32_t status = getSpecFileSize(record, &size); status != 0)
    return status;
  if (int32_t status = seekSpecFile(record, kSeekFromEnd, 0); status != 0)
    return status;
  uint32_t written = 0;
  return count == 0 ? 0 : writeSpecFile(record, count, bytes, &written);
}

int32_t replaceBytes(FileSpecRecord *record, const void *bytes, uint32_t count) {
  std::unique_ptr<char[]> path(cfStringToNewUtf8(getFileSpecPathString(record)));
  if (!path)
    return kPathNotUtf8Error;
  const int32_t status = replaceFileContents(path.get(), fileno(record->file), bytes, count);
  // The record names the file by its catalogue identity, which a replacement renews.
  if (status == 0)
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.get()), &record->itemRef, nullptr);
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
