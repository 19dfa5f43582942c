// The in-place rewrite through a temporary file, and the temporary file itself.
#include "fileplugin/core/FileRewrite.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/ByteStreams.h"
#include "fileplugin/core/Dates.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/SystemServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
constexpr char kTemporaryPrefix[] = "_VARNELTMP";
constexpr char kKeptPrefix[] = "_VARNELKEEP";

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

// A folder only we may read or change: ours, not a link, no rights for group and others.
bool isPrivateFolder(const struct stat &status) {
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

// The per-user temporary folder when it lies on the file's file system and is ours alone; else
// a private folder made beside the file, which the caller removes again.
int32_t temporaryFolderFor(const std::string &filePath, std::string *folder,
                           std::string *privateFolder) {
  const std::string fileFolder = folderOf(filePath);
  struct stat fileFolderStatus {};
  if (stat(fileFolder.c_str(), &fileFolderStatus) != 0)
    return errnoToOSErr();
  FSRef temporaryRef{};
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &temporaryRef) == noErr) {
    FileSpecRecord *record = nullptr;
    if (newFileSpecFromRef(&temporaryRef, &record) == 0) {
      FileSpecOwner owner;
      owner.record = record;
      resolveSpecPath(record);
      const std::string temporary = posixPathOf(record);
      struct stat status {};
      if (!temporary.empty() && lstat(temporary.c_str(), &status) == 0 &&
          status.st_dev == fileFolderStatus.st_dev && S_ISDIR(status.st_mode) &&
          status.st_uid == geteuid() && (status.st_mode & 022) == 0) {
        *folder = temporary;
        return 0;
      }
    }
  }
  const std::string made = fileFolder + "/.TemporaryItems." + std::to_string(geteuid());
  if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
    return errnoToOSErr();
  struct stat status {};
  if (lstat(made.c_str(), &status) != 0)
    return errnoToOSErr();
  if (!isPrivateFolder(status) || status.st_dev != fileFolderStatus.st_dev)
    return kPermissionError;
  *folder = made;
  *privateFolder = made;
  return 0;
}

// Removes the temporary files in the folder: called only while no rewrite uses it, so each was
// left by a process that ended before it could remove its own.
void removeLeftTemporaryFiles(int folder) {
  const int listing = dup(folder);
  DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0)
      close(listing);
    return;
  }
  while (const dirent *entry = readdir(entries)) {
    struct stat status {};
    if (std::strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0 &&
        fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
      unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

// Every rewrite holds a shared lock on its temporary folder until it ends (the system lets go
// of it when a process dies). One that finds the folder unused clears it of what ended rewrites
// left there. The descriptor that holds the lock, or -1 when the folder cannot be opened.
int lockFolderAndClearIt(const std::string &folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return -1;
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
    removeLeftTemporaryFiles(descriptor);
  while (flock(descriptor, LOCK_SH) != 0 && errno == EINTR) {
  }
  return descriptor;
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
  std::string name = kTemporaryPrefix + std::to_string(seconds);
  if (extension != nullptr && *extension != '\0')
    name += std::string(".") + extension;
  std::string folder;
  if (int32_t status = temporaryFolderFor(posixPathOf(source), &folder, &temporary->privateFolder_);
      status != 0)
    return status;
  temporary->folderLock_ = lockFolderAndClearIt(folder);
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
  const std::string stem = path_.substr(0, nameAt) + prefix +
                           path_.substr(nameAt + std::strlen(kTemporaryPrefix),
                                        extensionAt == std::string::npos
                                            ? std::string::npos
                                            : extensionAt - nameAt - std::strlen(kTemporaryPrefix));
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
  if (!privateFolder_.empty())
    rmdir(privateFolder_.c_str());
  privateFolder_.clear();
  if (folderLock_ >= 0)
    close(folderLock_);
  folderLock_ = -1;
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
  if (stat(path.c_str(), &status) == 0 && status.st_nlink > 1)
    return copyIntoLinkedFile();
  return FSExchangeObjects(&file_->itemRef, &temporary_.record()->itemRef);
}

// The other names of a hard-linked file must see the new contents too, so the file itself is
// overwritten: its new length is reserved first, so that a full disk fails before anything is
// changed. Only a crash during the copy can leave it cut; the complete new contents are then kept
// in the temporary folder under the name "_VARNELKEEP...".
int32_t InPlaceRewrite::copyIntoLinkedFile() {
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
