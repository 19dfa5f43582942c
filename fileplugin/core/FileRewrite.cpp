// The in-place rewrite of a file through the system's file replacement.
#include "fileplugin/core/FileRewrite.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/Dates.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/LogFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace varnel {

namespace {

const uint32_t kTrashCode = makeFourCharCode('t', 'r', 's', 'h');

// A record of the replacement's staged file, which reaches it through the held staging folder
// whatever another user does to the names around it, with the creator and type in its Finder
// information (where the file system keeps it).
int32_t recordOfStaged(TBXFileReplacement &replacement, uint32_t creator, uint32_t type,
                       FileSpecOwner &staged) {
  FSRef stagedRef{};
  int32_t status = FSPathMakeRef(
      reinterpret_cast<const UInt8 *>(replacement.heldStagedPath().c_str()), &stagedRef, nullptr);
  if (status == 0)
    status = newFileSpecFromRef(&stagedRef, &staged.record);
  if (status != 0) {
    replacement.abandon();
    return status;
  }
  resolveSpecPath(staged.record);
  FSCatalogInfo info{};
  const FileInfo finder{type, creator, 0, {0, 0}, 0};
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  callFSSetCatalogInfo(&stagedRef, kFSCatInfoFinderInfo, &info);
  return 0;
}

// Begins the replacement of the path and hands out a record of its staged file.
int32_t stageRecord(TBXFileReplacement &replacement, const std::string &path,
                    const TBXReplacementOptions &options, uint32_t creator, uint32_t type,
                    FileSpecOwner &staged) {
  std::string error;
  if (int failure = replacement.begin(path, error, options)) {
    // Without /proc nothing can be staged safely: the log says why every rewrite fails.
    if (failure == ENOSYS)
      writeSyslog(error.c_str());
    return replacementStatus(failure);
  }
  return recordOfStaged(replacement, creator, type, staged);
}

// Closes the staged record and, after a successful run, commits the replacement; the staged file
// is gone either way. The status, the error of closing (a network or FUSE disk reports there a
// write it could not keep: the staged file is then not what was written, and is not committed),
// or the error of committing.
int32_t finishStaged(TBXFileReplacement &replacement, FileSpecOwner &staged, int32_t status) {
  const int32_t closed = closeSpecFile(staged.record);
  if (status == 0)
    status = closed;
  disposeFileSpec(&staged.record);
  std::string error;
  if (status == 0)
    status = commitStatus(replacement, replacement.commit(error), error);
  replacement.abandon();
  return status;
}

} // namespace

void getFileTypeCreator(const FileSpecRecord *record, uint32_t *creator, uint32_t *type) {
  uint8_t info[16] = {};
  if (record == nullptr || getSpecTypeCreator(record, info) != 0) {
    *creator = makeFourCharCode('t', 't', 'x', 't');
    *type = makeFourCharCode('T', 'E', 'X', 'T');
    return;
  }
  FileInfo finder{};
  std::memcpy(&finder, info, sizeof finder);
  *type = finder.fileType;
  *creator = finder.fileCreator;
}

bool writesInPlace(const tbx::Text &sourcePath, const tbx::Text &destinationPath) {
  const uint32_t size = sourcePath.GetSize();
  if (destinationPath.GetSize() == 0)
    return true;
  if (size != destinationPath.GetSize())
    return false;
  std::unique_ptr<uint16_t[]> source(new uint16_t[size + 1]), destination(new uint16_t[size + 1]);
  if (size > 0) {
    sourcePath.GetUnicode(source.get(), 0, size);
    destinationPath.GetUnicode(destination.get(), 0, size);
  }
  return std::equal(source.get(), source.get() + size, destination.get());
}

TBXReplacementOptions rewriteOptions(const char *extension, bool timed) {
  TBXReplacementOptions options;
  options.stagedPrefix = kStagedFilePrefix;
  options.keptPrefix = kKeptFilePrefix;
  if (timed) {
    uint32_t seconds = 0;
    currentMacSeconds(&seconds);
    options.stagedName = std::to_string(seconds);
  }
  if (extension != nullptr && *extension != '\0')
    options.stagedExtension = std::string(".") + extension;
  return options;
}

int32_t replacementStatus(int failure) {
  if (failure == 0)
    return 0;
  errno = failure;
  const int32_t status = errnoToOSErr();
  return status != 0 ? status : kIOError;
}

int32_t commitStatus(const TBXFileReplacement &replacement, int failure, const std::string &error) {
  if (failure != 0 && replacement.changedBeforeFailing()) {
    writeSyslog(error.c_str());
    return kFileChangedCopyFailedError;
  }
  return replacementStatus(failure);
}

std::string rewrittenPath(FileSpecRecord *record) {
  resolveSpecPathOfFile(record);
  const std::string path = posixPathOf(record);
  std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
  return target ? std::string(target.get()) : path;
}

InPlaceRewrite::~InPlaceRewrite() {
  if (!finished_)
    finish(kIOError);
}

int32_t InPlaceRewrite::prepare(const char *extension) {
  const std::string path = rewrittenPath(file_);
  if (path.empty())
    return kPathNotUtf8Error;
  if (int32_t status = stageRecord(replacement_, path, rewriteOptions(extension), kTrashCode,
                                   kTrashCode, staged_);
      status != 0)
    return status;
  finished_ = false;
  return 0;
}

int32_t InPlaceRewrite::finish(int32_t status) {
  if (finished_)
    return status;
  finished_ = true;
  closeSpecFile(file_);
  status = finishStaged(replacement_, staged_, status);
  // The file's reference is renewed: after a rename its path names another item.
  const std::string path = posixPathOf(file_);
  if (!path.empty())
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &file_->itemRef, nullptr);
  return status;
}

int32_t InPlaceRewrite::restageForRoom(int32_t status) {
  if (finished_ || (status != dskFulErr && status != errFSQuotaExceeded))
    return status;
  closeSpecFile(staged_.record);
  disposeFileSpec(&staged_.record);
  std::string error;
  if (replacement_.restageForRoom(status == dskFulErr ? ENOSPC : EDQUOT, error) != 0) {
    writeSyslog(error.c_str());
    return status;
  }
  return recordOfStaged(replacement_, kTrashCode, kTrashCode, staged_);
}

NewFileRewrite::~NewFileRewrite() {
  if (!finished_)
    finish(kIOError);
}

int32_t NewFileRewrite::prepare(const std::string &path, uint32_t creator, uint32_t type,
                                const char *extension) {
  TBXReplacementOptions options = rewriteOptions(extension);
  options.newFileOnly = true;
  if (int32_t status = stageRecord(replacement_, path, options, creator, type, staged_);
      status != 0)
    return status;
  finished_ = false;
  return 0;
}

int32_t NewFileRewrite::finish(int32_t status) {
  if (finished_)
    return status;
  finished_ = true;
  return finishStaged(replacement_, staged_, status);
}

} // namespace varnel
