// New files held by descriptor from creation, removed again only while their name leads to them.
#include "mailplugin/files/HeldNewFile.h"

#include <CoreServices/FolderWalk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

HeldNewFile::~HeldNewFile() {
  release();
}

int HeldNewFile::make(const std::string &folderPath, const std::string &name, mode_t mode) {
  release();
  folder_ = open(folderPath.empty() ? "/" : folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0)
    return errno;
  // Creating relative to folder_ keeps the file in the folder opened above, even if folderPath is
  // renamed between the two calls.
  descriptor_ =
      openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (descriptor_ < 0 || fstat(descriptor_, &status_) != 0) {
    // Saved first, since the close calls in release() may overwrite errno.
    const int failure = errno;
    release();
    return failure;
  }
  made_ = true;
  name_ = name;
  // An empty folderPath stands for the root, so "" and "a.txt" give "/a.txt", while "/x/" gains no
  // second slash.
  path_ = folderPath + (folderPath.ends_with('/') ? "" : "/") + name;
  // Runs last, so that a hook which moves the file finds the state that stillNamed() and remove()
  // compare against already set.
  TBXRunNewItemHook(AT_FDCWD, path_.c_str());
  return 0;
}

bool HeldNewFile::stillNamed() const {
  return made_ && TBXNameLeadsTo(folder_, name_.c_str(), status_);
}

bool HeldNewFile::emptyIfMovedAway() {
  if (!made_ || stillNamed())
    return false;
  if (descriptor_ >= 0)
    ftruncate(descriptor_, 0);
  return true;
}

int HeldNewFile::closeFile() {
  if (descriptor_ < 0)
    return 0;
  const int closed = close(descriptor_);
  descriptor_ = -1;
  return closed == 0 ? 0 : errno;
}

int HeldNewFile::remove() {
  // status_ dates from creation, so this works after closeFile() too.
  const int failure = made_ ? TBXRemoveOwnTreeAt(folder_, name_.c_str(), status_) : 0;
  release();
  return failure;
}

void HeldNewFile::release() {
  if (descriptor_ >= 0)
    close(descriptor_);
  if (folder_ >= 0)
    close(folder_);
  // The -1 values let release() run again harmlessly, as the destructor does after remove().
  folder_ = descriptor_ = -1;
  made_ = false;
  name_.clear();
  path_.clear();
}
