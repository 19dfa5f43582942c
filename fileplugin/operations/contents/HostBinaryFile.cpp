// The container export's file writer: an append at the end, or a replace through the system's
// file replacement that loses nothing when it fails.
#include "fileplugin/operations/contents/HostBinaryFile.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileRewrite.h"
#include "fileplugin/core/SystemServices.h"

#include <CoreFoundation/CFFileAppend.h>
#include <CoreServices/WholeFileWriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>

namespace varnel {

namespace {

// The failure errno names, never 0.
int32_t systemFailure() {
  const int32_t status = errnoToOSErr();
  return status != 0 ? status : kIOError;
}

// Every piece lands where the file ends as the disk has it then (the file was opened with
// O_APPEND, openSpecForAppending), as a shell's `>>` writes, so that lines another program appends
// meanwhile stand between the pieces and are never written over, on a share too. An append that
// fails takes back what it wrote: the file is cut back to where the append began, while
// everything from there to its end reads back as the append's own; else it is left as it is
// (-4301).
int32_t appendBytes(FileSpecRecord *record, const BytePieceSource &source) {
  if (record->file == nullptr)
    return kParameterError;
  const int descriptor = fileno(record->file);
  CFFileAppendRun run;
  auto takeBack = [descriptor, &run](int32_t status) {
    return CFFileTakeBackAppend(descriptor, run) == kCFFileAppendTakenBack ? status
                                                                           : kAppendLeftInFileError;
  };
  int32_t status = 0;
  try {
    status = source([descriptor, &run](const void *bytes, std::size_t count) -> int32_t {
      if (count == 0)
        return 0;
      if (count > UINT32_MAX)
        return kOutOfMemoryError;
      return appendDescriptorBytes(descriptor, bytes, static_cast<uint32_t>(count), &run);
    });
  } catch (...) {
    // A source that fails by an exception (the host's conversion) leaves no partial append.
    takeBack(0);
    throw;
  }
  // Network and FUSE disks report a failed write only when a descriptor of the file is closed:
  // closing a copy learns of it while the file stays open to be cut back.
  if (status == 0) {
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || close(copy) != 0)
      status = systemFailure();
  }
  return status != 0 ? takeBack(status) : 0;
}

// Pieces written at the end of what the staged file holds. The kernel is asked to start writing
// each few mebibytes to the disk as they come, so that the sync before the replacement waits for
// little more than the last of them.
class StagedWriter {
public:
  explicit StagedWriter(int descriptor) : descriptor_(descriptor) {}
  int32_t write(const void *bytes, std::size_t count) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    for (std::size_t done = 0; done < count;) {
      const auto piece = static_cast<uint32_t>(std::min<std::size_t>(count - done, UINT32_MAX));
      if (int32_t error = writeDescriptorBytes(descriptor_, data + done, piece, offset_);
          error != 0)
        return error;
      done += piece;
      offset_ += piece;
    }
    if (offset_ - flushed_ >= kWritebackBytes) {
      sync_file_range(descriptor_, flushed_, offset_ - flushed_, SYNC_FILE_RANGE_WRITE);
      flushed_ = offset_;
    }
    return 0;
  }

private:
  static constexpr off_t kWritebackBytes = 8 << 20;
  int descriptor_;
  off_t offset_ = 0;
  off_t flushed_ = 0;
};

int32_t replaceBytes(FileSpecRecord *record, const BytePieceSource &source) {
  const std::string path = rewrittenPath(record);
  if (path.empty())
    return kPathNotUtf8Error;
  const int32_t status = replaceFileWithBytePieces(path, source, false);
  // The record names the file by its catalogue identity, which a replacement renews.
  if (status == 0)
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &record->itemRef, nullptr);
  return status;
}

} // namespace

int32_t writeBytePiecesToFile(FileSpecRecord *record, const BytePieceSource &source, bool append) {
  if (!record)
    return kParameterError;
  if (int32_t status =
          append ? openSpecForAppending(record) : openSpecForRead(record, kReadWritePermission);
      status != 0)
    return status;
  int32_t status = 0;
  try {
    status = append ? appendBytes(record, source) : replaceBytes(record, source);
  } catch (...) {
    closeSpecFile(record);
    throw;
  }
  const int32_t closeStatus = closeSpecFile(record);
  return status != 0 ? status : closeStatus;
}

int32_t replaceFileWithBytePieces(const std::string &path, const BytePieceSource &source,
                                  bool newFileOnly) {
  TBXReplacementOptions options = rewriteOptions(nullptr, false);
  options.newFileOnly = newFileOnly;
  TBXFileReplacement replacement;
  std::string error;
  if (int failure = replacement.begin(path, error, options))
    return replacementStatus(failure);
  // A staged file that runs out of room in a small temporary folder is written again beside the
  // file (writeStaged): the source gives its pieces once more.
  int32_t status = 0;
  const int failure = replacement.writeStaged(
      [&](int descriptor) {
        StagedWriter writer(descriptor);
        status = source(
            [&writer](const void *bytes, std::size_t count) { return writer.write(bytes, count); });
        return status == dskFulErr            ? ENOSPC
               : status == errFSQuotaExceeded ? EDQUOT
               : status != 0                  ? EIO
                                              : 0;
      },
      error);
  if (failure != 0)
    return status != 0 ? status : replacementStatus(failure);
  return commitStatus(replacement, replacement.commit(error), error);
}

int32_t writeHostBinaryToFile(FileSpecRecord *record, const void *bytes, uint32_t count,
                              bool append) {
  if (!bytes && count > 0)
    return kParameterError;
  return writeBytePiecesToFile(
      record, [&](const BytePieceWriter &write) { return write(bytes, count); }, append);
}

} // namespace varnel
