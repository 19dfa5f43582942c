// Conversion folders: made and locked before anything goes in them, removed through descriptors
// only (a name is never followed as a link), and found abandoned by their free lock.
#include "PostScriptConversionFolder.h"

#include <CoreFoundation/CFFolderSharing.h>
#include <CoreServices/DiskOwnership.h>
#include <CoreServices/FolderWalk.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tbx_cg {
namespace {

// How often a folder is made anew when the removal of abandoned folders took it before its lock.
constexpr int kCreationAttempts = 8;
// Listing passes that removal makes, each removing what it sees, until one finds nothing left:
// entries removed while a listing runs may hide others from it.
constexpr int kRemovalPasses = 16;

// Whether name, in the folder open as parent, still leads to the folder open as folder.
bool stillNamed(int parent, const char *name, int folder) {
  struct stat named = {}, opened = {};
  return fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(folder, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A name mkdtemp may have made from the prefix.
bool isConversionFolderName(const char *name) {
  const size_t prefixLength = std::strlen(kConversionFolderPrefix);
  if (std::strncmp(name, kConversionFolderPrefix, prefixLength) != 0 ||
      std::strlen(name) != prefixLength + 6)
    return false;
  for (const char *character = name + prefixLength; *character; ++character)
    if (!std::isalnum(static_cast<unsigned char>(*character)))
      return false;
  return true;
}

std::vector<std::string> conversionFolderNamesIn(int parent) {
  std::vector<std::string> names;
  const int listing = TBXOpenFolderToList(parent);
  DIR *directory = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!directory) {
    if (listing >= 0)
      close(listing);
    return names;
  }
  while (const dirent *entry = readdir(directory))
    if (isConversionFolderName(entry->d_name))
      names.emplace_back(entry->d_name);
  closedir(directory);
  return names;
}

} // namespace

bool lockConversionFolder(int folder) {
  return flock(folder, LOCK_SH | LOCK_NB) == 0;
}

bool holdsConversionFolders(const std::string &temporaryRoot) {
  struct stat status {};
  return stat(temporaryRoot.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         CFFileOthersCannotRenameIn(status);
}

bool createConversionFolder(const std::string &temporaryRoot, ConversionFolder *folder,
                            std::string *failure) {
  if (!holdsConversionFolders(temporaryRoot)) {
    *failure = "cannot make a folder for the conversion in " + temporaryRoot +
               ": other users may change it and it has no sticky bit";
    return false;
  }
  for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
    std::string path = temporaryRoot + "/" + kConversionFolderPrefix + "XXXXXX";
    if (!mkdtemp(path.data())) {
      *failure =
          "cannot create a folder for the conversion like " + path + ": " + std::strerror(errno);
      return false;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
      *failure = "cannot open the conversion's folder " + path + ": " + std::strerror(errno);
      rmdir(path.c_str());
      return false;
    }
    // Until it is locked, a removal of abandoned folders may take it, and then keeps it locked
    // until it is gone.
    if (lockConversionFolder(descriptor) && stillNamed(AT_FDCWD, path.c_str(), descriptor)) {
      *folder = ConversionFolder{std::move(path), descriptor};
      return true;
    }
    close(descriptor);
  }
  *failure = "cannot keep a folder for the conversion in " + temporaryRoot;
  return false;
}

bool removeConversionFolderAt(int parent, const char *name, int folder) {
  for (int pass = 0; pass < kRemovalPasses; ++pass) {
    std::vector<TBXFolderEntry> entries;
    if (TBXReadFolderEntries(folder, &entries) != 0)
      return false;
    bool removedAny = false;
    for (const TBXFolderEntry &entry : entries)
      if (unlinkat(folder, entry.name.c_str(), 0) == 0)
        removedAny = true;
    if (!removedAny)
      break;
  }
  return stillNamed(parent, name, folder) && unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void removeConversionFolder(ConversionFolder &folder) {
  if (folder.descriptor < 0)
    return;
  const size_t slash = folder.path.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : folder.path.substr(0, slash);
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent >= 0) {
    removeConversionFolderAt(parent, folder.path.c_str() + slash + 1, folder.descriptor);
    close(parent);
  }
  close(folder.descriptor);
  folder.descriptor = -1;
}

bool removeConversionFolderWhenReleased(ConversionFolder &folder, bool wait) {
  // The exclusive lock is refused while any process holds its shared one.
  int taken;
  while ((taken = flock(folder.descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 &&
         errno == EINTR) {
  }
  if (taken != 0)
    return false;
  removeConversionFolder(folder);
  return true;
}

int removeAbandonedConversionFolders(const std::string &temporaryRoot) {
  const int parent = open(temporaryRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return 0;
  int removed = 0;
  for (const std::string &name : conversionFolderNamesIn(parent)) {
    const int folder =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (folder < 0)
      continue;
    // A folder of this user's, or any on a disk whose mount gives every item one owner and mode.
    if (TBXIsPrivateAsItsDiskAllows(parent, folder, 07777) &&
        flock(folder, LOCK_EX | LOCK_NB) == 0 &&
        removeConversionFolderAt(parent, name.c_str(), folder))
      ++removed;
    close(folder);
  }
  close(parent);
  return removed;
}

} // namespace tbx_cg
