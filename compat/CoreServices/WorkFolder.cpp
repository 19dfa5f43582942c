// A private work folder, made under a random name and held by descriptor until it is removed.
#include "WorkFolder.h"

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

TBXWorkFolder::~TBXWorkFolder() {
  remove();
}

int TBXWorkFolder::make(int parent, const std::string &prefix) {
  remove();
  parent_ = fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (parent_ < 0)
    return errno;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + tbxfiles::randomText().substr(0, 6);
    if (mkdirat(parent_, name.c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue;
      break;
    }
    // Opened without following a link, and taken only when it is a folder as just made (this
    // user's, private and empty): someone may have renamed it and put another there meanwhile.
    // A folder made in a set-group-ID folder (a team's) carries that bit too.
    const int folder =
        openat(parent_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    std::vector<TBXFolderEntry> entries;
    if (folder >= 0 && fstat(folder, &status) == 0 && status.st_uid == geteuid() &&
        (status.st_mode & 0777) == 0700 && TBXReadFolderEntries(folder, &entries) == 0 &&
        entries.empty()) {
      descriptor_ = folder;
      name_ = name;
      status_ = status;
      return 0;
    }
    if (folder >= 0)
      close(folder);
  }
  const int failure = errno != 0 ? errno : EEXIST;
  close(parent_);
  parent_ = -1;
  return failure;
}

std::string TBXWorkFolder::path(const std::string &entry) const {
  return TBXPathThroughDescriptor(descriptor_, entry);
}

int TBXWorkFolder::remove() {
  int failure = 0;
  if (descriptor_ >= 0) {
    std::vector<TBXFolderEntry> entries;
    failure = TBXReadFolderEntries(descriptor_, &entries);
    for (const TBXFolderEntry &entry : entries) {
      struct stat status {};
      const int removed =
          fstatat(descriptor_, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
              ? errno
              : TBXRemoveOwnTreeAt(descriptor_, entry.name.c_str(), status);
      if (failure == 0)
        failure = removed;
    }
    const int removed = TBXRemoveOwnTreeAt(parent_, name_.c_str(), status_);
    if (failure == 0)
      failure = removed;
  }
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
