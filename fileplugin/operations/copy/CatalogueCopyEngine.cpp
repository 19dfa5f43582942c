// The copy half of the catalogue copy engine: files with all their forks and folder trees depth
// first, with the catalogue information of every item.
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"

#include "fileplugin/core/ErrorCodes.h"

#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/FolderIntoItself.h>
#include <CoreServices/FolderWalk.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <vector>

namespace varnel {

namespace {

constexpr uint32_t kLargestCopyBuffer = 0x4000000;
constexpr uint32_t kSmallestCopyBuffer = 1024;
constexpr ItemCount kItemsPerBatch = 80;
constexpr uint16_t kOwnerAllBits = 0700;
constexpr OSType kBusyFileType = 0x627A7920;        // 'bzy '
constexpr OSType kSymbolicLinkType = 0x736C6E6B;    // 'slnk'
constexpr OSType kSymbolicLinkCreator = 0x72686170; // 'rhap'
// 1946-02-14 00:34:56 as seconds since 1904: the date a new top folder carries until the copy
// has finished, so that a half-made copy never passes for a finished one by its date.
constexpr uint32_t kCopyInProgressDate = 0x4F3AFDB0;
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

// A block of the Memory Manager, freed when it goes.
class PointerBlock {
public:
  explicit PointerBlock(Size bytes) : block_(NewPtr(bytes)) {}
  ~PointerBlock() { DisposePtr(block_); }
  PointerBlock(const PointerBlock &) = delete;
  PointerBlock &operator=(const PointerBlock &) = delete;
  template <typename T> T *as() const { return reinterpret_cast<T *>(block_); }
  bool valid() const { return block_ != nullptr; }

private:
  Ptr block_;
};

struct CopyEngineState {
  char *buffer = nullptr;
  uint32_t bufferSize = 0;
  bool dropBox = false;
  bool localDestination = true;
  bool serverCopy = false;
  // A destination on a disk without extended attributes keeps an item's Finder information in
  // its companion "._name": the copy writes one only for what the source keeps (never the busy
  // marker), and leaves the creation date to the disk, as cp does, rather than give every copy a
  // companion that holds nothing else. What it copies of a folder is read for such a copy
  // (kTBXIterateForCopyWithoutAttributes).
  bool destinationKeepsAttributes = true;
};

// The catalogue information a copy gives its items (see destinationKeepsAttributes).
FSCatalogInfoBitmap settableInfo(const CopyEngineState &state) {
  return state.destinationKeepsAttributes ? kFSCatInfoSettableInfo
                                          : kFSCatInfoSettableInfo & ~kFSCatInfoCreateDate;
}

// One folder to be copied: where it is, the folder made for it, how deep it lies, and the
// catalogue information the new folder gets once everything inside it is in.
struct CopyWorkItem {
  FSRef source;
  FSRef newFolder;
  uint32_t depth;
  FSCatalogInfo information;
};

// The name a copy is made under: the caller's catalogue name for the item copied, and for an item
// inside a folder being copied also its name as its folder holds it, which it is made under. The
// catalogue shows a name that is not UTF-8 in Mac Roman: made again from that text, the copy's
// name would have other bytes than its source's.
struct CopyName {
  const HFSUniStr255 &catalogue;
  const std::string *bytes = nullptr;
};

OSErr createFileNamed(const FSRef *folder, const CopyName &name, FSCatalogInfoBitmap which,
                      const FSCatalogInfo &info, FSRef *newFile) {
  if (name.bytes)
    return TBXCreateFileWithPOSIXName(folder, *name.bytes, which, &info, newFile);
  return FSCreateFileUnicode(folder, name.catalogue.length, name.catalogue.unicode, which, &info,
                             newFile, nullptr);
}

// With `hold`, the new folder is held from the moment it is made.
OSErr createFolderNamed(const FSRef *parent, const CopyName &name, FSCatalogInfoBitmap which,
                        const FSCatalogInfo &info, FSRef *newFolder,
                        TBXFolderHold *hold = nullptr) {
  if (hold)
    return TBXCreateHeldDirectoryUnicode(parent, name.catalogue.length, name.catalogue.unicode,
                                         which, &info, newFolder, hold);
  if (name.bytes)
    return TBXCreateDirectoryWithPOSIXName(parent, *name.bytes, which, &info, newFolder);
  return FSCreateDirectoryUnicode(parent, name.catalogue.length, name.catalogue.unicode, which,
                                  &info, newFolder, nullptr, nullptr);
}

// Closes an open fork when it goes.
class OpenForkGuard {
public:
  OpenForkGuard() = default;
  ~OpenForkGuard() {
    if (fork_ != 0)
      FSCloseFork(fork_);
  }
  OpenForkGuard(OpenForkGuard &&other) noexcept : fork_(other.fork_) { other.fork_ = 0; }
  OpenForkGuard(const OpenForkGuard &) = delete;
  OpenForkGuard &operator=(const OpenForkGuard &) = delete;
  FSIORefNum *out() { return &fork_; }
  FSIORefNum get() const { return fork_; }
  // Closes the fork now with the disk's last word on what was written into it: a network or FUSE
  // disk (sshfs, NFS) reports a write it could not keep only there.
  OSErr close() {
    const FSIORefNum fork = fork_;
    fork_ = 0;
    return fork != 0 ? FSCloseFork(fork) : noErr;
  }

private:
  FSIORefNum fork_ = 0;
};

// Holds a folder while the copy fills it, so that the items made in it are reached through the
// open folder; a folder that cannot be held is filled all the same.
class FolderHoldGuard {
public:
  explicit FolderHoldGuard(const FSRef *folder) : error_(TBXHoldFolder(folder, &hold_)) {}
  ~FolderHoldGuard() { TBXReleaseFolder(hold_); }
  FolderHoldGuard(const FolderHoldGuard &) = delete;
  FolderHoldGuard &operator=(const FolderHoldGuard &) = delete;
  OSErr error() const { return error_; }
  int descriptor() const { return TBXDescriptorOfFolderHold(hold_); }

private:
  TBXFolderHold hold_ = nullptr;
  OSErr error_;
};

// The new top folder of a folder copy, held by descriptor with the folder it is made in from its
// creation to its removal: a failed copy takes back its own tree wherever another user may have
// renamed it, and never what they put under its name.
class HeldCopyTop {
public:
  explicit HeldCopyTop(const FSRef *destinationFolder) : destination_(destinationFolder) {}
  ~HeldCopyTop() { TBXReleaseFolder(top_); }
  HeldCopyTop(const HeldCopyTop &) = delete;
  HeldCopyTop &operator=(const HeldCopyTop &) = delete;
  OSErr error() const { return destination_.error(); }
  // Where the top's hold goes as it is made.
  TBXFolderHold *hold() { return &top_; }
  // Whether the top's name in the destination still leads to the top that `reference` names.
  bool standsAtItsName(const FSRef *reference) const {
    std::string name;
    struct stat made {};
    const int top = TBXDescriptorOfFolderHold(top_);
    return top >= 0 && fstat(top, &made) == 0 && TBXGetPOSIXNameOfRef(reference, &name) == noErr &&
           TBXNameLeadsTo(destination_.descriptor(), name.c_str(), made);
  }
  // Removes the top that `reference` names, if it was made.
  void remove(const FSRef *reference) const {
    std::string name;
    struct stat made {};
    const int top = TBXDescriptorOfFolderHold(top_);
    if (top >= 0 && fstat(top, &made) == 0 && TBXGetPOSIXNameOfRef(reference, &name) == noErr)
      TBXRemoveHeldOwnTree(destination_.descriptor(), name.c_str(), top, made);
  }

private:
  FolderHoldGuard destination_;
  TBXFolderHold top_ = nullptr;
};

FileInfo &fileInfoOf(FSCatalogInfo &info) {
  return *reinterpret_cast<FileInfo *>(info.finderInfo);
}

bool isFolder(const FSCatalogInfo &info) {
  return (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

// The system time zone's offset from GMT at the in-progress date, worked out once.
int32_t timeZoneOffsetAtCopyDate() {
  static const int32_t offset = [] {
    const time_t moment = static_cast<time_t>(kCopyInProgressDate) - kSecondsFrom1904To1970;
    struct tm local {};
    return localtime_r(&moment, &local) ? static_cast<int32_t>(local.tm_gmtoff) : 0;
  }();
  return offset;
}

// Copies the source fork from its start into the destination fork's start, until a read answers
// nothing: its size shown, `count`, only reserves the space, since a share's client shows the
// length it last learned and its server may hold more.
OSErr copyForkData(FSIORefNum sourceFork, FSIORefNum destinationFork, const CopyEngineState &state,
                   uint64_t count) {
  // Reserving the space only helps; a file system that cannot still takes the data.
  FSAllocateFork(destinationFork, kFSAllocDefaultFlags, fsFromStart, 0, count, nullptr);
  uint64_t copied = 0;
  for (;;) {
    ByteCount got = 0;
    const OSErr read = FSReadFork(sourceFork, fsAtMark, 0, state.bufferSize, state.buffer, &got);
    if (read != noErr && read != eofErr)
      return read;
    if (got == 0)
      break;
    // A local volume takes whole blocks of 512 bytes; the size is set exactly afterwards.
    ByteCount toWrite = got;
    if (state.localDestination && got % 512 != 0)
      toWrite = std::min<ByteCount>((got + 511) / 512 * 512, state.bufferSize);
    if (OSErr error = FSWriteFork(destinationFork, fsAtMark, 0, toWrite, state.buffer, nullptr);
        error != noErr)
      return error;
    if (toWrite != got)
      if (OSErr error =
              FSSetForkPosition(destinationFork, fsFromMark, -static_cast<SInt64>(toWrite - got));
          error != noErr)
        return error;
    copied += got;
    if (read == eofErr)
      break;
  }
  if (state.localDestination && copied % 512 != 0)
    return FSSetForkSize(destinationFork, fsFromStart, static_cast<SInt64>(copied));
  return noErr;
}

OSErr copyOneFork(const FSRef *source, FSIORefNum destinationFork, const HFSUniStr255 &name,
                  uint64_t size, const CopyEngineState &state) {
  OpenForkGuard sourceFork;
  if (OSErr error = FSOpenFork(source, name.length, name.unicode, fsRdPerm, sourceFork.out());
      error != noErr)
    return error;
  return copyForkData(sourceFork.get(), destinationFork, state, size);
}

// Every fork of the source into the destination. Into a drop box, where the new item may no
// longer be opened once made, every destination fork is created and opened first.
OSErr copyAllForks(const FSRef *source, const FSRef *destination, const CopyEngineState &state) {
  // A companion is copied whole only where the destination keeps no attributes either: learned
  // once for the copy, so that a copy onto an ordinary disk asks nothing more of each file.
  bool companionCopied = false;
  if (!state.destinationKeepsAttributes)
    if (OSErr error = TBXCopyCompanionOfRef(source, destination, &companionCopied); error != noErr)
      return error;
  struct RememberedFork {
    HFSUniStr255 name;
    uint64_t size;
    OpenForkGuard destination;
  };
  std::list<RememberedFork> remembered;
  CatPositionRec iterator{};
  for (;;) {
    HFSUniStr255 name{};
    SInt64 size = 0;
    OSErr error = FSIterateForks(source, &iterator, &name, &size, nullptr);
    if (error == errFSNoMoreItems)
      break;
    if (error != noErr)
      return error;
    if (companionCopied && name.length != 0)
      continue; // the resource fork came with the companion
    // A file's data fork is there from its creation; only the other forks are created.
    if (name.length != 0) {
      error = FSCreateFork(destination, name.length, name.unicode);
      if (error == errFSForkExists && !state.localDestination)
        error = noErr;
      if (error == afpAccessDenied && state.dropBox)
        error = noErr;
      if (error != noErr)
        return error;
    }
    // A data fork that shows nothing may hold data all the same, where a share's client shows the
    // length it last learned; another fork's size is its own.
    if (size == 0 && name.length != 0)
      continue;
    OpenForkGuard destinationFork;
    if (error = FSOpenFork(destination, name.length, name.unicode, fsWrPerm, destinationFork.out());
        error != noErr)
      return error;
    if (state.dropBox) {
      remembered.push_back({name, static_cast<uint64_t>(size), std::move(destinationFork)});
      continue;
    }
    if (error =
            copyOneFork(source, destinationFork.get(), name, static_cast<uint64_t>(size), state);
        error != noErr)
      return error;
    if (error = destinationFork.close(); error != noErr)
      return error;
  }
  for (RememberedFork &fork : remembered) {
    if (OSErr error = copyOneFork(source, fork.destination.get(), fork.name, fork.size, state);
        error != noErr)
      return error;
    if (OSErr error = fork.destination.close(); error != noErr)
      return error;
  }
  return noErr;
}

// Removes a file that a failed copy made; its lock does not hold back a copy's own removal.
void removeFailedCopy(const FSRef *item) {
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(item, kFSCatInfoSettableInfo, &info, nullptr, nullptr, nullptr) != noErr)
    return;
  if (info.nodeFlags & kFSNodeLockedMask) {
    info.nodeFlags &= static_cast<UInt16>(~kFSNodeLockedMask);
    FSSetCatalogInfo(item, kFSCatInfoNodeFlags, &info);
  }
  FSDeleteObject(item);
}

// The catalogue information gives a date before 1904, which it cannot carry, as 1904's first
// second: such a date of the source is given to its copy from the source's own dates, so that the
// copy keeps it rather than take 1904 for it. `which` names the dates the copy was given.
OSErr keepDatesBefore1904(const FSRef *source, const FSRef *copy, const FSCatalogInfo &info,
                          FSCatalogInfoBitmap which) {
  const auto earliest = [](const UTCDateTime &date) {
    return date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0;
  };
  FSCatalogInfoBitmap early = 0;
  if ((which & kFSCatInfoCreateDate) && earliest(info.createDate))
    early |= kFSCatInfoCreateDate;
  if ((which & kFSCatInfoContentMod) && earliest(info.contentModDate))
    early |= kFSCatInfoContentMod;
  if ((which & kFSCatInfoAccessDate) && earliest(info.accessDate))
    early |= kFSCatInfoAccessDate;
  if (early == 0)
    return noErr;
  TBXItemDates dates{};
  if (OSErr error = TBXGetItemDates(source, &dates); error != noErr)
    return error;
  return TBXSetItemDates(copy, early, &dates);
}

// Puts the kept information back on a copied file, giving way step by step where the destination
// refuses part of it.
OSErr restoreFileInformation(const FSRef *file, const FSCatalogInfo &info,
                             FSCatalogInfoBitmap settable) {
  const FileInfo &finder = *reinterpret_cast<const FileInfo *>(info.finderInfo);
  const bool symbolicLink =
      finder.fileType == kSymbolicLinkType && finder.fileCreator == kSymbolicLinkCreator;
  const FSCatalogInfoBitmap attempts[] = {settable, kFSCatInfoFinderInfo | kFSCatInfoNodeFlags,
                                          kFSCatInfoFinderInfo, kFSCatInfoPermissions};
  const FSCatalogInfoBitmap linkAttempts[] = {kFSCatInfoNodeFlags | kFSCatInfoPermissions,
                                              kFSCatInfoNodeFlags};
  const FSCatalogInfoBitmap *first = symbolicLink ? linkAttempts : attempts;
  const size_t count = symbolicLink ? std::size(linkAttempts) : std::size(attempts);
  for (size_t index = 0; index < count; ++index) {
    const OSErr error = FSSetCatalogInfo(file, first[index], &info);
    if (error != afpAccessDenied)
      return error;
  }
  return noErr; // the last refusal is accepted
}

// With `keepsItsName`, the copy is made in a folder that others may change: its data fork is held
// open from its creation, and a copy whose name no longer leads to it at the end (renamed away
// while it was filled) fails with -43 and is emptied through that fork, wherever it was moved.
OSErr copyFileWithForks(const FSRef *source, FSCatalogInfo info, const FSRef *destinationFolder,
                        const CopyName &name, const CopyEngineState &state, FSRef *newRef,
                        bool keepsItsName = false) {
  fileInfoOf(info).finderFlags &= static_cast<UInt16>(~kHasBeenInited);
  if (state.serverCopy) {
    FSRefParam request{};
    request.ref = source;
    request.parentRef = destinationFolder;
    request.nameLength = name.catalogue.length;
    request.name = name.catalogue.unicode;
    request.newRef = newRef;
    if (PBFSCopyFileSync(&request) == noErr)
      return noErr;
  }
  const FSCatalogInfo kept = info;
  if (!state.dropBox) {
    if (state.destinationKeepsAttributes)
      fileInfoOf(info).fileType = kBusyFileType;
    info.nodeFlags &= static_cast<UInt16>(~kFSNodeLockedMask);
    info.permissions.mode |= kOwnerAllBits;
  }
  FSRef newFile{};
  OSErr status = createFileNamed(destinationFolder, name, settableInfo(state), info, &newFile);
  if (status == afpAccessDenied) {
    info.permissions = kept.permissions;
    status = createFileNamed(destinationFolder, name, settableInfo(state), info, &newFile);
    if (status == afpAccessDenied)
      return kCreationRefusedTwice;
  }
  if (status != noErr)
    return status;
  OpenForkGuard held;
  if (keepsItsName && !state.dropBox &&
      FSOpenFork(&newFile, 0, nullptr, fsRdWrPerm, held.out()) == fnfErr)
    return fnfErr; // renamed away as it appeared, before anything was written into it
  status = copyAllForks(source, &newFile, state);
  if (status == noErr && !state.dropBox)
    status = restoreFileInformation(&newFile, kept, settableInfo(state));
  if (status == noErr && !state.dropBox)
    status = keepDatesBefore1904(source, &newFile, kept, settableInfo(state));
  if (status == noErr && held.get() != 0 &&
      FSGetCatalogInfo(&newFile, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == fnfErr)
    status = fnfErr;
  if (status != noErr && status != dupFNErr) {
    removeFailedCopy(&newFile);
    // Removed, or where someone moved it: either way its data goes.
    if (held.get() != 0)
      FSSetForkSize(held.get(), fsFromStart, 0);
    return status;
  }
  if (status == noErr && newRef)
    *newRef = newFile;
  return status;
}

// A new folder made from a source folder's information, with its own forks; with `hold`, held
// from the moment it is made.
OSErr createFolderCopy(const FSRef *source, FSCatalogInfo info, const FSRef *parent,
                       const CopyName &name, const CopyEngineState &state, FSRef *newFolder,
                       TBXFolderHold *hold = nullptr) {
  fileInfoOf(info).finderFlags &= static_cast<UInt16>(~kHasBeenInited);
  info.permissions.mode |= kOwnerAllBits;
  if (OSErr error = createFolderNamed(parent, name, settableInfo(state), info, newFolder, hold);
      error != noErr)
    return error;
  return copyAllForks(source, newFolder, state);
}

// Refuses a destination that is the source folder or lies inside it.
OSErr checkNotInsideSource(const FSRef *source, const FSRef *destinationFolder) {
  const int failure = folderIntoItselfFailure(source, destinationFolder);
  if (failure == EINVAL)
    return kCopyIntoItselfError;
  return failure == 0 ? noErr : TBXOSErrFromErrno(failure);
}

struct BulkBuffers {
  PointerBlock infos{static_cast<Size>(kItemsPerBatch * sizeof(FSCatalogInfo))};
  PointerBlock refs{static_cast<Size>(kItemsPerBatch * sizeof(FSRef))};
  PointerBlock names{static_cast<Size>(kItemsPerBatch * sizeof(HFSUniStr255))};
  bool valid() const { return infos.valid() && refs.valid() && names.valid(); }
};

// An entry that is neither file, link nor folder, copied as the default engine copies it: a FIFO
// is made anew in the folder's copy (open as `folderCopy`) with its mode, and a socket or a
// device, whose data no file can hold, is refused (-50) rather than copied as an empty file.
OSErr copySpecialEntry(const FSCatalogInfo &info, int folderCopy, const std::string &name) {
  if ((info.permissions.mode & S_IFMT) != S_IFIFO || folderCopy < 0)
    return kParameterError;
  if (mkfifoat(folderCopy, name.c_str(), info.permissions.mode & 07777) != 0)
    return TBXOSErrFromErrno(errno);
  return noErr;
}

bool isSpecialEntry(const FSCatalogInfo &info) {
  const mode_t type = info.permissions.mode & S_IFMT;
  return type == S_IFIFO || type == S_IFSOCK || type == S_IFCHR || type == S_IFBLK;
}

// Copies one entry of a folder into the folder's copy (open as `folderCopy`) under the entry's
// own name; a folder made goes to `subfolders`, open to its owner until its contents are in.
OSErr copyFolderEntry(const FSRef &entry, const FSCatalogInfo &info,
                      const HFSUniStr255 &catalogueName, const CopyWorkItem &work, int folderCopy,
                      const CopyEngineState &state, std::list<CopyWorkItem> &subfolders) {
  std::string ownName;
  if (OSErr error = TBXGetPOSIXNameOfRef(&entry, &ownName); error != noErr)
    return error;
  if (isSpecialEntry(info))
    return copySpecialEntry(info, folderCopy, ownName);
  const CopyName name{catalogueName, &ownName};
  if (!isFolder(info))
    return copyFileWithForks(&entry, info, &work.newFolder, name, state, nullptr);
  FSRef newFolder{};
  if (OSErr error = createFolderCopy(&entry, info, &work.newFolder, name, state, &newFolder);
      error != noErr)
    return error;
  FSCatalogInfo kept = info;
  fileInfoOf(kept).finderFlags &= static_cast<UInt16>(~kHasBeenInited);
  subfolders.push_back({entry, newFolder, work.depth + 1, kept});
  return noErr;
}

// Gives every copied folder below the top its source's information, the deepest first, so that
// none is closed to its owner, nor its dates changed, while anything is still made inside it.
OSErr restoreFolderInformation(const std::list<CopyWorkItem> &work, const CopyEngineState &state) {
  for (auto folder = work.rbegin(); folder != work.rend(); ++folder) {
    if (folder->depth == 0)
      continue;
    if (OSErr error =
            FSSetCatalogInfo(&folder->newFolder, settableInfo(state), &folder->information);
        error != noErr && error != afpAccessDenied)
      return error;
    if (OSErr error = keepDatesBefore1904(&folder->source, &folder->newFolder, folder->information,
                                          settableInfo(state));
        error != noErr)
      return error;
  }
  return noErr;
}

// Copies the entries of one folder into its new folder; the subfolders made go to `subfolders`.
// An entry that fails is left out and its failure kept in firstFailure.
OSErr copyFolderEntries(const CopyWorkItem &work, const BulkBuffers &bulk,
                        const CopyEngineState &state, std::list<CopyWorkItem> &subfolders,
                        OSErr &firstFailure) {
  const FolderHoldGuard destination(&work.newFolder);
  FSIterator iterator = nullptr;
  const FSIteratorFlags flags = state.destinationKeepsAttributes
                                    ? FSIteratorFlags{kFSIterateFlat}
                                    : FSIteratorFlags{kTBXIterateForCopyWithoutAttributes};
  OSErr error = FSOpenIterator(&work.source, flags, &iterator);
  // A folder that may not be read is left out, and the copy says so.
  if (error == afpAccessDenied) {
    if (firstFailure == noErr)
      firstFailure = error;
    return noErr;
  }
  if (error != noErr)
    return error;
  auto *infos = bulk.infos.as<FSCatalogInfo>();
  auto *refs = bulk.refs.as<FSRef>();
  auto *names = bulk.names.as<HFSUniStr255>();
  do {
    ItemCount count = 0;
    error = FSGetCatalogInfoBulk(iterator, kItemsPerBatch, &count, nullptr, kFSCatInfoSettableInfo,
                                 infos, refs, nullptr, names);
    for (ItemCount index = 0; index < count; ++index) {
      const OSErr itemStatus = copyFolderEntry(refs[index], infos[index], names[index], work,
                                               destination.descriptor(), state, subfolders);
      if (itemStatus != noErr && firstFailure == noErr)
        firstFailure = itemStatus;
    }
  } while (error == noErr);
  FSCloseIterator(iterator);
  if (error == afpAccessDenied && firstFailure == noErr)
    firstFailure = error;
  return error == errFSNoMoreItems || error == afpAccessDenied ? noErr : error;
}

OSErr copyFolderTree(const FSRef *source, const FSCatalogInfo &sourceInfo,
                     const FSRef *destinationFolder, const HFSUniStr255 &name,
                     const CopyEngineState &state, FSRef *newRef) {
  if (OSErr error = checkNotInsideSource(source, destinationFolder); error != noErr)
    return error;
  const BulkBuffers bulk;
  if (!bulk.valid())
    return kParameterError;
  FSCatalogInfo topInfo = sourceInfo;
  if (!state.dropBox)
    topInfo.createDate =
        UTCDateTime{0, static_cast<UInt32>(kCopyInProgressDate + timeZoneOffsetAtCopyDate()), 0};
  // The top stays closed to everyone but its maker, with the owner and group it is made with (-1
  // keeps them), until everything inside it is in: no one else may rename anything inside the
  // partial copy, which a failed copy removes.
  topInfo.permissions.mode = static_cast<UInt16>((sourceInfo.permissions.mode & ~07777) | 0700);
  topInfo.permissions.userID = topInfo.permissions.groupID = static_cast<UInt32>(-1);
  HeldCopyTop held(destinationFolder);
  if (held.error() != noErr)
    return held.error();
  FSRef newTop{};
  if (OSErr error = createFolderCopy(source, topInfo, destinationFolder, CopyName{name}, state,
                                     &newTop, held.hold());
      error != noErr) {
    held.remove(&newTop);
    return error;
  }
  // Each folder, and its copy, is reached from its parent kept by the walk, whatever its depth.
  const TBXFolderWalkScope walk;
  // Depth first: the subfolders of a folder go right after it in the list.
  std::list<CopyWorkItem> work{{*source, newTop, 0, sourceInfo}};
  OSErr firstFailure = noErr;
  for (auto current = work.begin(); current != work.end(); ++current) {
    std::list<CopyWorkItem> subfolders;
    if (OSErr error = copyFolderEntries(*current, bulk, state, subfolders, firstFailure);
        error != noErr) {
      held.remove(&newTop);
      return error;
    }
    work.splice(std::next(current), subfolders);
  }
  // A copy that left something out (an item it could not read or make) takes away what it made:
  // a partial tree never passes for a copy.
  if (firstFailure != noErr) {
    held.remove(&newTop);
    return firstFailure;
  }
  if (!state.dropBox)
    if (OSErr error = restoreFolderInformation(work, state); error != noErr) {
      held.remove(&newTop);
      return error;
    }
  // The top's own information comes last, through the held top itself (the File Manager acts
  // through the descriptor of a held folder), never through its name: someone who may rename in
  // the destination may have put an item of the caller's there, which would be opened to others.
  // A top that was renamed away, before or after, fails the copy rather than pass for it.
  if (!held.standsAtItsName(&newTop)) {
    held.remove(&newTop);
    return fnfErr;
  }
  const FSCatalogInfoBitmap created =
      state.dropBox ? 0 : settableInfo(state) & kFSCatInfoCreateDate;
  OSErr error = FSSetCatalogInfo(&newTop, kFSCatInfoPermissions | created, &sourceInfo);
  if (error == afpAccessDenied && created != 0)
    error = FSSetCatalogInfo(&newTop, created, &sourceInfo);
  if (error == noErr && created != 0)
    error = keepDatesBefore1904(source, &newTop, sourceInfo, created);
  if (error == noErr || error == afpAccessDenied)
    error = held.standsAtItsName(&newTop) ? noErr : fnfErr;
  if (error != noErr) {
    held.remove(&newTop);
    return error;
  }
  if (newRef)
    *newRef = newTop;
  return noErr;
}

// The copy's buffer size, its drop-box, local and server flags.
OSErr prepareState(FSVolumeRefNum sourceVolume, FSVolumeRefNum destinationVolume,
                   const FSRef *destinationFolder, CopyEngineState *state) {
  GetVolParmsInfoBuffer sourceParameters{}, destinationParameters{};
  if (OSErr error = FSGetVolumeParms(sourceVolume, &sourceParameters, sizeof sourceParameters);
      error != noErr)
    return error;
  destinationParameters = sourceParameters;
  if (destinationVolume != sourceVolume)
    if (OSErr error = FSGetVolumeParms(destinationVolume, &destinationParameters,
                                       sizeof destinationParameters);
        error != noErr)
      return error;
  state->bufferSize = copyBufferSizeForGrade(sourceParameters.vMVolumeGrade);
  if (destinationVolume != sourceVolume)
    state->bufferSize =
        std::min(state->bufferSize, copyBufferSizeForGrade(destinationParameters.vMVolumeGrade));
  std::vector<UInt8> path(4096);
  if (OSErr error = FSRefMakePath(destinationFolder, path.data(), static_cast<UInt32>(path.size()));
      error != noErr)
    return error;
  struct stat status {};
  state->dropBox =
      stat(reinterpret_cast<const char *>(path.data()), &status) == 0 && (status.st_mode & 7) == 3;
  state->destinationKeepsAttributes =
      !TBXKeepsNoAttributesAt(AT_FDCWD, reinterpret_cast<const char *>(path.data()));
  state->localDestination = destinationParameters.vMServerAdr == 0;
  state->serverCopy = !state->localDestination &&
                      sourceParameters.vMServerAdr == destinationParameters.vMServerAdr &&
                      (sourceParameters.vMAttrib & (1L << bHasCopyFile)) != 0;
  return noErr;
}

} // namespace

int folderIntoItselfFailure(const FSRef *source, const FSRef *destinationFolder) {
  std::vector<UInt8> sourcePath(PATH_MAX), folderPath(PATH_MAX);
  if (FSRefMakePath(source, sourcePath.data(), static_cast<UInt32>(sourcePath.size())) != noErr ||
      FSRefMakePath(destinationFolder, folderPath.data(), static_cast<UInt32>(folderPath.size())) !=
          noErr)
    return ENOENT;
  return TBXCheckFolderNotIntoItself(AT_FDCWD, reinterpret_cast<const char *>(sourcePath.data()),
                                     AT_FDCWD, reinterpret_cast<const char *>(folderPath.data()),
                                     TBXFolderDestination::atTheName);
}

uint32_t copyBufferSizeForGrade(int32_t grade) {
  if (grade >= 0)
    return kLargestCopyBuffer;
  const int64_t quarter = -static_cast<int64_t>(grade) / 4 / 512 * 512;
  return static_cast<uint32_t>(
      std::clamp<int64_t>(quarter, kSmallestCopyBuffer, kLargestCopyBuffer));
}

int32_t copyFileSystemObject(const FSRef *source, const FSRef *destinationFolder,
                             const HFSUniStr255 *newName, FSRef *newRef) {
  if (source == nullptr || destinationFolder == nullptr)
    return kParameterError;
  FSCatalogInfo sourceInfo{};
  HFSUniStr255 sourceName{};
  if (OSErr error = FSGetCatalogInfo(source, kFSCatInfoSettableInfo | kFSCatInfoVolume, &sourceInfo,
                                     &sourceName, nullptr, nullptr);
      error != noErr)
    return error;
  FSCatalogInfo destinationInfo{};
  if (OSErr error = FSGetCatalogInfo(destinationFolder, kFSCatInfoNodeFlags | kFSCatInfoVolume,
                                     &destinationInfo, nullptr, nullptr, nullptr);
      error != noErr)
    return error;
  CopyEngineState state;
  if (OSErr error =
          prepareState(sourceInfo.volume, destinationInfo.volume, destinationFolder, &state);
      error != noErr)
    return error;
  const PointerBlock buffer(static_cast<Size>(state.bufferSize));
  if (!buffer.valid())
    return MemError();
  state.buffer = buffer.as<char>();
  if (!isFolder(destinationInfo))
    return errFSNotAFolder;
  const HFSUniStr255 &name = newName ? *newName : sourceName;
  // An existing item of the name is left alone: creating the copy then fails with -48.
  FSRef existing{};
  if (OSErr error = FSMakeFSRefUnicode(destinationFolder, name.length, name.unicode,
                                       kTextEncodingUnknown, &existing);
      error != noErr && error != fnfErr)
    return error;
  if (!isFolder(sourceInfo)) {
    // Held while the copy is made, so that the new file is reached through the open folder.
    const FolderHoldGuard destination(destinationFolder);
    return copyFileWithForks(source, sourceInfo, destinationFolder, CopyName{name}, state, newRef,
                             true);
  }
  return copyFolderTree(source, sourceInfo, destinationFolder, name, state, newRef);
}

int32_t copyObjectEntry(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (source == nullptr || destination == nullptr || !destination->parentOnly ||
      destination->leafName == nullptr)
    return kParameterError;
  HFSUniStr255 name{};
  if (OSErr error = FSGetHFSUniStrFromString(destination->leafName, &name); error != noErr)
    return error;
  return copyFileSystemObject(&source->itemRef, &destination->parentRef, &name, nullptr);
}

} // namespace varnel
