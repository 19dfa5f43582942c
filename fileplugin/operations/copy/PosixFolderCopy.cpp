// Copying and moving a folder tree through POSIX calls.
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "fileplugin/operations/copy/PosixStatusCopy.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/DiskOwnership.h>
#include <CoreServices/FolderIntoItself.h>
#include <CoreServices/FolderRebuild.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/WorkFolder.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// An entry copied directly into a destination folder that was there before the copy, which others
// may change: its name, whether it was made (and its status once known to be the item just made),
// and for a folder the source's status that it gets once the whole copy is complete.
struct MadeEntry {
  std::string name;
  bool made = false;
  struct stat status {};
  bool folder = false;
  struct stat source {};
};

// Notes the entry `name` just made as `type` in a folder that others may change, when it is of
// that kind and this user's (as far as the disk tells owners apart): no one else made it, and no
// folder or file was put there meanwhile.
int32_t noteItemJustMade(int folder, const char *name, mode_t type, MadeEntry *made) {
  struct stat status {};
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      (status.st_mode & S_IFMT) != type || !TBXShowsAsMadeByThisUser(folder, status, 07777))
    return kDuplicateFileError;
  made->made = true;
  made->status = status;
  return 0;
}

int32_t copyLinkAt(int sourceFolder, const char *name, int destinationFolder,
                   const struct stat &status, MadeEntry *made) {
  std::vector<char> target(static_cast<size_t>(status.st_size) + 2);
  const ssize_t length = readlinkat(sourceFolder, name, target.data(), target.size() - 1);
  if (length < 0)
    return errnoToOSErr();
  target[static_cast<size_t>(length)] = '\0';
  if (symlinkat(target.data(), destinationFolder, name) != 0)
    return errnoToOSErr();
  // The link is given its owner and times through a descriptor of its own, never by name: in a
  // folder that others may change, another item of the caller's may stand under it by then.
  const UniqueDescriptor link(openat(destinationFolder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!link.valid() || fstat(link.get(), &opened) != 0)
    return errnoToOSErr();
  if (made != nullptr) {
    // Only the link just made (as far as the disk tells owners apart), not what was put there.
    if (!S_ISLNK(opened.st_mode) || !TBXShowsAsMadeByThisUser(destinationFolder, opened, 07777))
      return kDuplicateFileError;
    made->made = true;
    made->status = opened;
  }
  if (fchownat(link.get(), "", status.st_uid, status.st_gid, AT_EMPTY_PATH) != 0 &&
      !TBXDiskRefusesToGiveAway(destinationFolder, errno))
    return errnoToOSErr();
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  int failure = utimensat(link.get(), "", times, AT_EMPTY_PATH) == 0 ? 0 : errno;
  // A kernel before 5.8 takes no empty name here; the descriptor's entry in /proc leads to the
  // link itself.
  if (failure == EINVAL)
    failure = utimensat(AT_FDCWD, TBXPathThroughDescriptor(link.get()).c_str(), times, 0) == 0
                  ? 0
                  : errno;
  if (failure == 0 || TBXDiskFixesOwnersModesAndTimes(destinationFolder, failure))
    return 0;
  errno = failure;
  return errnoToOSErr();
}

// One folder being copied: the source folder and its new folder held open, the source's entries
// in name order, the next one to copy, and the source's status that the new folder gets once its
// contents are in (so that its times stay the source's). A folder made in a folder that others may
// change stays private until the whole copy is complete (see copyStatusKeepingPrivate).
struct FolderCopy {
  UniqueDescriptor source{-1};
  UniqueDescriptor destination{-1};
  // Where the source folder lies: the folder that holds it (open as long as this one is copied)
  // and its name there, where its companion lies on a disk without extended attributes.
  int sourceParent = AT_FDCWD;
  std::string sourceName;
  // Where the new folder lies: the folder that holds it (open as long as this one is copied) and
  // its name there.
  int destinationParent = -1;
  std::string destinationName;
  bool keepPrivate = false;
  // Whether the copy lies on a disk without extended attributes, where what the folder holds is
  // read for such a copy (TBXLeaveOutCompanions).
  TBXCompanionListing listing = TBXCompanionListing::shown;
  struct stat status {};
  // The new folder's identity, recorded when the walk lets go of this level.
  struct stat destinationStatus {};
  std::vector<TBXFolderEntry> entries;
  size_t next = 0;
};

// The levels a copy holds open, the deepest ones: a tree of any depth costs the copy a bounded
// number of descriptors (two a level, far under the usual limit of 1,024), and a level let go of
// is opened again, source and copy, through ".." of the level below it.
constexpr size_t kOpenLevels = 32;

// Lets go of the level that fell out of the deepest kOpenLevels once the stack grew by one.
int32_t letGoOfShallowLevel(std::vector<std::unique_ptr<FolderCopy>> &stack) {
  if (stack.size() <= kOpenLevels)
    return 0;
  FolderCopy &level = *stack[stack.size() - kOpenLevels - 1];
  if (!level.source.valid())
    return 0;
  if (fstat(level.destination.get(), &level.destinationStatus) != 0)
    return errnoToOSErr();
  level.source.reset(-1);
  level.destination.reset(-1);
  return 0;
}

// Opens ".." of an open folder, only while it is the folder of `expected` (-43 where the folder
// below was moved elsewhere meanwhile).
int32_t reopenThroughParent(int below, const struct stat &expected, UniqueDescriptor &folder) {
  folder.reset(TBXOpenFolderAt(below, ".."));
  struct stat status {};
  if (!folder.valid() || fstat(folder.get(), &status) != 0)
    return errnoToOSErr();
  if (status.st_dev != expected.st_dev || status.st_ino != expected.st_ino) {
    folder.reset(-1);
    return kFileNotFoundError;
  }
  return 0;
}

// Before the folder on top of the stack is finished (which needs the folder that holds its copy)
// and popped, opens the level above it again where the walk let go of it.
int32_t reopenLevelAbove(std::vector<std::unique_ptr<FolderCopy>> &stack) {
  if (stack.size() < 2 || stack[stack.size() - 2]->source.valid())
    return 0;
  FolderCopy &below = *stack.back();
  FolderCopy &above = *stack[stack.size() - 2];
  if (int32_t status = reopenThroughParent(below.source.get(), above.status, above.source);
      status != 0)
    return status;
  if (int32_t status =
          reopenThroughParent(below.destination.get(), above.destinationStatus, above.destination);
      status != 0)
    return status;
  below.destinationParent = above.destination.get();
  return 0;
}

// Opens a source folder (never through a link, and only the folder that was looked at), reads its
// entries (the companions "._name" of a disk without extended attributes go with their items, not
// as items of their own; onto such a disk, no "._name" that would pass for a companion in the copy
// though it is none here goes either) and puts it on the stack with the open folder made for it.
int32_t pushFolderCopy(int sourceParent, const char *sourceName, const struct stat &expected,
                       int destination, const ItemPlace &place, bool keepPrivate,
                       TBXCompanionListing listing,
                       std::vector<std::unique_ptr<FolderCopy>> &stack) {
  auto copy = std::make_unique<FolderCopy>();
  copy->listing = listing;
  copy->destination.reset(destination);
  copy->sourceParent = sourceParent;
  copy->sourceName = sourceName;
  copy->destinationParent = place.folder;
  copy->destinationName = place.name;
  copy->keepPrivate = keepPrivate;
  copy->source.reset(TBXOpenFolderAt(sourceParent, sourceName));
  if (!copy->source.valid())
    return errnoToOSErr();
  if (fstat(copy->source.get(), &copy->status) != 0)
    return errnoToOSErr();
  if (copy->status.st_dev != expected.st_dev || copy->status.st_ino != expected.st_ino)
    return kFileNotFoundError; // swapped since it was looked at
  if (int failure = TBXReadFolderEntries(copy->source.get(), &copy->entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  TBXLeaveOutCompanions(copy->source.get(), copy->entries, listing);
  stack.push_back(std::move(copy));
  return 0;
}

// Copies one entry of a source folder into the new folder; a folder is made and put on the stack.
// With `made`, the folder copied into is one that others may change: what is made there is noted
// once it is known to be the item just made, and a folder stays private until the whole copy is
// complete.
int32_t copyEntryAt(FolderCopy &folder, const std::string &name, CopyBuffer &buffer,
                    std::vector<std::unique_ptr<FolderCopy>> &stack, MadeEntry *made) {
  const int source = folder.source.get();
  const int destination = folder.destination.get();
  struct stat status {};
  if (fstatat(source, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errnoToOSErr();
  if (S_ISLNK(status.st_mode))
    return copyLinkAt(source, name.c_str(), destination, status, made);
  if (S_ISREG(status.st_mode)) {
    const UniqueDescriptor input(openat(source, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input.valid())
      return errnoToOSErr();
    const int32_t result =
        copyOpenFileAt(input.get(), {source, name.c_str()}, destination, name.c_str(), buffer,
                       made != nullptr ? &made->status : nullptr);
    if (made != nullptr)
      made->made = result == 0;
    return result;
  }
  if (S_ISFIFO(status.st_mode)) {
    if (mkfifoat(destination, name.c_str(), status.st_mode & 07777) != 0)
      return errnoToOSErr();
    return made != nullptr ? noteItemJustMade(destination, name.c_str(), S_IFIFO, made) : 0;
  }
  if (!S_ISDIR(status.st_mode))
    return kParameterError; // devices and sockets are not copied
  // Inside a folder of the copy's own, closed to others, a folder is made open to its owner until
  // its contents are in; where others may change the folder, private and taken only when it is the
  // folder just made.
  const mode_t mode = made != nullptr ? 0700 : (status.st_mode & 07777) | 0700;
  if (mkdirat(destination, name.c_str(), mode) != 0)
    return errnoToOSErr();
  struct stat opened {};
  const int newFolder =
      made != nullptr
          ? TBXOpenFolderJustMade(destination, name.c_str(), mode, &opened)
          : openat(destination, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (newFolder < 0)
    return errnoToOSErr();
  if (made != nullptr) {
    made->made = made->folder = true;
    made->status = opened;
    made->source = status;
  }
  return pushFolderCopy(source, name.c_str(), status, newFolder, {destination, name.c_str()},
                        made != nullptr, folder.listing, stack);
}

// Copies the whole tree below the two open top folders, depth first through an explicit stack.
// With `madeAtTop`, the top folder is one that was there before and that others may change: the
// items made in it are noted with their status, so that a failed copy takes away only those.
int32_t copyTree(std::vector<std::unique_ptr<FolderCopy>> &stack,
                 std::vector<MadeEntry> *madeAtTop) {
  CopyBuffer buffer;
  while (!stack.empty()) {
    FolderCopy &folder = *stack.back();
    if (folder.next < folder.entries.size()) {
      const std::string &name = folder.entries[folder.next++].name;
      MadeEntry *made = nullptr;
      if (stack.size() == 1 && madeAtTop != nullptr) {
        made = &madeAtTop->emplace_back();
        made->name = name;
      }
      if (int32_t status = copyEntryAt(folder, name, buffer, stack, made); status != 0)
        return status;
      if (int32_t status = letGoOfShallowLevel(stack); status != 0)
        return status;
      continue;
    }
    if (int32_t status = reopenLevelAbove(stack); status != 0)
      return status;
    const int source = folder.source.get(), destination = folder.destination.get();
    const ItemPlace from{folder.sourceParent, folder.sourceName.c_str()};
    const ItemPlace to{folder.destinationParent, folder.destinationName.c_str()};
    if (!(folder.keepPrivate
              ? copyStatusKeepingPrivate(source, destination, folder.status, from, to)
              : copyDescriptorStatus(source, destination, folder.status, from, to)))
      return errnoToOSErr();
    stack.pop_back();
  }
  return 0;
}

// Gives the folders made in an existing destination their owner, group and mode once the whole
// copy is in: first every item is checked to be where it was made, so that a copy someone
// renamed away fails before any folder opens to others. Once one has opened, a failure leaves
// the complete copy in place (*opened), as something may have been put into that folder since.
int32_t finishMadeAtTop(int top, const std::vector<MadeEntry> &madeAtTop, bool *opened) {
  for (const MadeEntry &entry : madeAtTop)
    if (!TBXNameLeadsTo(top, entry.name.c_str(), entry.status))
      return kFileNotFoundError;
  for (const MadeEntry &entry : madeAtTop) {
    if (!entry.folder)
      continue;
    const UniqueDescriptor folder(
        openat(top, entry.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder.valid() || fstat(folder.get(), &status) != 0 ||
        status.st_ino != entry.status.st_ino || status.st_dev != entry.status.st_dev)
      return kFileNotFoundError;
    if (!givePrivateItemItsOwnerAndMode(folder.get(), entry.source))
      return errnoToOSErr();
    *opened = true;
  }
  return 0;
}

// Copies a source folder to the destination path. The destination's folder is opened once, from
// the path the user named; the new top folder is made there closed to others, taken only when it
// is the folder just made, and reached through its descriptor from then on. It gets its owner,
// group and mode only once the whole copy is in, so that no one else may rename anything inside
// a partial copy, which a failure removes wherever someone may have renamed it; an item that
// someone put under its name is left alone. Only the top folder may exist already: its entries
// are then copied into it, and on a failure the items made there are removed while their names
// still lead to them.
int32_t copyFolderTree(const std::string &sourcePath, const std::string &destinationPath) {
  struct stat status {};
  if (lstat(sourcePath.c_str(), &status) != 0)
    return errnoToOSErr();
  const size_t slash = destinationPath.rfind('/');
  const std::string parentPath = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : destinationPath.substr(0, slash);
  const std::string last = destinationPath.substr(slash == std::string::npos ? 0 : slash + 1);
  const char *name = last.empty() ? "." : last.c_str(); // the root is there already
  // Only reached through, so that a folder its user may write but not read (a drop box) serves.
  const UniqueDescriptor parent(open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid())
    return errnoToOSErr();
  const bool madeTop = mkdirat(parent.get(), name, 0700) == 0;
  if (!madeTop && errno != EEXIST)
    return errnoToOSErr();
  struct stat made {};
  UniqueDescriptor top(madeTop ? TBXOpenFolderJustMade(parent.get(), name, 0700, &made)
                               : TBXOpenFolderAt(parent.get(), name));
  if (!top.valid()) {
    if (errno == ENOTDIR || errno == ELOOP)
      errno = EEXIST; // a file or a link of that name
    return errnoToOSErr();
  }
  std::vector<std::unique_ptr<FolderCopy>> stack;
  std::vector<MadeEntry> madeAtTop;
  const int topForWalk = fcntl(top.get(), F_DUPFD_CLOEXEC, 0);
  // Learned once for the copy, from the top it made or copies into.
  const TBXCompanionListing listing = TBXKeepsNoAttributesAt(top.get(), "")
                                          ? TBXCompanionListing::copiedToDiskWithoutAttributes
                                          : TBXCompanionListing::shown;
  int32_t result = topForWalk < 0 ? errnoToOSErr()
                                  : pushFolderCopy(AT_FDCWD, sourcePath.c_str(), status, topForWalk,
                                                   {parent.get(), name}, madeTop, listing, stack);
  if (result == 0)
    result = copyTree(stack, madeTop ? nullptr : &madeAtTop);
  bool opened = false;
  if (result == 0 && madeTop) {
    // A copy that someone renamed away fails rather than pass for one under its name.
    if (!TBXNameLeadsTo(parent.get(), name, made))
      result = kFileNotFoundError;
    else if (!givePrivateItemItsOwnerAndMode(top.get(), status))
      result = errnoToOSErr();
  } else if (result == 0) {
    result = finishMadeAtTop(top.get(), madeAtTop, &opened);
  }
  if (result == 0 || opened)
    return result;
  // A copy that failed takes away what it made: a partial tree never passes for a copy.
  stack.clear();
  if (madeTop)
    TBXRemoveHeldOwnTree(parent.get(), name, top.get(), made);
  for (const MadeEntry &entry : madeAtTop)
    if (entry.made)
      TBXRemoveOwnTreeAt(top.get(), entry.name.c_str(), entry.status);
  return result;
}

std::string withoutTrailingSlash(const char *path) {
  std::string text(path);
  if (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

// The tests both folder primitives make before they act.
int32_t checkFolderSource(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (!specIsFolder(source))
    return specIsFile(source) ? kParameterError : kDirectoryNotFoundError;
  if (source->posixPathText == nullptr || destination == nullptr ||
      destination->posixPathText == nullptr)
    return kParameterError;
  const std::string from = withoutTrailingSlash(source->posixPathText);
  const std::string to = withoutTrailingSlash(destination->posixPathText);
  const int failure = TBXCheckFolderNotIntoItself(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                                  TBXFolderDestination::atTheName);
  if (failure == EINVAL)
    return kFolderIntoItselfError;
  errno = failure;
  return failure == 0 ? 0 : errnoToOSErr();
}

} // namespace

int32_t copyPosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (int32_t status = checkFolderSource(source, destination); status != 0)
    return status;
  return copyFolderTree(withoutTrailingSlash(source->posixPathText),
                        withoutTrailingSlash(destination->posixPathText));
}

int32_t renamePosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (int32_t status = checkFolderSource(source, destination); status != 0)
    return status;
  // A disk known to lose a renamed folder's contents (fusefat, archivemount) has the folder
  // rebuilt entry by entry; another FUSE disk that answers success and loses them has the move
  // answer that error, with nothing removed.
  const std::string from = withoutTrailingSlash(source->posixPathText);
  const std::string to = withoutTrailingSlash(destination->posixPathText);
  return TBXRenameFolder(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : errnoToOSErr();
}

} // namespace varnel
