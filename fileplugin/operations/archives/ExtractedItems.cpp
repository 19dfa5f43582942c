// The two passes over an extracted tree: a check of every item against the destination, then the
// moves, both walking the destination only through folders opened without following links.
#include "fileplugin/operations/archives/ExtractedItems.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreServices/FolderWalk.h>
#include <CoreServices/RenameReplacing.h>
#include <CoreServices/RenameWithoutReplacing.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// One folder of the staging tree beside the destination folder it goes into, and that folder's
// path inside the destination, for texts.
struct FolderPair {
  std::unique_ptr<UniqueDescriptor> staged;
  std::unique_ptr<UniqueDescriptor> destination;
  std::string shownPath;
  std::vector<TBXFolderEntry> entries;
  size_t next = 0;
};

// Adds the pair of open folders (taken over, -1 with errno set where opening failed) to the walk.
int32_t addPair(int staged, int destination, const std::string &shownPath,
                std::vector<FolderPair> &pairs) {
  const int failure = errno;
  FolderPair pair;
  pair.staged = std::make_unique<UniqueDescriptor>(staged);
  pair.destination = std::make_unique<UniqueDescriptor>(destination);
  pair.shownPath = shownPath;
  errno = failure;
  if (!pair.staged->valid())
    return errnoToOSErr();
  if (!pair.destination->valid())
    return errno == ELOOP || errno == ENOTDIR ? kExtractedItemThroughLinkError : errnoToOSErr();
  if (int readFailure = TBXReadFolderEntries(pair.staged->get(), &pair.entries); readFailure != 0) {
    errno = readFailure;
    return errnoToOSErr();
  }
  pairs.push_back(std::move(pair));
  return 0;
}

int32_t openPair(int stagedParent, const char *name, int destinationParent,
                 const std::string &shownPath, std::vector<FolderPair> &pairs) {
  const int staged = TBXOpenFolderAt(stagedParent, name);
  if (staged < 0)
    return addPair(staged, -1, shownPath, pairs);
  return addPair(staged, TBXOpenFolderAt(destinationParent, name), shownPath, pairs);
}

// The name with " 2", " 3", ... before its extension.
std::string numberedName(const std::string &name, int number) {
  const std::size_t dot = name.rfind('.');
  const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, cut) + " " + std::to_string(number) + name.substr(cut);
}

// Puts an item that is not the archive's, which an undone exchange left in the staging folder
// under `name`, back into the destination under a free name, and says where in *kept; nothing of
// it is removed. The item is someone's (another user put it under the name meanwhile, perhaps a
// folder of the caller's): it must not go with the work folder. Where no free name takes it, it
// stays in the work folder, which is then kept (*kept names it as well).
void putBackUnderFreeName(int staged, const std::string &name, int destination,
                          const std::string &shownFolder, ExtractionNotes *notes) {
  for (int number = 1; number < 1000; ++number) {
    const std::string candidate = number == 1 ? name : numberedName(name, number);
    if (TBXRenameWithoutReplacing(staged, name.c_str(), destination, candidate.c_str()) == 0) {
      notes->putBack = shownFolder + "/" + candidate;
      return;
    }
    if (errno != EEXIST)
      break;
  }
  notes->keepWorkFolder = true;
  notes->putBack = name;
}

enum class Pass { Check, Move };

// Moves a staged item to a name that is free in the destination. A folder that moves to another
// parent must be writable to its owner, since its ".." changes: one the archive made read-only is
// opened for the move, through its descriptor, and given its own mode back once it is in place.
int32_t moveToFreeName(int staged, const std::string &name, const struct stat &stagedStatus,
                       int destination) {
  UniqueDescriptor readOnlyFolder(-1);
  if (S_ISDIR(stagedStatus.st_mode) && (stagedStatus.st_mode & S_IWUSR) == 0) {
    readOnlyFolder.reset(TBXOpenFolderAt(staged, name.c_str()));
    if (!readOnlyFolder.valid() ||
        fchmod(readOnlyFolder.get(), (stagedStatus.st_mode & 07777) | S_IWUSR) != 0)
      return errnoToOSErr();
  }
  if (TBXRenameWithoutReplacing(staged, name.c_str(), destination, name.c_str()) != 0)
    return errnoToOSErr();
  if (readOnlyFolder.valid() && fchmod(readOnlyFolder.get(), stagedStatus.st_mode & 07777) != 0)
    return errnoToOSErr();
  return 0;
}

// Replaces the item of that name in the destination (a link there is replaced, never followed)
// only while the name leads to the item looked at: the two are exchanged, and the item that
// comes back into the staging folder, which goes with it, must be that one. Where someone put
// another item under the name meanwhile, the two are exchanged back and the answer is -48; the
// exchange back must bring the archive's item, else what it brought (or, where it failed, the
// item still there) is put back into the destination under a free name (putBackUnderFreeName).
// A file system that cannot exchange (EINVAL: NFS, many FUSE mounts) has the name replaced as it
// stands.
int32_t replaceItem(int staged, const std::string &name, int destination,
                    const struct stat &expected, const struct stat &archived,
                    const std::string &shownFolder, ExtractionNotes *notes) {
  if (renameat2(staged, name.c_str(), destination, name.c_str(), RENAME_EXCHANGE) != 0) {
    if (TBXRenameFlagsRefused(errno) &&
        TBXRenameReplacing(staged, name.c_str(), destination, name.c_str()) == 0)
      return 0;
    return errnoToOSErr();
  }
  struct stat displaced {};
  if (fstatat(staged, name.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      TBXSameItem(displaced, expected))
    return 0;
  struct stat back {};
  if (renameat2(staged, name.c_str(), destination, name.c_str(), RENAME_EXCHANGE) == 0 &&
      fstatat(staged, name.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 && TBXSameItem(back, archived))
    return kDuplicateFileError;
  putBackUnderFreeName(staged, name, destination, shownFolder, notes);
  return kDuplicateFileError;
}

// Whether an item of the archive's top level that exists in the destination refuses the archive.
int32_t refuseExistingTopLevel(const std::string &name, const struct stat &staged, bool overwrite,
                               const ListedFolderTest &isListedFolder) {
  if (overwrite)
    return 0;
  if (!S_ISDIR(staged.st_mode))
    return kDuplicateFileError;
  bool listed = true;
  if (int32_t status = isListedFolder(name, &listed); status != 0)
    return status;
  return listed ? kDuplicateFileError : 0;
}

// What one staged item does in the destination.
int32_t placeItem(Pass pass, FolderPair &pair, const std::string &name, bool topLevel,
                  bool overwrite, const ListedFolderTest &isListedFolder,
                  std::vector<FolderPair> &pairs, ExtractionNotes *notes) {
  const int staged = pair.staged->get();
  const int destination = pair.destination->get();
  struct stat stagedStatus {
  }, existing{};
  if (fstatat(staged, name.c_str(), &stagedStatus, AT_SYMLINK_NOFOLLOW) != 0)
    return errnoToOSErr();
  if (fstatat(destination, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      return errnoToOSErr();
    if (pass == Pass::Check)
      return 0;
    return moveToFreeName(staged, name, stagedStatus, destination);
  }
  // Checked once, before anything moves: what appears meanwhile is kept.
  if (pass == Pass::Check && topLevel)
    if (int32_t status = refuseExistingTopLevel(name, stagedStatus, overwrite, isListedFolder);
        status != 0)
      return status;
  if (S_ISDIR(stagedStatus.st_mode)) {
    if (!S_ISDIR(existing.st_mode))
      return kExtractedItemThroughLinkError;
    if (int32_t status =
            openPair(staged, name.c_str(), destination, pair.shownPath + "/" + name, pairs);
        status != 0)
      return status;
    // Its entries move out of it into the folder that is there: a staged folder the archive made
    // read-only is opened to its owner, since it is thrown away after.
    if (pass == Pass::Move && (stagedStatus.st_mode & S_IWUSR) == 0 &&
        fchmod(pairs.back().staged->get(), (stagedStatus.st_mode & 07777) | S_IWUSR) != 0)
      return errnoToOSErr();
    return 0;
  }
  if (S_ISDIR(existing.st_mode))
    return kDuplicateFileError;
  if (pass == Pass::Check || !overwrite)
    return 0;
  return replaceItem(staged, name, destination, existing, stagedStatus, pair.shownPath, notes);
}

int32_t walkExtractedItems(Pass pass, int stagingFolder, int destinationFolder,
                           const std::string &shownDestination, bool overwrite,
                           const ListedFolderTest &isListedFolder, ExtractionNotes *notes) {
  std::vector<FolderPair> pairs;
  const int staged = fcntl(stagingFolder, F_DUPFD_CLOEXEC, 0);
  if (int32_t status =
          addPair(staged, staged < 0 ? -1 : fcntl(destinationFolder, F_DUPFD_CLOEXEC, 0),
                  shownDestination, pairs);
      status != 0)
    return status;
  while (!pairs.empty()) {
    FolderPair &pair = pairs.back();
    if (pair.next == pair.entries.size()) {
      pairs.pop_back();
      continue;
    }
    const std::string name = pair.entries[pair.next++].name;
    const bool topLevel = pairs.size() == 1;
    if (int32_t status =
            placeItem(pass, pair, name, topLevel, overwrite, isListedFolder, pairs, notes);
        status != 0)
      return status;
  }
  return 0;
}

} // namespace

int32_t moveExtractedItems(int stagingFolder, int destinationFolder,
                           const std::string &shownDestination, bool overwrite,
                           const ListedFolderTest &isListedFolder, ExtractionNotes *notes) {
  if (int32_t status = walkExtractedItems(Pass::Check, stagingFolder, destinationFolder,
                                          shownDestination, overwrite, isListedFolder, notes);
      status != 0)
    return status;
  return walkExtractedItems(Pass::Move, stagingFolder, destinationFolder, shownDestination,
                            overwrite, isListedFolder, notes);
}

} // namespace varnel
