// The folders where replacements stage new contents, the staged files in them, and the clearing
// of what killed replacements left there.
#include "FileReplacementInternal.h"
#include "FolderWalk.h"

#include "DiskOwnership.h"
#include "FileManagerInternal.h"
#include "WorkFolder.h"

#include "Files.h"

#include <CoreFoundation/CFFolderSharing.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace tbxreplace {

namespace {

// A folder that is removed while being taken is looked for again this often.
constexpr int kAttempts = 8;
const TBXReplacementOptions kDefaults;

// The per-user temporary folder, open, with its status; -1 when it is no real folder.
int openTemporaryFolder(std::string &path, struct stat &status) {
  FSRef ref{};
  char text[PATH_MAX];
  if (FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &ref) != noErr ||
      FSRefMakePath(&ref, reinterpret_cast<UInt8 *>(text), sizeof text) != noErr)
    return -1;
  const int descriptor = open(text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor >= 0 && fstat(descriptor, &status) == 0) {
    path = text;
    return descriptor;
  }
  if (descriptor >= 0)
    close(descriptor);
  return -1;
}

// Opens the entry `name` of a folder when it is a private folder of this user: on the folder's
// own mount (never a disk someone mounted at the name) and only this user's, or, on a disk that
// shows every item with the owner and mode of its mount, any folder there, as no one has more
// rights over one than over another. What the disk does is learned in the folder only when this
// call `made` it, else from the folder that holds it: never from a folder found at the name. On a
// share checked by its server, only a folder this call made: what a found one shows of its owner
// and mode is a view, and another account of the server may have made it.
int openPrivateEntry(int parent, const char *name, bool made) {
  if (!made && TBXOwnershipOfDisk(parent) == TBXDiskOwnership::checkedByServer)
    return -1;
  const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor >= 0 &&
      !(made ? TBXIsFolderJustMadePrivateAsItsDiskAllows(parent, descriptor, 0700)
             : TBXIsPrivateAsItsDiskAllows(parent, descriptor, 0700))) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// A fresh private ".TemporaryItems.<uid>-XXXXXX" made by this call in a folder: the descriptor
// and its name, or the errno, negated, with `reason`.
int openFreshPrivateFolderIn(int folder, std::string &name, std::string &reason) {
  const std::string start = ".TemporaryItems." + std::to_string(geteuid()) + "-";
  for (int attempt = 0; attempt < TBXFreshNameAttempts; ++attempt) {
    const std::string fresh = start + tbxfiles::randomText().substr(0, 6);
    if (mkdirat(folder, fresh.c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue;
      const int failure = errno;
      reason = std::strerror(failure);
      return -failure;
    }
    if (const int descriptor = openPrivateEntry(folder, fresh.c_str(), true); descriptor >= 0) {
      name = fresh;
      return descriptor;
    }
  }
  reason = "no private folder could be made beside it";
  return -EEXIST;
}

// ".TemporaryItems.<uid>" in a folder, made when missing. When someone else has that name
// (another user's folder, a link, a folder open to others, a disk mounted there), a private
// folder of this user beside it whose name begins with it, or a fresh one: nothing is ever put
// into the other one, nor anything learned from it.
int openPrivateFolderIn(int fileFolder, std::string &name, std::string &reason) {
  // The errno, negated, with its text as the reason.
  auto failed = [&reason] {
    const int failure = errno;
    reason = std::strerror(failure);
    return -failure;
  };
  const std::string predictable = ".TemporaryItems." + std::to_string(geteuid());
  const bool made = mkdirat(fileFolder, predictable.c_str(), 0700) == 0;
  if (!made && errno != EEXIST)
    return failed();
  if (const int descriptor = openPrivateEntry(fileFolder, predictable.c_str(), made);
      descriptor >= 0) {
    name = predictable;
    return descriptor;
  }
  const std::string start = predictable + "-";
  if (TBXOwnershipOfDisk(fileFolder) == TBXDiskOwnership::checkedByServer)
    return openFreshPrivateFolderIn(fileFolder, name, reason);
  const int listing = TBXOpenFolderToList(fileFolder);
  if (DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr) {
    while (const dirent *entry = readdir(entries)) {
      if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0)
        continue;
      if (const int descriptor = openPrivateEntry(fileFolder, entry->d_name, false);
          descriptor >= 0) {
        name = entry->d_name;
        closedir(entries);
        return descriptor;
      }
    }
    closedir(entries);
  } else if (listing >= 0) {
    close(listing);
  }
  return openFreshPrivateFolderIn(fileFolder, name, reason);
}

bool beginsWithOneOf(const char *name, const std::vector<std::string> &prefixes) {
  for (const std::string &prefix : prefixes)
    if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0)
      return true;
  return false;
}

// Removes the staged files in the folder: called only while no replacement holds it, so each was
// left by a process that ended before it could remove its own.
void removeLeftStagedFiles(int folder, const std::vector<std::string> &prefixes) {
  const int listing = TBXOpenFolderToList(folder);
  DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0)
      close(listing);
    return;
  }
  while (const dirent *entry = readdir(entries)) {
    struct stat status {};
    if (beginsWithOneOf(entry->d_name, prefixes) &&
        fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(status.st_mode))
      unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

} // namespace

namespace {

// The folder to stage in and the folder it was made in (when it was): 0, or the errno of why
// none could be had.
int chooseStagingFolder(int fileFolder, const std::string &fileFolderPath, dev_t device,
                        Placement placement, StagingFolder &folder, std::string &reason) {
  std::string temporaryPath;
  struct stat temporary {};
  const int temporaryFolder =
      placement == Placement::besideFile ? -1 : openTemporaryFolder(temporaryPath, temporary);
  if (temporaryFolder >= 0) {
    const bool reachable = placement == Placement::anywhere || temporary.st_dev == device;
    if (reachable && temporary.st_uid == geteuid() && (temporary.st_mode & 022) == 0) {
      folder.descriptor = temporaryFolder;
      folder.path = temporaryPath;
      return 0;
    }
    // A folder every user may write to, as /tmp is: a private folder of this user inside it, where
    // the sticky bit keeps others from renaming it, unless the folder's owner is another user, who
    // may rename every entry; otherwise the file's own folder is used.
    if (reachable && (temporary.st_mode & S_ISVTX) != 0 && CFFileOthersCannotRenameIn(temporary)) {
      std::string ignored;
      const int made = openPrivateFolderIn(temporaryFolder, folder.name, ignored);
      if (made >= 0) {
        folder.descriptor = made;
        folder.parent = temporaryFolder;
        folder.path = temporaryPath + "/" + folder.name;
        return 0;
      }
    }
    close(temporaryFolder);
  }
  const int made = openPrivateFolderIn(fileFolder, folder.name, reason);
  if (made < 0)
    return -made;
  folder.descriptor = made;
  folder.parent = fcntl(fileFolder, F_DUPFD_CLOEXEC, 0);
  folder.path = fileFolderPath + "/" + folder.name;
  return 0;
}

// In place of the staging folder `folder`, which someone else holds locked, a fresh private folder
// made by this call in the folder it was made in, or inside it when it is the per-user temporary
// folder itself: on the same disk either way. 0, or the errno with `reason`.
int takeFreshBeside(StagingFolder &folder, std::string &reason) {
  const bool inside = folder.parent < 0;
  const int parent = fcntl(inside ? folder.descriptor : folder.parent, F_DUPFD_CLOEXEC, 0);
  const std::string parentPath =
      inside ? folder.path : folder.path.substr(0, folder.path.rfind('/'));
  releaseStagingFolder(folder);
  if (parent < 0) {
    const int failure = errno;
    reason = std::strerror(failure);
    return failure;
  }
  const int made = openFreshPrivateFolderIn(parent, folder.name, reason);
  if (made < 0) {
    close(parent);
    return -made;
  }
  folder.descriptor = made;
  folder.parent = parent;
  folder.path = parentPath + "/" + folder.name;
  return 0;
}

} // namespace

int openStagingFolder(int fileFolder, const std::string &fileFolderPath, dev_t device,
                      Placement placement, const std::vector<std::string> &prefixes,
                      int waitMilliseconds, StagingFolder &folder, std::string &reason) {
  releaseStagingFolder(folder);
  bool fresh = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (int failure = fresh ? takeFreshBeside(folder, reason)
                            : chooseStagingFolder(fileFolder, fileFolderPath, device, placement,
                                                  folder, reason))
      return failure;
    // Held alone, the folder is used by no other replacement: what is staged in it was left.
    if (flock(folder.descriptor, LOCK_EX | LOCK_NB) == 0)
      removeLeftStagedFiles(folder.descriptor, prefixes);
    // A disk that keeps no locks (NFS without its lock manager) refuses every one: the folder is
    // used unlocked there, and its release removes it only when it is empty. A folder that
    // someone who may open it (the same account of a share's server, say) holds locked past the
    // wait is passed over for a fresh one; one held past it again is a file busy.
    const int locked = lockWithin(folder.descriptor, LOCK_SH, waitMilliseconds);
    if (locked == EBUSY && !fresh) {
      fresh = true;
      continue;
    }
    if (locked == EBUSY) {
      releaseStagingFolder(folder);
      reason = "its staging folder " + folder.path + " was held locked by another process";
      return EBUSY;
    }
    errno = locked;
    if (locked != 0 || fstat(folder.descriptor, &folder.status) != 0) {
      const int failure = errno;
      releaseStagingFolder(folder);
      reason = std::strerror(failure);
      return failure;
    }
    // Removed by a replacement that ended while this one was taking it.
    if (folder.status.st_nlink == 0) {
      releaseStagingFolder(folder);
      fresh = false;
      continue;
    }
    return 0;
  }
  reason = "its staging folder kept being removed";
  return EBUSY;
}

void releaseStagingFolder(StagingFolder &folder) {
  if (folder.descriptor >= 0) {
    // Held alone, the folder is used by no other replacement, which would find it gone and look
    // again; on a disk without locks, only an empty folder goes (rmdir takes no other). Its name
    // is removed only while it leads to this folder: someone who may rename entries of its parent
    // may have moved it and put another folder there.
    if (!folder.name.empty() && folder.parent >= 0 &&
        (flock(folder.descriptor, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK) &&
        TBXNameLeadsTo(folder.parent, folder.name.c_str(), folder.status))
      unlinkat(folder.parent, folder.name.c_str(), AT_REMOVEDIR);
    close(folder.descriptor);
  }
  if (folder.parent >= 0)
    close(folder.parent);
  folder = StagingFolder{};
}

int createStagedFile(int folder, const TBXReplacementOptions &options, std::string &name) {
  const bool chosen = !options.stagedName.empty();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = options.stagedPrefix + (chosen ? options.stagedName : tbxfiles::randomText());
    if (chosen && attempt > 0)
      name += "-" + std::to_string(attempt);
    name += options.stagedExtension;
    const int descriptor =
        openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0 || errno != EEXIST)
      return descriptor;
  }
  errno = EEXIST;
  return -1;
}

std::vector<std::string> stagedPrefixes(const TBXReplacementOptions &options) {
  std::vector<std::string> prefixes{kDefaults.stagedPrefix};
  if (options.stagedPrefix != kDefaults.stagedPrefix && !options.stagedPrefix.empty())
    prefixes.push_back(options.stagedPrefix);
  return prefixes;
}

} // namespace tbxreplace
