// Tree removal and copying relative to folder descriptors, so links are never followed.
#include "FileTreeOperations.h"

#include <CoreFoundation/CFFileRead.h>
#include <CoreServices/FolderIntoItself.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/WorkFolder.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace foundation_internal {
namespace {

std::vector<std::string> namesIn(int folder) {
  std::vector<std::string> names;
  const int listing = TBXOpenFolderToList(folder);
  if (listing < 0)
    return names;
  DIR *directory = fdopendir(listing);
  if (!directory) {
    close(listing);
    return names;
  }
  while (dirent *entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes the entry name of the folder parent; path is its full path for the question.
TreeResult removeEntry(int parent, const std::string &name, const std::string &path,
                       const RemovalQuestion &shouldRemove) {
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return {errno, path};
  if (shouldRemove && !shouldRemove(path))
    return {};
  if (S_ISDIR(status.st_mode)) {
    int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
      // Replaced by a link or a file since it was looked at: remove that, not what it leads to.
      if (errno == ELOOP || errno == ENOTDIR) {
        if (unlinkat(parent, name.c_str(), 0) != 0)
          return {errno, path};
        return {};
      }
      return {errno, path};
    }
    TreeResult result;
    for (const std::string &child : namesIn(folder)) {
      result = removeEntry(folder, child, path + "/" + child, shouldRemove);
      if (result.error)
        break;
    }
    close(folder);
    if (result.error)
      return result;
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
      return {errno, path};
    return {};
  }
  if (unlinkat(parent, name.c_str(), 0) != 0)
    return {errno, path};
  return {};
}

void copyAttributes(int from, int to) {
  char names[4096];
  ssize_t length = flistxattr(from, names, sizeof names);
  for (ssize_t offset = 0; length > 0 && offset < length;
       offset += static_cast<ssize_t>(std::strlen(names + offset)) + 1) {
    const char *name = names + offset;
    if (std::strncmp(name, "user.", 5) != 0)
      continue;
    char value[4096];
    ssize_t size = fgetxattr(from, name, value, sizeof value);
    if (size >= 0)
      fsetxattr(to, name, value, static_cast<size_t>(size), 0);
  }
}

int copyFileContents(int from, int to) {
  // Asked of the disk, so that the copy goes on to the end its server has (see CFFileRead.h).
  struct stat fresh {};
  if (CFFileStatusFromDisk(from, &fresh) != 0)
    return errno;
  while (true) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied > 0)
      continue;
    // The kernel's copy ends at the length the source shows, which on a share is the length its
    // client last learned: the reads below go on to where a read answers nothing.
    if (copied == 0)
      break;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return errno;
    break;
  }
  char buffer[65536];
  while (true) {
    ssize_t count = read(from, buffer, sizeof buffer);
    if (count == 0)
      return 0;
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    for (ssize_t written = 0; written < count;) {
      ssize_t step = write(to, buffer + written, static_cast<size_t>(count - written));
      if (step < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      written += step;
    }
  }
}

// The item made at the top of a copy: its status (st_ino 0 while none was made) and a descriptor
// of it, which the copy keeps so that it can take back a copy renamed away wherever it is.
struct MadeItem {
  struct stat status {};
  int descriptor = -1;
  ~MadeItem() {
    if (descriptor >= 0)
      close(descriptor);
  }
};

// Copies the entry; `made`, when given, receives the item it made at the target, which only the
// caller removes again. That item is the top of the copy, in a folder others may change: a folder
// there opens to others only while its name still leads to it (else ENOENT).
TreeResult copyEntry(int sourceParent, const std::string &sourceName, int targetParent,
                     const std::string &targetName, const std::string &sourcePath,
                     const std::string &targetPath, MadeItem *made = nullptr) {
  struct stat status {};
  if (fstatat(sourceParent, sourceName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return {errno, sourcePath};
  if (S_ISLNK(status.st_mode)) {
    std::vector<char> destination(static_cast<size_t>(status.st_size) + 2);
    ssize_t length =
        readlinkat(sourceParent, sourceName.c_str(), destination.data(), destination.size() - 1);
    if (length < 0)
      return {errno, sourcePath};
    destination[static_cast<size_t>(length)] = '\0';
    if (symlinkat(destination.data(), targetParent, targetName.c_str()) != 0)
      return {errno, targetPath};
    if (made) {
      made->descriptor = openat(targetParent, targetName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (made->descriptor >= 0)
        fstat(made->descriptor, &made->status);
    }
    return {};
  }
  if (S_ISDIR(status.st_mode)) {
    int source = TBXOpenFolderAt(sourceParent, sourceName.c_str());
    if (source < 0)
      return {errno, sourcePath};
    if (mkdirat(targetParent, targetName.c_str(), 0700) != 0) {
      int failure = errno;
      close(source);
      return {failure, targetPath};
    }
    // Another user who may change the folder it was made in may have renamed it and put another
    // under its name (one of theirs, or one of the caller's) before it is opened.
    struct stat opened {};
    int target = TBXOpenFolderJustMade(targetParent, targetName.c_str(), 0700, &opened);
    if (target < 0) {
      int failure = errno;
      close(source);
      return {failure, targetPath};
    }
    if (made) {
      made->status = opened;
      made->descriptor = fcntl(target, F_DUPFD_CLOEXEC, 0);
    }
    TreeResult result;
    for (const std::string &child : namesIn(source)) {
      result = copyEntry(source, child, target, child, sourcePath + "/" + child,
                         targetPath + "/" + child);
      if (result.error)
        break;
    }
    if (!result.error) {
      copyAttributes(source, target);
      timespec times[2] = {status.st_atim, status.st_mtim};
      futimens(target, times);
      if (made && !TBXNameLeadsTo(targetParent, targetName.c_str(), opened))
        result = {ENOENT, targetPath};
      else
        fchmod(target, status.st_mode & 07777);
    }
    close(source);
    close(target);
    return result;
  }
  if (!S_ISREG(status.st_mode))
    return {ENOTSUP, sourcePath};
  int source = openat(sourceParent, sourceName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0)
    return {errno, sourcePath};
  int target = openat(targetParent, targetName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (target < 0) {
    int failure = errno;
    close(source);
    return {failure, targetPath};
  }
  TBXRunNewItemHook(targetParent, targetName.c_str());
  if (made) {
    fstat(target, &made->status);
    made->descriptor = fcntl(target, F_DUPFD_CLOEXEC, 0);
  }
  int failure = copyFileContents(source, target);
  if (!failure) {
    copyAttributes(source, target);
    timespec times[2] = {status.st_atim, status.st_mtim};
    futimens(target, times);
    fchmod(target, status.st_mode & 07777);
  }
  close(source);
  if (close(target) != 0 && !failure)
    failure = errno;
  return failure ? TreeResult{failure, failure == ENOSPC ? targetPath : sourcePath} : TreeResult{};
}

// Removes the copy's top while its name still leads to it, else empties it through its
// descriptor where someone moved it: a folder of everything in it (closed to others until the
// copy was complete), a file of its contents.
void takeBackCopy(int parent, const std::string &name, const MadeItem &made) {
  if (S_ISDIR(made.status.st_mode) && made.descriptor >= 0) {
    TBXRemoveHeldOwnTree(parent, name.c_str(), made.descriptor, made.status);
    return;
  }
  const int failure = TBXRemoveOwnTreeAt(parent, name.c_str(), made.status);
  if ((failure == ESTALE || failure == ENOENT) && S_ISREG(made.status.st_mode) &&
      made.descriptor >= 0)
    ftruncate(made.descriptor, 0);
}

} // namespace

TreeResult removeTree(const std::string &path, const RemovalQuestion &shouldRemove) {
  auto [folder, name] = TBXSplitPath(path);
  int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return {errno, path};
  TreeResult result = removeEntry(parent, name, path, shouldRemove);
  close(parent);
  return result;
}

TreeResult copyTree(const std::string &source, const std::string &target) {
  auto [sourceFolder, sourceName] = TBXSplitPath(source);
  auto [targetFolder, targetName] = TBXSplitPath(target);
  int sourceParent = open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sourceParent < 0)
    return {errno, source};
  int targetParent = open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (targetParent < 0) {
    int failure = errno;
    close(sourceParent);
    return {failure, target};
  }
  struct stat existing {};
  TreeResult result;
  if (fstatat(targetParent, targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    result = {EEXIST, target};
  } else if (const int failure = TBXCheckFolderNotIntoItself(sourceParent, sourceName.c_str(),
                                                             targetParent, targetName.c_str(),
                                                             TBXFolderDestination::holdingTheName);
             failure != 0) {
    // A folder copied into itself would never end: refused, as rename refuses it, before
    // anything is made.
    result = {failure, failure == EINVAL ? target : source};
  } else {
    MadeItem made;
    result = copyEntry(sourceParent, sourceName, targetParent, targetName, source, target, &made);
    // A copy renamed away while it was made is no copy at the target's name: it fails.
    if (!result.error && made.status.st_ino != 0 &&
        !TBXNameLeadsTo(targetParent, targetName.c_str(), made.status))
      result = {ENOENT, target};
    // A failed copy must not look complete: what it made goes again, but only while its name
    // still leads to it. Whatever another user put under that name meanwhile (a folder of the
    // caller's among them) is left as it is, as is an existing target, refused before anything
    // was made; a copy renamed away is emptied through its descriptor where it stands.
    if (result.error && made.status.st_ino != 0)
      takeBackCopy(targetParent, targetName, made);
  }
  close(sourceParent);
  close(targetParent);
  return result;
}

} // namespace foundation_internal
