// The in-place rewrite through a temporary file, and the temporary file itself.
#include "fileplugin/core/FileRewrite.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/ByteStreams.h"
#include "fileplugin/core/Dates.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/SystemServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace varnel {

namespace {

const uint32_t kTrashCode = makeFourCharCode('t', 'r', 's', 'h');
constexpr char kKeptPrefix[] = "_VARNELKEEP";

// The new file that an exchange puts in the file's place is ours: it can take the file's owner
// and group only when we may give them (as root, or as the owner of a file of one of our groups),
// and it can take the file's place only in a folder we may change. A file of a sticky folder that
// is not ours cannot be moved by us at all.
bool exchangeKeepsTheFile(const std::string &path, const struct stat &status) {
  const uid_t user = geteuid();
  if (user != 0 && (status.st_uid != user || group_member(status.st_gid) == 0))
    return false;
  return faccessat(AT_FDCWD, folderOfPosixPath(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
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

int32_t makeTempFileSpec(const FileSpecRecord *source, const char *extension, uint32_t options,
                         TemporaryFile *temporary) {
  temporary->release();
  if (source == nullptr)
    return kParameterError;
  uint32_t seconds = 0;
  currentMacSeconds(&seconds);
  std::string name = kStagedFilePrefix + std::to_string(seconds);
  if (extension != nullptr && *extension != '\0')
    name += std::string(".") + extension;
  if (int32_t status = temporary->folder_.open(posixPathOf(source)); status != 0)
    return status;
  const std::string &folder = temporary->folder_.path();
  FSRef folderRef{};
  int32_t status =
      FSPathMakeRef(reinterpret_cast<const UInt8 *>(folder.c_str()), &folderRef, nullptr);
  tbx::TextUniquePtr nameText;
  nameText->Assign(name.c_str(), tbx::kEncodingUTF8);
  FSRef newRef{};
  if (status == 0)
    status = createFileWithUnicodeName(&folderRef, *nameText, kTrashCode, kTrashCode, &newRef);
  if (status == 0) {
    temporary->path_ = folder + "/" + name;
    status = newFileSpecFromRef(&newRef, &temporary->record_);
  }
  if (status == 0 && (options & (kMakePosixPathWhenFound | kMakePosixPathText)) != 0)
    resolveSpecPath(temporary->record_);
  if (status != 0)
    temporary->release();
  return status;
}

int32_t TemporaryFile::keepUnderName(const char *prefix, std::string *keptPath) {
  // The name's time and extension stay; a number is added while a kept file has the name.
  const std::size_t nameAt = path_.rfind('/') + 1;
  const std::size_t extensionAt = path_.find('.', nameAt);
  const std::string stem =
      path_.substr(0, nameAt) + prefix +
      path_.substr(nameAt + std::strlen(kStagedFilePrefix),
                   extensionAt == std::string::npos
                       ? std::string::npos
                       : extensionAt - nameAt - std::strlen(kStagedFilePrefix));
  const std::string extension =
      extensionAt == std::string::npos ? std::string() : path_.substr(extensionAt);
  for (int number = 0;; ++number) {
    const std::string kept =
        stem + (number == 0 ? std::string() : "-" + std::to_string(number)) + extension;
    // A second name first, which no file system lets take an existing one's place.
    if (link(path_.c_str(), kept.c_str()) == 0) {
      unlink(path_.c_str());
      path_.clear();
      *keptPath = kept;
      return 0;
    }
    if (errno != EEXIST || number == 1000)
      return errnoToOSErr();
  }
}

void TemporaryFile::release() {
  if (record_ != nullptr)
    closeSpecFile(record_);
  disposeFileSpec(&record_);
  if (!path_.empty())
    unlink(path_.c_str());
  path_.clear();
  folder_.release();
}

InPlaceRewrite::~InPlaceRewrite() {
  if (!finished_)
    finish(kIOError);
}

int32_t InPlaceRewrite::prepare(const char *extension) {
  resolveSpecPath(file_);
  const int32_t status = makeTempFileSpec(file_, extension, kMakePosixPathWhenFound, &temporary_);
  finished_ = status != 0;
  return status;
}

int32_t InPlaceRewrite::finish(int32_t status) {
  if (finished_)
    return status;
  finished_ = true;
  closeSpecFile(file_);
  closeSpecFile(temporary_.record());
  if (status == 0)
    status = keepNewContents();
  // The temporary file holds the former contents now, or the new ones of a failed run.
  temporary_.release();
  // The file's reference is renewed: after the exchange its path names another item.
  const std::string path = posixPathOf(file_);
  if (!path.empty())
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &file_->itemRef, nullptr);
  return status;
}

int32_t InPlaceRewrite::keepNewContents() {
  struct stat status {};
  const std::string path = posixPathOf(file_);
  if (stat(path.c_str(), &status) != 0)
    return errnoToOSErr();
  if (status.st_nlink > 1 || !exchangeKeepsTheFile(path, status))
    return copyIntoFile();
  return FSExchangeObjects(&file_->itemRef, &temporary_.record()->itemRef);
}

// The file keeps its identity (its other names, owner, group, mode, attributes and access-control
// lists), so the file itself is overwritten: its new length is reserved first, so that a full
// disk fails before anything is changed. Only a crash during the copy can leave it cut; the
// complete new contents are then kept in the staging folder under the name "_VARNELKEEP...".
int32_t InPlaceRewrite::copyIntoFile() {
  FileSpecRecord *temporary = temporary_.record();
  int64_t size = 0;
  int32_t status = openSpecForRead(temporary, kReadPermission);
  if (status == 0)
    status = getSpecFileSize(temporary, &size);
  if (status == 0)
    status = openSpecForRead(file_, kReadWritePermission);
  // Where the file system cannot reserve space, the copy goes ahead without the reservation.
  if (status == 0 && size > 0 &&
      fallocate(fileno(file_->file), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
    status = errnoToOSErr();
  std::string kept;
  if (status == 0)
    status = temporary_.keepUnderName(kKeptPrefix, &kept);
  if (status == 0)
    status = copyStreamToEnd(temporary, file_);
  if (status == 0)
    status = truncateSpecFileAtPosition(file_);
  if (status == 0 && (std::fflush(file_->file) != 0 || fsync(fileno(file_->file)) != 0))
    status = errnoToOSErr();
  closeSpecFile(file_);
  closeSpecFile(temporary);
  if (status == 0 && !kept.empty())
    unlink(kept.c_str());
  return status;
}

} // namespace varnel
