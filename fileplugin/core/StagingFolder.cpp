// StagingFolder: choosing, holding and clearing the folder where rewrites stage new contents.
#include "fileplugin/core/StagingFolder.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileManagerCalls.h"
#include "fileplugin/core/PathParameterRecord.h"

#include <Foundation/UserPrivateFolder.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace varnel {

namespace {

// A folder that is removed while being taken is looked for again this often.
constexpr int kAttempts = 8;

// The per-user temporary folder, when it lies on the given file system and only we may change it.
std::string temporaryFolderOn(dev_t device) {
  FSRef temporaryRef{};
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &temporaryRef) != noErr)
    return {};
  FileSpecRecord *record = nullptr;
  if (newFileSpecFromRef(&temporaryRef, &record) != 0)
    return {};
  FileSpecOwner owner;
  owner.record = record;
  resolveSpecPath(record);
  const std::string temporary = posixPathOf(record);
  struct stat status {};
  if (temporary.empty() || lstat(temporary.c_str(), &status) != 0 || status.st_dev != device ||
      !S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 022) != 0)
    return {};
  return temporary;
}

// The folder to stage in for the file; besideFile tells whether it was made beside the file.
int32_t chooseFolder(const std::string &filePath, std::string *folder, bool *besideFile) {
  const std::string fileFolder = folderOfPosixPath(filePath);
  struct stat fileFolderStatus {};
  if (stat(fileFolder.c_str(), &fileFolderStatus) != 0)
    return errnoToOSErr();
  *folder = temporaryFolderOn(fileFolderStatus.st_dev);
  *besideFile = folder->empty();
  if (!folder->empty())
    return 0;
  // Whatever keeps the folder from being made (a folder we may not write) is the error.
  if (faccessat(AT_FDCWD, fileFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errnoToOSErr();
  std::string reason;
  const std::optional<std::string> made =
      TBXUserPrivateFolder(fileFolder, ".TemporaryItems." + std::to_string(geteuid()), reason);
  struct stat status {};
  if (!made || lstat(made->c_str(), &status) != 0 || status.st_dev != fileFolderStatus.st_dev)
    return kPermissionError;
  *folder = *made;
  return 0;
}

// Removes the staged files in the folder: called only while no rewrite holds it, so each was left
// by a process that ended before it could remove its own.
void removeLeftStagedFiles(int folder) {
  const int listing = dup(folder);
  DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0)
      close(listing);
    return;
  }
  while (const dirent *entry = readdir(entries)) {
    struct stat status {};
    if (std::strncmp(entry->d_name, kStagedFilePrefix, sizeof kStagedFilePrefix - 1) == 0 &&
        fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
      unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

} // namespace

int32_t StagingFolder::open(const std::string &filePath) {
  release();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string folder;
    bool besideFile = false;
    if (int32_t status = chooseFolder(filePath, &folder, &besideFile); status != 0)
      return status;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
      // Another rewrite removed the folder it had made, between our choice and this open.
      if (errno == ENOENT && besideFile)
        continue;
      return errnoToOSErr();
    }
    struct stat status {};
    // In a folder others may change, another folder may have been put in the place of ours.
    if (besideFile && (fstat(descriptor, &status) != 0 || status.st_uid != geteuid() ||
                       (status.st_mode & 077) != 0)) {
      close(descriptor);
      continue;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
      removeLeftStagedFiles(descriptor);
    int locked = 0;
    while ((locked = flock(descriptor, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (locked != 0 || fstat(descriptor, &status) != 0) {
      const int32_t error = errnoToOSErr();
      close(descriptor);
      return error != 0 ? error : kIOError;
    }
    // Removed by a rewrite that ended while we were taking it.
    if (status.st_nlink == 0) {
      close(descriptor);
      continue;
    }
    path_ = folder;
    besideFile_ = besideFile;
    lock_ = descriptor;
    return 0;
  }
  return kFileBusyError;
}

void StagingFolder::release() {
  if (lock_ >= 0) {
    // Held alone, the folder is used by no other rewrite, which would find it gone and look again.
    if (besideFile_ && flock(lock_, LOCK_EX | LOCK_NB) == 0)
      rmdir(path_.c_str());
    close(lock_);
  }
  lock_ = -1;
  path_.clear();
  besideFile_ = false;
}

} // namespace varnel
