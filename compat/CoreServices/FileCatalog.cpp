// Catalogue calls of the File Manager stand-in: references from paths and names, catalogue
// information, creation, renaming and deletion, with the locked state honoured.
#include "AttributeCompanion.h"
#include "DateTimeUtils.h"
#include "DiskOwnership.h"
#include "FileManagerInternal.h"
#include "RenameWithoutReplacing.h"
#include "WorkFolder.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFFileCreationDate.h>
#include <CoreFoundation/CFFileCreationDateText.h>
#include <CoreFoundation/CFVolumes.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tbxfiles;

namespace {

void putBig16(UInt8 *bytes, UInt16 value) {
  bytes[0] = static_cast<UInt8>(value >> 8);
  bytes[1] = static_cast<UInt8>(value);
}
void putBig32(UInt8 *bytes, UInt32 value) {
  putBig16(bytes, static_cast<UInt16>(value >> 16));
  putBig16(bytes + 2, static_cast<UInt16>(value));
}
UInt16 big16(const UInt8 *bytes) {
  return static_cast<UInt16>(bytes[0] << 8 | bytes[1]);
}
UInt32 big32(const UInt8 *bytes) {
  return static_cast<UInt32>(big16(bytes)) << 16 | big16(bytes + 2);
}

// The stored big-endian Finder information as the host-order records of the catalogue.
void finderInfoFromBytes(const UInt8 bytes[32], UInt8 finderInfo[16], UInt8 extFinderInfo[16]) {
  FileInfo info{big32(bytes),
                big32(bytes + 4),
                big16(bytes + 8),
                {static_cast<SInt16>(big16(bytes + 10)), static_cast<SInt16>(big16(bytes + 12))},
                big16(bytes + 14)};
  std::memcpy(finderInfo, &info, 16);
  ExtendedFileInfo extended{};
  for (int index = 0; index < 4; ++index)
    extended.reserved1[index] = static_cast<SInt16>(big16(bytes + 16 + 2 * index));
  extended.extendedFinderFlags = big16(bytes + 24);
  extended.reserved2 = static_cast<SInt16>(big16(bytes + 26));
  extended.putAwayFolderID = static_cast<SInt32>(big32(bytes + 28));
  std::memcpy(extFinderInfo, &extended, 16);
}

void finderInfoToBytes(const UInt8 finderInfo[16], UInt8 bytes[32]) {
  FileInfo info{};
  std::memcpy(&info, finderInfo, 16);
  putBig32(bytes, info.fileType);
  putBig32(bytes + 4, info.fileCreator);
  putBig16(bytes + 8, info.finderFlags);
  putBig16(bytes + 10, static_cast<UInt16>(info.location.v));
  putBig16(bytes + 12, static_cast<UInt16>(info.location.h));
  putBig16(bytes + 14, info.reservedField);
}

void extendedInfoToBytes(const UInt8 extFinderInfo[16], UInt8 bytes[32]) {
  ExtendedFileInfo extended{};
  std::memcpy(&extended, extFinderInfo, 16);
  for (int index = 0; index < 4; ++index)
    putBig16(bytes + 16 + 2 * index, static_cast<UInt16>(extended.reserved1[index]));
  putBig16(bytes + 24, extended.extendedFinderFlags);
  putBig16(bytes + 26, static_cast<UInt16>(extended.reserved2));
  putBig32(bytes + 28, static_cast<UInt32>(extended.putAwayFolderID));
}

// Seconds from 1 January 1970 to 1 January 2001, both UTC.
constexpr double kUnixSecondsAt2001 = 978307200.0;

CFAbsoluteTime absoluteOfTimespec(const timespec &time) {
  return static_cast<double>(time.tv_sec) - kUnixSecondsAt2001 +
         static_cast<double>(time.tv_nsec) / 1e9;
}

// A date as the catalogue carries it: one before 1904 as 1904's first second, one beyond the 48
// bits of seconds as the last they hold.
UTCDateTime utcOfAbsolute(CFAbsoluteTime absolute) {
  UTCDateTime utc{};
  if (UCConvertCFAbsoluteTimeToUTCDateTime(absolute, &utc) == kUTCOverflowErr)
    utc = UTCDateTime{0xFFFF, 0xFFFFFFFF, 0};
  return utc;
}

UTCDateTime utcOfTimespec(const timespec &time) {
  return utcOfAbsolute(absoluteOfTimespec(time));
}

timespec timespecOfAbsolute(CFAbsoluteTime absolute) {
  const double unixTime = absolute + kUnixSecondsAt2001;
  const double whole = std::floor(unixTime);
  timespec time{};
  time.tv_sec = static_cast<time_t>(whole);
  time.tv_nsec = std::min(static_cast<long>((unixTime - whole) * 1e9), 999999999L);
  return time;
}

UInt32 nodeIdOf(const std::string &path, const struct stat &status) {
  bool isRoot = false;
  volumeOfPath(path, &isRoot);
  return isRoot ? fsRtDirID : static_cast<UInt32>(status.st_ino);
}

UInt32 countEntries(int folder, const std::string &name) {
  const int descriptor =
      openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return 0;
  std::vector<TBXFolderEntry> entries;
  TBXReadFolderEntries(descriptor, &entries);
  close(descriptor);
  return static_cast<UInt32>(entries.size());
}

constexpr OSType kSymbolicLinkType = 0x736C6E6B;    // 'slnk'
constexpr OSType kSymbolicLinkCreator = 0x72686170; // 'rhap'

// The Finder information of an item: a link carries none of its own, and shows the type and
// creator that mark links in the catalogue.
void itemFinderInfoBytes(int folder, const std::string &name, const struct stat &status,
                         UInt8 bytes[32], const CompanionPlace *companion = nullptr) {
  if (!S_ISLNK(status.st_mode)) {
    readFinderInfoBytesAt(folder, name, bytes, companion);
    return;
  }
  std::memset(bytes, 0, 32);
  putBig32(bytes, kSymbolicLinkType);
  putBig32(bytes + 4, kSymbolicLinkCreator);
}

// A file made to stand for a link, its data the link's text, becomes that link once its
// permissions say it is one, as the catalogue of HFS+ has it: the copy of a link is made so.
OSErr turnIntoLink(int folder, const std::string &name) {
  const int descriptor =
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0)
    return TBXOSErrFromErrno(errno);
  struct stat status {};
  std::string target(PATH_MAX, '\0');
  ssize_t length = -1;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      status.st_size < PATH_MAX)
    length = pread(descriptor, target.data(), target.size(), 0);
  close(descriptor);
  if (length <= 0 || length != status.st_size)
    return paramErr;
  target.resize(static_cast<size_t>(length));
  if (target.find('\0') != std::string::npos)
    return paramErr;
  // A link keeps no Finder information nor fork: on a disk without extended attributes, what the
  // file kept in its companion goes with it, as its attributes go on any other disk.
  const bool companion = TBXKeepsNoAttributesAt(folder, name.c_str());
  const std::string temporary = name + ".link-" + std::to_string(getpid());
  if (symlinkat(target.c_str(), folder, temporary.c_str()) != 0)
    return TBXOSErrFromErrno(errno);
  if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    const int failure = errno;
    unlinkat(folder, temporary.c_str(), 0);
    return TBXOSErrFromErrno(failure);
  }
  if (companion)
    if (int failure = TBXRemoveCompanion(folder, name); failure != 0)
      return TBXOSErrFromErrno(failure);
  return noErr;
}

std::mutex notificationMutex;
std::vector<TBXFileNotification> notifications;

// The flags of an *at call on the entry `name` of a folder, never through a link; an empty name
// stands for the open item `folder` itself.
int entryFlags(const char *name) {
  return name[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
}

// chmod of the entry `name` of a folder, never through a link: fchmodat2 where the kernel has it
// (Linux 6.6), else the C library's way (a descriptor of the item and /proc); or of the open item
// itself, also one open only as a path (fchmodat2 takes it, else its entry in /proc).
int changeModeAt(int folder, const char *name, mode_t mode) {
  constexpr long kChangeModeAtCall = 452;
  static std::atomic<bool> kernelHasCall{true};
  if (name[0] == '\0') {
    if (fchmod(folder, mode) == 0)
      return 0;
    if (errno != EBADF)
      return -1;
    if (kernelHasCall.load(std::memory_order_relaxed) &&
        syscall(kChangeModeAtCall, folder, name, mode, AT_EMPTY_PATH) == 0)
      return 0;
    return chmod(TBXPathThroughDescriptor(folder).c_str(), mode);
  }
  if (kernelHasCall.load(std::memory_order_relaxed)) {
    if (syscall(kChangeModeAtCall, folder, name, mode, entryFlags(name)) == 0)
      return 0;
    if (errno != ENOSYS && errno != EPERM)
      return -1;
    if (errno == ENOSYS)
      kernelHasCall.store(false, std::memory_order_relaxed);
  }
  return fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW);
}

// The creation date among the attributes of a companion, named as macOS names the user's
// attributes there (without "user.").
std::string companionCreationDateName() {
  return std::string(kCFFileCreationDateAttributeName).substr(std::strlen("user."));
}

// The creation date of the entry `name` of an open folder: the date kept in its attribute, on a
// disk that keeps none the date kept in its companion, else the disk's birth time. 0 or the errno.
int creationDateAt(int folder, const std::string &name, CFAbsoluteTime *created) {
  bool keepsNoAttributes = false;
  const int result =
      CFFileGetCreationDate(folder, name.c_str(), false, created, &keepsNoAttributes);
  if (keepsNoAttributes && !name.empty() && name != ".") {
    TBXAppleDoubleContents contents;
    if (TBXReadCompanion(folder, name, &contents, false) == 0)
      for (const auto &[attribute, value] : contents.attributes)
        if (attribute == companionCreationDateName() &&
            CFFileCreationDateFromText(value.data(), value.size(), created))
          return 0;
  }
  return result;
}

// Keeps the creation date in the item's companion at `place`, on a disk that keeps no attributes.
OSErr keepCreationDateInCompanion(const CompanionPlace &place, CFAbsoluteTime created) {
  // The item itself, reached through its own descriptor, has no name to find a companion by.
  if (place.name.empty() || place.name == ".")
    return errFSOperationNotSupported;
  const std::string attribute = companionCreationDateName();
  const int failure =
      TBXChangeCompanion(place.folder, place.name, [&](TBXAppleDoubleContents &contents) {
        std::erase_if(contents.attributes,
                      [&](const auto &kept) { return kept.first == attribute; });
        contents.attributes.emplace_back(attribute, CFFileCreationDateText(created));
      });
  return failure == 0 ? noErr : TBXOSErrFromErrno(failure);
}

// Sets the creation, content modification and access dates that whichInfo names of the entry
// `name` of an open folder (the open item `folder` itself when the name is empty), never through
// a link. On a disk that keeps no attributes the creation date goes into the companion at
// `companion` (by default the entry's own). The modification and access dates are set together,
// the one not named kept as the entry has it: exfat-fuse and bindfs drop, without an error, a
// change that leaves one of them out (UTIME_OMIT). `keptOnItem`, where given, is set once the
// creation date went into the entry's own attribute.
OSErr setDatesAt(int folder, const char *name, FSCatalogInfoBitmap whichInfo,
                 const TBXItemDates &dates, const CompanionPlace *companion = nullptr,
                 bool *keptOnItem = nullptr) {
  if (whichInfo & kFSCatInfoCreateDate) {
    const int error = CFFileSetCreationDate(folder, name, false, dates.created);
    if (error == 0 && keptOnItem)
      *keptOnItem = true;
    if (error != 0) {
      if (!TBXDiskKeepsNoAttributes(error))
        return TBXOSErrFromErrno(error);
      const CompanionPlace own{folder, name};
      if (OSErr kept = keepCreationDateInCompanion(companion ? *companion : own, dates.created);
          kept != noErr)
        return kept;
    }
  }
  if (whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
    constexpr FSCatalogInfoBitmap both = kFSCatInfoContentMod | kFSCatInfoAccessDate;
    timespec times[2] = {};
    if ((whichInfo & both) != both) {
      struct stat status {};
      if (fstatat(folder, name, &status, entryFlags(name)) != 0)
        return TBXOSErrFromErrno(errno);
      times[0] = status.st_atim;
      times[1] = status.st_mtim;
    }
    if (whichInfo & kFSCatInfoAccessDate)
      times[0] = timespecOfAbsolute(dates.accessed);
    if (whichInfo & kFSCatInfoContentMod)
      times[1] = timespecOfAbsolute(dates.contentModified);
    if (utimensat(folder, name, times, entryFlags(name)) != 0 &&
        !TBXDiskFixesOwnersModesAndTimes(folder, errno))
      return TBXOSErrFromErrno(errno);
  }
  return noErr;
}

// Makes the item's companion (on a disk that keeps no attributes) anew with the item's permission
// bits once they changed: a companion is never more open than its item. A "._name" that is not
// this user's companion is none of the item's and is left alone; so is any "._name" beside an
// item that keeps attributes of its own, which has no companion.
OSErr giveCompanionItsItemsMode(int folder, const std::string &name,
                                const CompanionPlace *companion) {
  const CompanionPlace own{folder, name};
  const CompanionPlace &place = companion ? *companion : own;
  if (place.name.empty() || place.name == "." || !TBXIsCompanionOf(place.folder, place.name))
    return noErr;
  const int failure = TBXChangeCompanion(place.folder, place.name, [](TBXAppleDoubleContents &) {});
  return failure == 0 || failure == EACCES ? noErr : TBXOSErrFromErrno(failure);
}

// Sets what whichInfo names of the entry `name` of an open folder, or of the open item `folder`
// itself when the name is empty, whose status is given. An item this process has just made
// carries no attributes yet, so its Finder information is not read. On a disk that keeps no
// attributes, the Finder information goes into the companion at `companion` (by default the
// entry's own).
OSErr setCatalogInfoAt(int folder, const std::string &itemName, const struct stat &status,
                       FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info, bool madeNow,
                       const CompanionPlace *companion = nullptr) {
  const char *name = itemName.c_str();
  UInt8 finderBytes[32] = {};
  if (!madeNow)
    itemFinderInfoBytes(folder, itemName, status, finderBytes, companion);
  const bool locked = (big16(finderBytes + 24) & kTBXExtendedFlagItemIsLocked) != 0;
  // A locked item takes no change but its own unlocking.
  const bool unlocks = (whichInfo & kFSCatInfoNodeFlags) && !(info->nodeFlags & kFSNodeLockedMask);
  if (locked && !unlocks)
    return fLckdErr;

  UInt8 newBytes[32];
  std::memcpy(newBytes, finderBytes, 32);
  if (whichInfo & kFSCatInfoFinderInfo)
    finderInfoToBytes(info->finderInfo, newBytes);
  if (whichInfo & kFSCatInfoFinderXInfo)
    extendedInfoToBytes(info->extFinderInfo, newBytes);
  UInt16 extendedFlags = big16(newBytes + 24);
  bool lockAfter = locked;
  if (whichInfo & kFSCatInfoNodeFlags)
    lockAfter = (info->nodeFlags & kFSNodeLockedMask) != 0;
  extendedFlags = static_cast<UInt16>(lockAfter ? extendedFlags | kTBXExtendedFlagItemIsLocked
                                                : extendedFlags & ~kTBXExtendedFlagItemIsLocked);
  putBig16(newBytes + 24, extendedFlags);
  // Set once the item took an attribute of its own: its disk then keeps no companions.
  bool keptOnItem = false;
  // While unlocking, the other fields apply once the lock is gone, as in one call.
  if (std::memcmp(newBytes, finderBytes, 32) != 0)
    if (OSErr error = writeFinderInfoBytesAt(folder, itemName, newBytes, companion, &keptOnItem);
        error != noErr)
      return error;
  TBXItemDates dates{};
  UCConvertUTCDateTimeToCFAbsoluteTime(&info->createDate, &dates.created);
  UCConvertUTCDateTimeToCFAbsoluteTime(&info->contentModDate, &dates.contentModified);
  UCConvertUTCDateTimeToCFAbsoluteTime(&info->accessDate, &dates.accessed);
  if (OSErr error = setDatesAt(folder, name, whichInfo, dates, companion, &keptOnItem);
      error != noErr)
    return error;
  if (whichInfo & kFSCatInfoPermissions) {
    // Owner and group change only where the process may change them.
    if ((info->permissions.userID != status.st_uid || info->permissions.groupID != status.st_gid) &&
        fchownat(folder, name, info->permissions.userID, info->permissions.groupID,
                 entryFlags(name)) != 0 &&
        !TBXDiskRefusesToGiveAway(folder, errno))
      return TBXOSErrFromErrno(errno);
    const bool becomesLink = (info->permissions.mode & S_IFMT) == S_IFLNK;
    if (becomesLink && S_ISREG(status.st_mode) && status.st_size > 0)
      return turnIntoLink(folder, itemName);
    // A link has no mode of its own, and a file still waiting for a link's text keeps its own.
    if (!becomesLink && !S_ISLNK(status.st_mode) &&
        changeModeAt(folder, name, info->permissions.mode & 07777) != 0 &&
        !TBXDiskFixesOwnersModesAndTimes(folder, errno))
      return TBXOSErrFromErrno(errno);
    if (!becomesLink && !S_ISLNK(status.st_mode) && !keptOnItem)
      if (OSErr error = giveCompanionItsItemsMode(folder, itemName, companion); error != noErr)
        return error;
  }
  return noErr;
}

// The item of a name in a folder, and the folder's path.
OSErr childOf(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
              std::string *path) {
  std::string folder;
  struct stat status {};
  if (OSErr error = pathOfRef(parentRef, &folder, &status); error != noErr)
    return error;
  if (!S_ISDIR(status.st_mode))
    return errFSNotAFolder;
  std::string posixName;
  if (OSErr error = posixNameOf(nameLength, name, &posixName); error != noErr)
    return error;
  *path = childPath(folder, posixName);
  return noErr;
}

// Where a new item goes: the parent folder open (held where a hold or an iterator holds it), its
// path and the new item's POSIX name.
struct NewItemPlace {
  std::shared_ptr<HeldFolder> folder;
  std::string folderPath;
  std::string name;
};

OSErr placeOfNewItem(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                     NewItemPlace *place) {
  if (OSErr error = openFolderOfRef(parentRef, &place->folder, &place->folderPath); error != noErr)
    return error;
  return posixNameOf(nameLength, name, &place->name);
}

// The same for a name given as the bytes a folder holds.
OSErr placeOfNewItem(const FSRef *parentRef, const std::string &name, NewItemPlace *place) {
  if (name.empty())
    return errFSMissingName;
  if (name.size() > 255)
    return errFSNameTooLong;
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return bdNamErr;
  if (OSErr error = openFolderOfRef(parentRef, &place->folder, &place->folderPath); error != noErr)
    return error;
  place->name = name;
  return noErr;
}

// A new file in its place, with the information asked for, or nothing. The file is given its
// information through its own descriptor and removed on failure only while its name still leads
// to it: in a folder that others may change, someone may rename it away as it appears and put
// another item under its name, which then gets nothing.
OSErr createFileAt(const NewItemPlace &place, FSCatalogInfoBitmap whichInfo,
                   const FSCatalogInfo *info, FSRef *newRef) {
  const int folder = place.folder->descriptor;
  const char *name = place.name.c_str();
  const int made = openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (made < 0)
    return TBXOSErrFromErrno(errno);
  TBXRunNewItemHook(folder, name);
  struct stat status {};
  OSErr error = fstat(made, &status) == 0 ? noErr : TBXOSErrFromErrno(errno);
  FSRef ref{};
  if (error == noErr) {
    makeRefOfOpenItem(made, place.folderPath, place.name, status, &ref);
    const CompanionPlace companion{folder, place.name};
    if (info && (whichInfo & kFSCatInfoSettableInfo) != 0)
      error = setCatalogInfoAt(made, "", status, whichInfo & kFSCatInfoSettableInfo, info, true,
                               &companion);
  }
  if (error != noErr)
    TBXRemoveOwnTreeAt(folder, name, status);
  close(made);
  if (error == noErr && newRef)
    *newRef = ref;
  return error;
}

// A new folder in its place, with the information asked for, or nothing. Where the information
// gives it its permissions it is made closed to others (0700) and given them through its
// descriptor, taken only when it is the folder just made: in a folder that others may change,
// someone may rename it away and put another item under its name, which then gets nothing.
OSErr createDirectoryAt(const NewItemPlace &place, FSCatalogInfoBitmap whichInfo,
                        const FSCatalogInfo *info, FSRef *newRef, UInt32 *newDirID,
                        std::shared_ptr<HeldFolder> *held = nullptr) {
  const int folder = place.folder->descriptor;
  const char *name = place.name.c_str();
  const mode_t mode = info && (whichInfo & kFSCatInfoPermissions) ? 0700 : 0777;
  if (mkdirat(folder, name, mode) != 0)
    return TBXOSErrFromErrno(errno);
  struct stat status {};
  const int made = TBXOpenFolderJustMade(folder, name, mode, &status);
  if (made < 0)
    return TBXOSErrFromErrno(errno);
  FSRef ref{};
  makeRefOfOpenItem(made, place.folderPath, place.name, status, &ref);
  OSErr error = noErr;
  const CompanionPlace companion{folder, place.name};
  if (info && (whichInfo & kFSCatInfoSettableInfo) != 0)
    error = setCatalogInfoAt(made, ".", status, whichInfo & kFSCatInfoSettableInfo, info, true,
                             &companion);
  if (error != noErr || !held)
    close(made);
  if (error != noErr) {
    TBXRemoveOwnTreeAt(folder, name, status);
    return error;
  }
  if (held)
    *held = holdFolder(made, indexOfPath(childPath(place.folderPath, place.name)), status);
  if (newRef)
    *newRef = ref;
  if (newDirID)
    *newDirID = nodeIdOf(childPath(place.folderPath, place.name), status);
  return noErr;
}

} // namespace

OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
  if (!path || !ref)
    return paramErr;
  if (*path == 0)
    return fnfErr;
  // A path through a folder this process holds (a replacement's staging folder) is taken as it
  // is, so that the reference reaches the item through the held descriptor: resolved, it would
  // name the folder by where it is now, which another user may change.
  const std::string given(reinterpret_cast<const char *>(path));
  if (given.starts_with("/proc/self/fd/") && heldFolderOf(indexOfPath(parentPathOf(given)))) {
    if (OSErr error = makeRef(given, ref); error != noErr)
      return error;
    if (isDirectory) {
      struct stat status {};
      *isDirectory = pathOfRef(ref, nullptr, &status) == noErr && S_ISDIR(status.st_mode);
    }
    return noErr;
  }
  char resolved[PATH_MAX];
  if (!realpath(reinterpret_cast<const char *>(path), resolved))
    return TBXOSErrFromErrno(errno);
  if (OSErr error = makeRef(resolved, ref); error != noErr)
    return error;
  if (isDirectory) {
    struct stat status {};
    *isDirectory = stat(resolved, &status) == 0 && S_ISDIR(status.st_mode);
  }
  return noErr;
}

OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize) {
  if (!path || maxPathSize == 0)
    return paramErr;
  std::string itemPath;
  if (OSErr error = pathOfRef(ref, &itemPath); error != noErr)
    return error;
  if (itemPath.size() + 1 > maxPathSize)
    return pathTooLongErr;
  std::memcpy(path, itemPath.c_str(), itemPath.size() + 1);
  return noErr;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef *ref) {
  if (!url || !ref)
    return false;
  UInt8 path[PATH_MAX];
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
    return false;
  return FSPathMakeRef(path, ref, nullptr) == noErr;
}

OSErr FSIsFSRefValid(const FSRef *ref) {
  std::string path;
  return pathOfRef(ref, &path);
}

OSErr TBXFSRefFollowReplacedFile(FSRef *ref, std::string *path) {
  if (!ref || !path)
    return paramErr;
  if (pathOfRef(ref, path) == noErr)
    return noErr;
  std::string named;
  if (!storedPathOfRef(ref, &named))
    return errFSBadFSRef;
  ItemAccess access;
  if (OSErr error = accessOfPath(named, &access); error != noErr)
    return error;
  struct stat status {};
  if (fstatat(access.folder(), access.name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return TBXOSErrFromErrno(errno);
  if (!S_ISREG(status.st_mode))
    return fnfErr;
  FSRef renewed{};
  if (OSErr error = makeRef(named, &renewed); error != noErr)
    return error;
  *ref = renewed;
  *path = named;
  return noErr;
}

OSErr FSCompareFSRefs(const FSRef *first, const FSRef *second) {
  std::string firstPath, secondPath;
  struct stat firstStatus {
  }, secondStatus{};
  if (OSErr error = pathOfRef(first, &firstPath, &firstStatus); error != noErr)
    return error;
  if (OSErr error = pathOfRef(second, &secondPath, &secondStatus); error != noErr)
    return error;
  return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino
             ? noErr
             : errFSRefsDifferent;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *ref) {
  std::string path;
  struct stat status {};
  if (!ref || pathOfRef(ref, &path, &status) != noErr)
    return nullptr;
  return CFURLCreateFromFileSystemRepresentation(
      allocator, reinterpret_cast<const UInt8 *>(path.data()), static_cast<CFIndex>(path.size()),
      S_ISDIR(status.st_mode));
}

OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                         TextEncoding, FSRef *newRef) {
  if (!newRef)
    return paramErr;
  std::string path;
  if (OSErr error = childOf(parentRef, nameLength, name, &path); error != noErr)
    return error;
  OSErr error = makeRef(path, newRef);
  // A name listed from Mac Roman bytes is found again by those bytes.
  std::string macRomanName;
  if (error == fnfErr && macRomanNameOf(nameLength, name, &macRomanName))
    if (makeRef(childPath(parentPathOf(path), macRomanName), newRef) == noErr)
      return noErr;
  return error;
}

OSStatus FSGetHFSUniStrFromString(CFStringRef string, HFSUniStr255 *name) {
  if (!string || !name)
    return paramErr;
  const CFIndex length = CFStringGetLength(string);
  if (length > 255)
    return errFSNameTooLong;
  CFStringGetCharacters(string, CFRangeMake(0, length), name->unicode);
  name->length = static_cast<UInt16>(length);
  return noErr;
}

bool tbxfiles::catalogInfoNeedsStatus(FSCatalogInfoBitmap whichInfo) {
  return (whichInfo & (kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoAttrMod |
                       kFSCatInfoAccessDate | kFSCatInfoPermissions | kFSCatInfoDataSizes)) != 0;
}

void tbxfiles::fillCatalogInfo(int folder, const std::string &name, const FSRef *ref,
                               const struct stat &status, FSCatalogInfoBitmap whichInfo,
                               FSCatalogInfo *info) {
  if (whichInfo == kFSCatInfoNone)
    return;
  std::string path;
  if (whichInfo & (kFSCatInfoVolume | kFSCatInfoParentDirID | kFSCatInfoNodeID))
    storedPathOfRef(ref, &path);
  bool isVolumeRoot = false;
  const FSVolumeRefNum volume = (whichInfo & (kFSCatInfoVolume | kFSCatInfoParentDirID))
                                    ? volumeOfPath(path, &isVolumeRoot)
                                    : 0;
  UInt8 finderBytes[32] = {};
  if (whichInfo & (kFSCatInfoNodeFlags | kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo))
    itemFinderInfoBytes(folder, name, status, finderBytes);
  if (whichInfo & kFSCatInfoNodeFlags) {
    const bool locked = (big16(finderBytes + 24) & kTBXExtendedFlagItemIsLocked) != 0;
    info->nodeFlags = static_cast<UInt16>((S_ISDIR(status.st_mode) ? kFSNodeIsDirectoryMask : 0) |
                                          (locked ? kFSNodeLockedMask : 0));
  }
  if (whichInfo & kFSCatInfoVolume)
    info->volume = volume;
  if (whichInfo & kFSCatInfoParentDirID) {
    if (isVolumeRoot) {
      info->parentDirID = fsRtParID;
    } else {
      const std::string parent = parentPathOf(path);
      struct stat parentStatus {};
      info->parentDirID =
          lstat(parent.c_str(), &parentStatus) == 0 ? nodeIdOf(parent, parentStatus) : 0;
    }
  }
  if (whichInfo & kFSCatInfoNodeID)
    info->nodeID = nodeIdOf(path, status);
  if (whichInfo & kFSCatInfoCreateDate) {
    CFAbsoluteTime created = 0;
    info->createDate = creationDateAt(folder, name, &created) == 0 ? utcOfAbsolute(created)
                                                                   : utcOfTimespec(status.st_mtim);
  }
  if (whichInfo & kFSCatInfoContentMod)
    info->contentModDate = utcOfTimespec(status.st_mtim);
  if (whichInfo & kFSCatInfoAttrMod)
    info->attributeModDate = utcOfTimespec(status.st_ctim);
  if (whichInfo & kFSCatInfoAccessDate)
    info->accessDate = utcOfTimespec(status.st_atim);
  if (whichInfo & kFSCatInfoBackupDate)
    info->backupDate = UTCDateTime{0, 0, 0};
  if (whichInfo & kFSCatInfoPermissions) {
    info->permissions = FSPermissionInfo{};
    info->permissions.userID = status.st_uid;
    info->permissions.groupID = status.st_gid;
    info->permissions.mode = static_cast<UInt16>(status.st_mode);
  }
  if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    UInt8 finderInfo[16], extFinderInfo[16];
    finderInfoFromBytes(finderBytes, finderInfo, extFinderInfo);
    if (whichInfo & kFSCatInfoFinderInfo)
      std::memcpy(info->finderInfo, finderInfo, 16);
    if (whichInfo & kFSCatInfoFinderXInfo)
      std::memcpy(info->extFinderInfo, extFinderInfo, 16);
  }
  if (whichInfo & kFSCatInfoValence)
    info->valence = S_ISDIR(status.st_mode) ? countEntries(folder, name) : 0;
  if (whichInfo & kFSCatInfoDataSizes) {
    const bool isFile = !S_ISDIR(status.st_mode);
    info->dataLogicalSize = isFile ? static_cast<UInt64>(status.st_size) : 0;
    info->dataPhysicalSize = isFile ? static_cast<UInt64>(status.st_blocks) * 512 : 0;
  }
  if (whichInfo & kFSCatInfoRsrcSizes) {
    const ssize_t size = S_ISLNK(status.st_mode)
                             ? -1
                             : CFFileGetAttributeAt(folder, name.c_str(), false,
                                                    kTBXResourceForkAttributeName, nullptr, 0);
    info->rsrcLogicalSize = size > 0 ? static_cast<UInt64>(size) : 0;
    info->rsrcPhysicalSize = info->rsrcLogicalSize;
  }
  if (whichInfo & kFSCatInfoTextEncoding)
    info->textEncodingHint = kTextEncodingUnknown;
}

OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *info,
                       HFSUniStr255 *outName, void *, FSRef *parentRef) {
  ItemAccess access;
  std::string path;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, &path, &status); error != noErr)
    return error;
  if (info)
    fillCatalogInfo(access.folder(), access.name(), ref, status, whichInfo, info);
  // The volume list is read only when an answer depends on it.
  bool isVolumeRoot = false;
  const FSVolumeRefNum volume = outName || parentRef ? volumeOfPath(path, &isVolumeRoot) : 0;
  if (outName) {
    if (isVolumeRoot) {
      FSGetVolumeInfo(volume, 0, nullptr, kFSVolInfoNone, nullptr, outName, nullptr);
    } else {
      uniNameOf(lastComponentOf(path), outName);
    }
  }
  if (parentRef) {
    std::memset(parentRef, 0, sizeof(FSRef));
    if (!isVolumeRoot)
      if (OSErr error = makeRef(parentPathOf(path), parentRef); error != noErr)
        return error;
  }
  return noErr;
}

OSErr FSSetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info) {
  if (!info)
    return paramErr;
  // A folder this process holds is changed through its descriptor: its name in its parent may
  // lead to another item by now, which someone who may rename there put in its place.
  if (auto held = heldFolderOfRef(ref)) {
    struct stat status {};
    if (fstat(held->descriptor, &status) != 0)
      return TBXOSErrFromErrno(errno);
    return setCatalogInfoAt(held->descriptor, ".", status, whichInfo, info, false);
  }
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  // A file made to stand for a link becomes one in its folder, under its name there; the root has
  // no folder.
  const bool becomesLink = (whichInfo & kFSCatInfoPermissions) &&
                           (info->permissions.mode & S_IFMT) == S_IFLNK &&
                           S_ISREG(status.st_mode) && status.st_size > 0;
  if (becomesLink || access.name() == "/")
    return setCatalogInfoAt(access.folder(), access.name(), status, whichInfo, info, false);
  // Every other change goes through a descriptor of the item looked at, never through its name
  // again: someone who may rename in its folder may put another item there meanwhile.
  const int item = openAccessedItemToChange(access, status);
  if (item < 0)
    return errno == ENOENT ? fnfErr : TBXOSErrFromErrno(errno);
  // Only on a disk without extended attributes does its name serve: its Finder information lives
  // there in the companion beside it, which the name alone reaches.
  const CompanionPlace companion{access.folder(), access.name()};
  const OSErr error = setCatalogInfoAt(item, "", status, whichInfo, info, false, &companion);
  close(item);
  return error;
}

OSErr TBXGetItemDates(const FSRef *ref, TBXItemDates *dates) {
  if (!dates)
    return paramErr;
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  dates->contentModified = absoluteOfTimespec(status.st_mtim);
  dates->accessed = absoluteOfTimespec(status.st_atim);
  if (creationDateAt(access.folder(), access.name(), &dates->created) != 0)
    dates->created = dates->contentModified;
  return noErr;
}

OSErr TBXSetItemDates(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const TBXItemDates *dates) {
  if (!dates)
    return paramErr;
  // As FSSetCatalogInfo: through the held folder, or a descriptor of the item looked at.
  if (auto held = heldFolderOfRef(ref))
    return setDatesAt(held->descriptor, ".", whichInfo, *dates);
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  if (access.name() == "/")
    return setDatesAt(access.folder(), access.name().c_str(), whichInfo, *dates);
  const int item = openAccessedItemToChange(access, status);
  if (item < 0)
    return errno == ENOENT ? fnfErr : TBXOSErrFromErrno(errno);
  // The name serves only for the companion, on a disk without extended attributes.
  const CompanionPlace companion{access.folder(), access.name()};
  const OSErr error = setDatesAt(item, "", whichInfo, *dates, &companion);
  close(item);
  return error;
}

OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info, FSRef *newRef,
                          void *) {
  NewItemPlace place;
  if (OSErr error = placeOfNewItem(parentRef, nameLength, name, &place); error != noErr)
    return error;
  return createFileAt(place, whichInfo, info, newRef);
}

OSErr FSCreateDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                               FSRef *newRef, void *, UInt32 *newDirID) {
  NewItemPlace place;
  if (OSErr error = placeOfNewItem(parentRef, nameLength, name, &place); error != noErr)
    return error;
  return createDirectoryAt(place, whichInfo, info, newRef, newDirID);
}

OSErr TBXCreateHeldDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength,
                                    const UniChar *name, FSCatalogInfoBitmap whichInfo,
                                    const FSCatalogInfo *info, FSRef *newRef, TBXFolderHold *hold) {
  if (!hold)
    return paramErr;
  *hold = nullptr;
  NewItemPlace place;
  if (OSErr error = placeOfNewItem(parentRef, nameLength, name, &place); error != noErr)
    return error;
  std::shared_ptr<HeldFolder> held;
  if (OSErr error = createDirectoryAt(place, whichInfo, info, newRef, nullptr, &held);
      error != noErr)
    return error;
  *hold = holdOf(std::move(held));
  return noErr;
}

OSErr TBXGetPOSIXNameOfRef(const FSRef *ref, std::string *name) {
  if (!name)
    return paramErr;
  std::string path;
  if (!storedPathOfRef(ref, &path))
    return ref ? errFSBadFSRef : paramErr;
  if (path == "/")
    return errFSMissingName;
  *name = lastComponentOf(path);
  return noErr;
}

OSErr TBXCreateFileWithPOSIXName(const FSRef *parentRef, const std::string &name,
                                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                                 FSRef *newRef) {
  NewItemPlace place;
  if (OSErr error = placeOfNewItem(parentRef, name, &place); error != noErr)
    return error;
  return createFileAt(place, whichInfo, info, newRef);
}

OSErr TBXCreateDirectoryWithPOSIXName(const FSRef *parentRef, const std::string &name,
                                      FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *info,
                                      FSRef *newRef) {
  NewItemPlace place;
  if (OSErr error = placeOfNewItem(parentRef, name, &place); error != noErr)
    return error;
  return createDirectoryAt(place, whichInfo, info, newRef, nullptr);
}

OSErr FSRenameUnicode(const FSRef *ref, UniCharCount nameLength, const UniChar *name, TextEncoding,
                      FSRef *newRef) {
  std::string path;
  if (OSErr error = pathOfRef(ref, &path); error != noErr)
    return error;
  if (isLocked(path))
    return fLckdErr;
  std::string posixName;
  if (OSErr error = posixNameOf(nameLength, name, &posixName); error != noErr)
    return error;
  const std::string target = childPath(parentPathOf(path), posixName);
  if (target != path) {
    // Never replaces an item of the new name.
    if (TBXRenameWithoutReplacing(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str()) != 0)
      return TBXOSErrFromErrno(errno);
  }
  return newRef ? makeRef(target, newRef) : noErr;
}

OSErr FSDeleteObject(const FSRef *ref) {
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  if (!S_ISLNK(status.st_mode) && isLockedAt(access.folder(), access.name()))
    return fLckdErr;
  const bool companion = TBXKeepsNoAttributesAt(access.folder(), access.name().c_str());
  // Relative to the folder reached without links: a link is removed itself, never followed.
  if (unlinkat(access.folder(), access.name().c_str(),
               S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return TBXOSErrFromErrno(errno);
  // On a disk that keeps no attributes, what the item kept there goes with it.
  if (companion)
    TBXRemoveCompanion(access.folder(), access.name());
  return noErr;
}

OSErr FSMoveObject(const FSRef *ref, const FSRef *destDirectory, FSRef *newRef) {
  std::string path, folder;
  struct stat status {
  }, folderStatus{};
  if (OSErr error = pathOfRef(ref, &path, &status); error != noErr)
    return error;
  if (OSErr error = pathOfRef(destDirectory, &folder, &folderStatus); error != noErr)
    return error;
  if (!S_ISDIR(folderStatus.st_mode))
    return errFSNotAFolder;
  if (status.st_dev != folderStatus.st_dev)
    return diffVolErr;
  if (isLocked(path))
    return fLckdErr;
  const std::string target = childPath(folder, lastComponentOf(path));
  if (target != path &&
      TBXRenameWithoutReplacing(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str()) != 0)
    return TBXOSErrFromErrno(errno);
  return newRef ? makeRef(target, newRef) : noErr;
}

OSStatus FNNotify(const FSRef *ref, FNMessage message, OptionBits) {
  std::string path;
  if (!storedPathOfRef(ref, &path))
    return paramErr;
  std::lock_guard lock(notificationMutex);
  notifications.push_back({path, message});
  return noErr;
}

std::vector<TBXFileNotification> TBXCopyFileNotifications() {
  std::lock_guard lock(notificationMutex);
  return notifications;
}

void TBXClearFileNotifications() {
  std::lock_guard lock(notificationMutex);
  notifications.clear();
}
