// A private work folder, made under a random name and held by descriptor until it is removed.
#include "WorkFolder.h"

#include "DiskOwnership.h"
#include "FileManagerInternal.h"
#include "FolderWalk.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace tbxfiles {

std::string randomText() {
  static std::atomic<unsigned long long> fallbackCount{0};
  unsigned long long random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random)
    random = static_cast<unsigned long long>(getpid()) << 24 ^ ++fallbackCount;
  char text[16];
  std::snprintf(text, sizeof text, "%012llx", random & 0xffffffffffffULL);
  return text;
}

} // namespace tbxfiles

int TBXOpenFolderJustMade(int parent, const char *name, mode_t mode, struct stat *status) {
  TBXRunNewItemHook(parent, name);
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    // A link, a file, nothing, or a folder that keeps this user out: not the folder just made.
    if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT || errno == EACCES)
      errno = EEXIST;
    return -1;
  }
  // On a disk that shows every item with the owner and mode of its mount, any empty folder at the
  // name is as much the caller's as the one it made (and the disk is learned from a file made in
  // it, judged by that file, never by what the folder shows); on a share checked by its server,
  // one that shows the owner of the caller's new items there. A folder on another mount than
  // `parent` is someone's disk mounted at the name, never the one made. It is found empty before
  // that file is made: a FUSE disk may show the file removed under another name (libfuse's
  // ".fuse_hidden…") until it has let go of it, some time after the file's last close.
  std::vector<TBXFolderEntry> entries;
  TBXDiskKind kind;
  if (fstat(folder, status) == 0 && TBXReadFolderEntries(folder, &entries) == 0 &&
      entries.empty() && TBXKindOfDiskInFolderJustMade(parent, folder, &kind) &&
      TBXShowsAsMadeOnDisk(kind, *status, mode))
    return folder;
  close(folder);
  errno = EEXIST;
  return -1;
}

TBXWorkFolder::~TBXWorkFolder() {
  remove();
}

int TBXWorkFolder::make(int parent, const std::string &prefix) {
  remove();
  if (int failure = TBXDescriptorPathsWork())
    return failure;
  parent_ = fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (parent_ < 0)
    return errno;
  // A name taken (rarely: six random characters) or a folder swapped as it was made is tried
  // again a few times, never more: someone who swaps every new folder would otherwise have the
  // process litter the folder.
  int failure = EEXIST;
  for (int attempt = 0; attempt < TBXFreshNameAttempts; ++attempt) {
    const std::string name = prefix + tbxfiles::randomText().substr(0, 6);
    if (mkdirat(parent_, name.c_str(), 0700) != 0) {
      failure = errno;
      if (failure == EEXIST)
        continue;
      break;
    }
    struct stat status {};
    const int folder = TBXOpenFolderJustMade(parent_, name.c_str(), 0700, &status);
    if (folder >= 0) {
      descriptor_ = folder;
      name_ = name;
      status_ = status;
      return 0;
    }
    failure = errno;
    if (failure != EEXIST)
      break;
  }
  close(parent_);
  parent_ = -1;
  return failure;
}

std::string TBXWorkFolder::path(const std::string &entry) const {
  return TBXPathThroughDescriptor(descriptor_, entry);
}

int TBXWorkFolder::remove() {
  const int failure =
      descriptor_ >= 0 ? TBXRemoveHeldOwnTree(parent_, name_.c_str(), descriptor_, status_) : 0;
  keep();
  return failure;
}

void TBXWorkFolder::keep() {
  if (descriptor_ >= 0)
    close(descriptor_);
  if (parent_ >= 0)
    close(parent_);
  parent_ = descriptor_ = -1;
  name_.clear();
}
