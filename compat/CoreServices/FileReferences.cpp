// References (the number of an item's folder in the path table, its name and what identifies it),
// the names of items, and the mapping of Linux errno values to File Manager errors.
#include "AttributeCompanion.h"
#include "FileManagerInternal.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFSharedText.h>
#include <CoreFoundation/CFVolumes.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

// Turns paths into FSRef records and back, and reaches the items they name without trusting a name
// alone. storeRef packs a folder's path-table number, the item's name, device, inode and sometimes
// a handle digest into an FSRef; accessOfRef unpacks it, reaches the folder through a held or
// newly opened descriptor, and compares what stands under the name now with what was recorded. The
// open functions compare once more after opening, because the name can change hands in between.
// The rest converts names between UTF-16 and disk bytes, and keeps Finder information on the item
// or in its companion.
const char *const kTBXResourceForkAttributeName = "user.com.apple.ResourceFork";
// Linux lets ordinary programs set attributes of their own only under the "user." prefix, and only
// on regular files and folders.
const char *const kTBXFinderInfoAttributeName = "user.com.apple.FinderInfo";

// Errors that share a case can't be told apart by the caller, and an errno without a case becomes
// ioErr. ELOOP has no case here: the functions that open a folder by name turn it into fnfErr
// themselves before they come here.
OSErr TBXOSErrFromErrno(int linuxErrno) {
  switch (linuxErrno) {
  case ENOENT:
    return fnfErr;
  case ENOTDIR:
    return dirNFErr;
  case EACCES:
    return afpAccessDenied;
  case EPERM:
    return permErr;
  case EEXIST:
    return dupFNErr;
  case ENOTEMPTY:
  case EBUSY:
  case ETXTBSY:
    return fBsyErr;
  case ENOSPC:
  case EFBIG:
    return dskFulErr;
  case EDQUOT:
    return errFSQuotaExceeded;
  case EROFS:
    return wPrErr;
  case ENAMETOOLONG:
    return bdNamErr;
  case EXDEV:
    return diffVolErr;
  case EINVAL:
    return paramErr;
  case ENOMEM:
    return memFullErr;
  case EISDIR:
    return notAFileErr;
  case EMFILE:
  case ENFILE:
    return tmfoErr;
  case ENOTSUP:
    return errFSOperationNotSupported;
  default:
    return ioErr;
  }
}

namespace tbxfiles {

namespace {

// Written by storeRef and checked before any other field is believed, so a zeroed FSRef or one
// filled by other code is refused.
constexpr UInt32 kRefTag = 0x54425872; // "TBXr"
// Together with the 34 bytes of fields before it, this makes StoredRef 80 bytes with no padding.
// The length of an inline name also has to fit the one-byte nameLength.
constexpr size_t kInlineNameBytes = 46;
// kHandleTaken tells "no digest was asked for" from "the digest is 0 because the file system gives
// no handles"; only in the first case does accessOfRef skip the comparison.
enum : UInt8 {
  kHandleTaken = 0x1, // handleDigest holds the item's file handle
  kNameInTable = 0x2, // a long name is kept in the path table; its number stands in name
};

// A reference: the item's folder (a number in the path table, 0 for the root itself), its name
// there, and what identifies the item now.
struct StoredRef {
  UInt32 tag;
  UInt32 folderIndex;
  UInt64 device;
  UInt64 inode;
  UInt64 handleDigest;
  UInt8 flags;
  UInt8 nameLength;
  char name[kInlineNameBytes];
};
// The record is copied over the start of an FSRef, so a field added to StoredRef must not push it
// past the end of that type.
static_assert(sizeof(StoredRef) <= sizeof(FSRef));

// An inode number alone does not tell a replaced item from the original: a file system hands a
// freed number to the next new item. The file handle adds the inode's generation, which changes on
// every reuse; its digest is 0 where the file system gives no handles.
UInt64 handleDigestAt(int folder, const char *name, int flags = 0) {
  // file_handle ends in a flexible array, so the header and the largest possible handle share one
  // buffer, aligned for the header.
  alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
  auto *handle = reinterpret_cast<file_handle *>(storage);
  // The field works both ways: it goes in as the room available and comes back as the number of
  // bytes used, which bounds the loop below.
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mountId = 0;
  // With flags 0 a symbolic link is not followed, so the digest belongs to the link itself.
  // AT_EMPTY_PATH with an empty name takes the handle of the descriptor passed as folder.
  if (name_to_handle_at(folder, name, handle, &mountId, flags) != 0)
    return 0;
  // The handle's bytes follow its header in the storage.
  const unsigned char *handleBytes = storage + offsetof(file_handle, f_handle);
  UInt64 digest = 0xcbf29ce484222325ULL; // FNV-1a
  for (unsigned int index = 0; index < handle->handle_bytes && index < MAX_HANDLE_SZ; ++index)
    digest = (digest ^ handleBytes[index]) * 0x100000001b3ULL;
  // The type is mixed in because the same bytes under another handle type mean another item.
  return digest ^ static_cast<UInt64>(handle->handle_type);
}

// Copies the record out instead of casting the pointer, so the alignment of FSRef does not matter.
// The tag is not checked here; each caller does that before it uses another field.
StoredRef storedRefOf(const FSRef *ref) {
  StoredRef stored{};
  std::memcpy(&stored, ref, sizeof stored);
  return stored;
}

// Undoes the two ways storeRef keeps a name. The inline form has no terminating zero when it fills
// all 46 bytes, so the length is always given, and it is capped in case the stored count is larger
// than the array.
std::string nameOfStoredRef(const StoredRef &stored) {
  if (stored.flags & kNameInTable) {
    UInt32 index = 0;
    std::memcpy(&index, stored.name, sizeof index);
    return pathOfIndex(index);
  }
  return std::string(stored.name, std::min<size_t>(stored.nameLength, kInlineNameBytes));
}

// Packs the record without looking at the disk: the caller must pass a status and digest taken
// from the very item the name stands for.
void storeRef(UInt32 folderIndex, const std::string &name, const struct stat &status,
              UInt64 handleDigest, bool handleTaken, FSRef *ref) {
  StoredRef stored{kRefTag,
                   folderIndex,
                   static_cast<UInt64>(status.st_dev),
                   static_cast<UInt64>(status.st_ino),
                   handleDigest,
                   static_cast<UInt8>(handleTaken ? kHandleTaken : 0),
                   0,
                   {}};
  // A name of 46 bytes still fits inline. One of 47 goes to the path table, and the first four
  // bytes of the name field then hold its number while nameLength stays 0.
  if (name.size() <= kInlineNameBytes) {
    stored.nameLength = static_cast<UInt8>(name.size());
    std::memcpy(stored.name, name.data(), name.size());
  } else {
    stored.flags |= kNameInTable;
    const UInt32 index = indexOfPath(name);
    std::memcpy(stored.name, &index, sizeof index);
  }
  // Clears whatever part of FSRef the record does not cover, so no leftover bytes of the caller's
  // memory remain in the reference.
  std::memset(ref, 0, sizeof(FSRef));
  std::memcpy(ref, &stored, sizeof stored);
}

} // namespace

// The item's own number is found from its folder's number and its name; the root has no folder
// above it and is looked up by path.
UInt32 ItemAccess::pathIndex() const {
  if (name_ == "/")
    return indexOfPath("/");
  return indexOfChild(held_ ? held_->pathIndex : ownedIndex_, name_);
}

ItemAccess::~ItemAccess() {
  // AT_FDCWD is negative, so this test tells a descriptor opened for this access from none. A
  // folder reached through held_ is released by its shared pointer instead.
  if (owned_ >= 0)
    letGoOfFolder(ownedIndex_, owned_);
}

ItemAccess::ItemAccess(ItemAccess &&other) noexcept
    : held_(std::move(other.held_)), owned_(other.owned_), ownedIndex_(other.ownedIndex_),
      name_(std::move(other.name_)) {
  // The descriptor now has one owner; without this both destructors would let go of it.
  other.owned_ = AT_FDCWD;
}

ItemAccess &ItemAccess::operator=(ItemAccess &&other) noexcept {
  if (this != &other) {
    // The folder opened for the old access has to be given back before its number is overwritten.
    // The self-assignment test above keeps this from releasing the folder still in use.
    if (owned_ >= 0)
      letGoOfFolder(ownedIndex_, owned_);
    held_ = std::move(other.held_);
    owned_ = other.owned_;
    ownedIndex_ = other.ownedIndex_;
    name_ = std::move(other.name_);
    other.owned_ = AT_FDCWD;
  }
  return *this;
}

// Prepares access to an item through its folder: "/a/b" gives the folder "/a" and the name "b".
// Whether "b" exists is not checked. A relative path, or one ending in a slash such as "/a/",
// gives bdNamErr.
OSErr accessOfPath(const std::string &path, ItemAccess *access) {
  *access = ItemAccess();
  // The name "/" is absolute, so the *at calls ignore the folder descriptor and the root needs
  // none opened.
  if (path == "/") {
    access->name_ = "/";
    return noErr;
  }
  const std::string folder = parentPathOf(path);
  access->name_ = lastComponentOf(path);
  if (access->name_.empty() || path[0] != '/')
    return bdNamErr;
  const UInt32 folderIndex = indexOfPath(folder);
  // A folder already held is shared, which avoids opening it again and leaves owned_ unset.
  if (auto held = heldFolderOf(folderIndex)) {
    access->held_ = std::move(held);
    return noErr;
  }
  access->owned_ = openFolderOfIndex(folderIndex);
  access->ownedIndex_ = folderIndex;
  if (access->owned_ < 0) {
    // makeRef takes fnfErr as the sign to resolve links in the folder's path and try again, so the
    // ELOOP case must keep giving that error.
    const int failure = errno;
    access->owned_ = AT_FDCWD;
    // A link where a folder stood: the item is no longer where it was.
    return failure == ELOOP ? fnfErr : TBXOSErrFromErrno(failure);
  }
  return noErr;
}

// Finds the item a reference names and proves it is still the same one. path and status may be
// null, and are filled only after every check has passed.
OSErr accessOfRef(const FSRef *ref, ItemAccess *access, std::string *path, struct stat *status) {
  if (!ref)
    return paramErr;
  const StoredRef stored = storedRefOf(ref);
  if (stored.tag != kRefTag)
    return errFSBadFSRef;
  *access = ItemAccess();
  // Folder number 0 is kept for the root, which is why it is tested before the number is looked up
  // in the table.
  if (stored.folderIndex == 0) {
    access->name_ = "/";
  } else {
    access->name_ = nameOfStoredRef(stored);
    if (!isKeptIndex(stored.folderIndex) || access->name_.empty())
      return errFSBadFSRef;
    if (auto held = heldFolderOf(stored.folderIndex)) {
      access->held_ = std::move(held);
    } else {
      access->owned_ = openFolderOfIndex(stored.folderIndex);
      access->ownedIndex_ = stored.folderIndex;
      if (access->owned_ < 0) {
        access->owned_ = AT_FDCWD;
        return fnfErr;
      }
    }
  }
  struct stat current {};
  // Device and inode must both match, as inode numbers are unique only within one device. If a
  // file was deleted and another saved under its name, the new inode usually differs and the
  // reference ends in fnfErr instead of reaching the newcomer.
  if (fstatat(access->folder(), access->name_.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
      static_cast<UInt64>(current.st_dev) != stored.device ||
      static_cast<UInt64>(current.st_ino) != stored.inode)
    return fnfErr;
  // Catches the case where the new item was given the old inode number. References from
  // makeEntryRef carry no digest and rest on device and inode alone.
  if ((stored.flags & kHandleTaken) &&
      handleDigestAt(access->folder(), access->name_.c_str()) != stored.handleDigest)
    return fnfErr;
  if (status)
    *status = current;
  if (path)
    *path = stored.folderIndex == 0 ? std::string("/")
                                    : childPath(pathOfIndex(stored.folderIndex), access->name_);
  return noErr;
}

// Opens the item that looked describes, or fails with -1 and errno set. ENOENT stands for every
// case where the name now leads to something else.
int openAccessedItemAs(const ItemAccess &access, const struct stat &looked, int flags) {
  const int item = openat(access.folder(), access.name().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (item < 0) {
    // A folder or a link where a file was looked at a moment ago: the name leads to another item.
    if ((errno == EISDIR && !S_ISDIR(looked.st_mode)) ||
        (errno == ELOOP && !S_ISLNK(looked.st_mode)))
      errno = ENOENT;
    return -1;
  }
  // The name may have been given to another item since looked was taken; only the open descriptor
  // can settle which item this is.
  struct stat opened {};
  if (fstat(item, &opened) != 0 || opened.st_dev != looked.st_dev ||
      opened.st_ino != looked.st_ino) {
    // close may change errno, so errno is set after it.
    close(item);
    errno = ENOENT;
    return -1;
  }
  return item;
}

// O_PATH needs no permission to read the item and, with O_NOFOLLOW, opens a symbolic link itself.
// The descriptor identifies the item but can't read or write its contents.
int openAccessedItem(const ItemAccess &access, const struct stat &looked) {
  return openAccessedItemAs(access, looked, O_PATH);
}

// Prefers a real descriptor for regular files, since calls such as fsetxattr refuse one opened
// with O_PATH. When that open fails, for example on a file that may not be read, it falls back to
// O_PATH, which checks the identity again.
int openAccessedItemToChange(const ItemAccess &access, const struct stat &looked) {
  // O_NONBLOCK keeps the open from waiting if a pipe has taken the name, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  if (S_ISREG(looked.st_mode))
    if (const int file = openAccessedItemAs(access, looked, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        file >= 0)
      return file;
  return openAccessedItem(access, looked);
}

// Tries the path as it stands first and resolves links only when that gives fnfErr. The item must
// exist, as its status goes into the reference.
OSErr makeRef(const std::string &path, FSRef *ref) {
  ItemAccess access;
  OSErr error = accessOfPath(path, &access);
  std::string canonical = path;
  if (error == fnfErr) {
    // A path the caller names may pass through links: it stands for the item they lead to.
    char resolved[PATH_MAX];
    if (!realpath(parentPathOf(path).c_str(), resolved))
      return TBXOSErrFromErrno(errno);
    // Only the folder part is resolved. If "/link" leads to "/data", "/link/x" becomes "/data/x",
    // but when "x" is itself a link the reference names that link, not its target.
    canonical = childPath(resolved, lastComponentOf(path));
    error = accessOfPath(canonical, &access);
  }
  if (error != noErr)
    return error;
  struct stat status {};
  if (fstatat(access.folder(), access.name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return TBXOSErrFromErrno(errno);
  const UInt64 digest = handleDigestAt(access.folder(), access.name().c_str());
  // The root is stored as folder 0 with an empty name; accessOfRef puts the name "/" back.
  const UInt32 folderIndex = canonical == "/" ? 0 : indexOfPath(parentPathOf(canonical));
  storeRef(folderIndex, canonical == "/" ? std::string() : access.name(), status, digest, true,
           ref);
  return noErr;
}

// Answers from the table of held folders, without accessOfRef's look at the item. A null result
// covers both a bad reference and a folder that is not held, so openFolderOfRef checks the tag
// itself first.
std::shared_ptr<HeldFolder> heldFolderOfRef(const FSRef *ref) {
  if (!ref)
    return nullptr;
  const StoredRef stored = storedRefOf(ref);
  if (stored.tag != kRefTag)
    return nullptr;
  // A held folder is the very folder its reference names while it is held: its descriptor keeps
  // the inode, so no other item can take that number meanwhile. Its path is kept since it was
  // held; the path of any other item (a file) is not kept for the look.
  const UInt32 pathIndex = stored.folderIndex == 0
                               ? keptIndexOfPath("/")
                               : keptIndexOfChild(stored.folderIndex, nameOfStoredRef(stored));
  if (pathIndex == 0)
    return nullptr;
  auto held = heldFolderOf(pathIndex);
  if (held && static_cast<UInt64>(held->device) == stored.device &&
      static_cast<UInt64>(held->inode) == stored.inode)
    return held;
  return nullptr;
}

// Uses the folder already held where there is one, and otherwise checks the reference, opens the
// folder and holds it for later calls.
OSErr openFolderOfRef(const FSRef *ref, std::shared_ptr<HeldFolder> *folder, std::string *path) {
  if (!ref)
    return paramErr;
  const StoredRef stored = storedRefOf(ref);
  if (stored.tag != kRefTag)
    return errFSBadFSRef;
  // This path comes from the table before the disk is looked at, so it can be filled in even when
  // the call fails further on.
  if (path && !storedPathOfRef(ref, path))
    return errFSBadFSRef;
  if (auto held = heldFolderOfRef(ref)) {
    *folder = std::move(held);
    return noErr;
  }
  ItemAccess access;
  struct stat status {};
  if (OSErr error = accessOfRef(ref, &access, nullptr, &status); error != noErr)
    return error;
  // The status is that of the name itself, so a link to a folder is refused here as well.
  if (!S_ISDIR(status.st_mode))
    return errFSNotAFolder;
  // Opened only to reach what is inside, so a folder that may be written but not read is opened.
  const int descriptor =
      openat(access.folder(), access.name().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The look found a folder, so a link or a file at this point means that the item was replaced,
  // which counts as not found.
  if (descriptor < 0)
    return errno == ELOOP || errno == ENOTDIR ? fnfErr : TBXOSErrFromErrno(errno);
  // The name may have been given to another folder between the look and the open.
  struct stat opened {};
  if (fstat(descriptor, &opened) != 0 || opened.st_dev != status.st_dev ||
      opened.st_ino != status.st_ino) {
    close(descriptor);
    return fnfErr;
  }
  *folder = holdFolder(descriptor, access.pathIndex(), opened);
  return noErr;
}

// The digest comes from the open descriptor and not from the name, so it belongs to the open item
// even if the name has been reused. status should be that of the same descriptor.
void makeRefOfOpenItem(int item, const std::string &folderPath, const std::string &name,
                       const struct stat &status, FSRef *ref) {
  storeRef(indexOfPath(folderPath), name, status, handleDigestAt(item, "", AT_EMPTY_PATH), true,
           ref);
}

// Saves the handle call for each entry. The cleared flag makes accessOfRef check only device and
// inode for such a reference.
void makeEntryRef(const HeldFolder &folder, const std::string &name, const struct stat &status,
                  FSRef *ref) {
  storeRef(folder.pathIndex, name, status, 0, false, ref);
}

// Rebuilds the path from the table alone: a true result does not mean that the item still exists
// or is the same one. pathOfRef is the form that checks.
bool storedPathOfRef(const FSRef *ref, std::string *path) {
  if (!ref)
    return false;
  const StoredRef stored = storedRefOf(ref);
  if (stored.tag != kRefTag)
    return false;
  if (stored.folderIndex == 0) {
    *path = "/";
    return true;
  }
  const std::string folder = pathOfIndex(stored.folderIndex);
  const std::string name = nameOfStoredRef(stored);
  if (folder.empty() || name.empty())
    return false;
  *path = childPath(folder, name);
  return true;
}

OSErr pathOfRef(const FSRef *ref, std::string *path, struct stat *status) {
  ItemAccess access;
  return accessOfRef(ref, &access, path, status);
}

// Turns a UTF-16 name into the UTF-8 name on disk. After an error posixName may hold the part
// converted so far.
OSErr posixNameOf(UniCharCount length, const UniChar *name, std::string *posixName) {
  if (length == 0 || !name)
    return errFSMissingName;
  // The limit counts UTF-16 units, not bytes: 255 units can need more than the 255 bytes Linux
  // file systems commonly allow, and then the file call itself fails.
  if (length > 255)
    return errFSNameTooLong;
  posixName->clear();
  for (UniCharCount index = 0; index < length; ++index) {
    uint32_t codePoint = name[index];
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && index + 1 < length &&
        name[index + 1] >= 0xDC00 && name[index + 1] <= 0xDFFF) {
      // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++index steps over the second half.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (name[index + 1] - 0xDC00);
      ++index;
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      // A half without its partner has no UTF-8 form.
      return bdNamErr;
    }
    // A zero would end the name early in every call that takes a C string.
    if (codePoint == 0)
      return bdNamErr;
    // "/" separates folders on disk while ":" is free there, so the two trade places; putUnit
    // makes the opposite change.
    if (codePoint == '/')
      codePoint = ':';
    cfinternal::appendUTF8(*posixName, codePoint);
  }
  // These two name the folder itself and its parent, so they can't be the name of an item.
  if (*posixName == "." || *posixName == "..")
    return bdNamErr;
  return noErr;
}

namespace {

bool isValidUtf8(const std::string &text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  size_t index = 0;
  while (index < text.size()) {
    const unsigned char lead = bytes[index];
    size_t extra = 0;
    uint32_t codePoint = 0;
    if (lead < 0x80) {
      ++index;
      continue;
    }
    // The ranges leave out 0xC0 and 0xC1, which could only begin overlong forms, and everything
    // from 0xF5 up, which lies past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      codePoint = lead & 0x07;
    } else {
      return false;
    }
    // The last continuation byte stands at index + extra and must lie inside the text: a lead of
    // 0xE2 at index 2 of a 3-byte name would need bytes 3 and 4.
    if (index + extra >= text.size())
      return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((bytes[index + k] & 0xC0) != 0x80)
        return false;
      codePoint = (codePoint << 6) | (bytes[index + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000) ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
      return false;
    index += extra + 1;
  }
  return true;
}

// Units past 255 are dropped, so a long name is cut short and not refused.
void putUnit(HFSUniStr255 *name, UniChar unit) {
  if (name->length < 255)
    name->unicode[name->length++] = unit == ':' ? '/' : unit;
}

} // namespace

// Gives the name to show for the bytes on disk, with at most 255 units. If the Mac Roman text
// can't be made, the name stays empty.
void uniNameOf(const std::string &posixName, HFSUniStr255 *name) {
  name->length = 0;
  // A name of other bytes than UTF-8 was written by a program of the Mac Roman days.
  if (isValidUtf8(posixName)) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(posixName.data());
    // isValidUtf8 has already passed the whole name, so the continuation bytes are read here
    // without another bounds test.
    for (size_t index = 0; index < posixName.size() && name->length < 255;) {
      const unsigned char lead = bytes[index];
      const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      // The shift leaves the payload bits of the lead byte: 0x1F for one following byte, 0x0F for
      // two, 0x07 for three.
      uint32_t codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
      for (size_t k = 1; k <= extra; ++k)
        codePoint = (codePoint << 6) | (bytes[index + k] & 0x3F);
      index += extra + 1;
      if (codePoint >= 0x10000) {
        // A pair goes in whole or not at all: with 254 units in place only one more fits, and half
        // a pair would not be valid text.
        if (name->length + 2 > 255)
          break;
        codePoint -= 0x10000;
        putUnit(name, static_cast<UniChar>(0xD800 + (codePoint >> 10)));
        putUnit(name, static_cast<UniChar>(0xDC00 + (codePoint & 0x3FF)));
      } else {
        putUnit(name, static_cast<UniChar>(codePoint));
      }
    }
    return;
  }
  CFStringRef string = CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(posixName.data()),
      static_cast<CFIndex>(posixName.size()), kCFStringEncodingMacRoman, false);
  if (!string)
    return;
  // Capped to the size of units, which CFStringGetCharacters fills without knowing its length.
  const CFIndex length = std::min<CFIndex>(CFStringGetLength(string), 255);
  UniChar units[255];
  CFStringGetCharacters(string, CFRangeMake(0, length), units);
  CFRelease(string);
  for (CFIndex index = 0; index < length; ++index)
    putUnit(name, units[index]);
}

// Gives the Mac Roman bytes for a name, the reverse of the fallback in uniNameOf. posixName is
// changed only on success.
bool macRomanNameOf(UniCharCount length, const UniChar *name, std::string *posixName) {
  if (length == 0 || length > 255 || !name)
    return false;
  UniChar units[255];
  for (UniCharCount index = 0; index < length; ++index)
    units[index] = name[index] == '/' ? ':' : name[index];
  CFStringRef string =
      CFStringCreateWithCharacters(kCFAllocatorDefault, units, static_cast<CFIndex>(length));
  if (!string)
    return false;
  char bytes[256] = {};
  CFIndex used = 0;
  // With a loss byte of 0 the conversion stops at the first character that has no Mac Roman form,
  // so a count below length means that the name can't be written this way.
  const CFIndex converted = CFStringGetBytes(
      string, CFRangeMake(0, static_cast<CFIndex>(length)), kCFStringEncodingMacRoman, 0, false,
      reinterpret_cast<UInt8 *>(bytes), sizeof bytes - 1, &used);
  CFRelease(string);
  if (converted != static_cast<CFIndex>(length))
    return false;
  posixName->assign(bytes, static_cast<size_t>(used));
  return true;
}

// "/a/b" gives "/a"; "/a", "/" and a name without any slash all give "/".
std::string parentPathOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0)
    return "/";
  return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which accessOfPath refuses.
std::string lastComponentOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root already ends in its slash, so adding another would give "//name".
std::string childPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Reads the attribute first and turns to the companion only on a disk that keeps no attributes.
// The result is always 32 bytes, and zeros stand both for no information and for a failed read.
void readFinderInfoBytesAt(int folder, const std::string &name, UInt8 bytes[32],
                           const CompanionPlace *companion) {
  std::memset(bytes, 0, 32);
  UInt8 stored[32] = {};
  // A symbolic link carries no Finder information of its own (nor its target's).
  const ssize_t length = CFFileGetAttributeAt(folder, name.c_str(), false,
                                              kTBXFinderInfoAttributeName, stored, sizeof stored);
  if (length > 0) {
    // An attribute shorter than 32 bytes leaves zeros behind it.
    std::memcpy(bytes, stored, static_cast<size_t>(length));
    return;
  }
  if (length >= 0 || !TBXDiskKeepsNoAttributes(errno))
    return;
  // The item itself, reached through its own descriptor, has no name to find a companion by.
  const CompanionPlace own{folder, name};
  const CompanionPlace &place = companion ? *companion : own;
  TBXAppleDoubleContents contents;
  if (!place.name.empty() && place.name != "." &&
      TBXReadCompanion(place.folder, place.name, &contents, false) == 0 && contents.finderInfo)
    std::memcpy(bytes, contents.finderInfo->data(), 32);
}

void readFinderInfoBytes(const std::string &path, UInt8 bytes[32]) {
  readFinderInfoBytesAt(AT_FDCWD, path, bytes);
}

namespace {

// Keeps them in the item's companion, on a disk that keeps no extended attributes, beside the
// resource fork and attributes it holds.
OSErr writeFinderInfoToCompanion(const CompanionPlace &place, const UInt8 bytes[32]) {
  // The failure is the errno value returned by the call, not the global errno.
  if (int failure = TBXChangeCompanion(place.folder, place.name,
                                       [bytes](TBXAppleDoubleContents &contents) {
                                         // The length is given because the bytes may contain
                                         // zeros, which would otherwise end the string early.
                                         contents.finderInfo =
                                             std::string(reinterpret_cast<const char *>(bytes), 32);
                                       });
      failure != 0)
    return TBXOSErrFromErrno(failure);
  return noErr;
}

} // namespace

// All-zero information is stored as no attribute at all, which reads back as the same zeros.
// storedOnItem is only ever set to true, so the caller must start it at false to learn that a
// companion was used.
OSErr writeFinderInfoBytesAt(int folder, const std::string &name, const UInt8 bytes[32],
                             const CompanionPlace *companion, bool *storedOnItem) {
  bool empty = true;
  for (int index = 0; index < 32; ++index)
    empty = empty && bytes[index] == 0;
  const int stored =
      empty ? CFFileRemoveAttributeAt(folder, name.c_str(), false, kTBXFinderInfoAttributeName)
            : CFFileSetAttributeAt(folder, name.c_str(), false, kTBXFinderInfoAttributeName, bytes,
                                   32, 0);
  // Removing an attribute that is not there already gives the wanted result.
  if (stored == 0 || (empty && errno == ENODATA)) {
    if (storedOnItem)
      *storedOnItem = true;
    return noErr;
  }
  if (!TBXDiskKeepsNoAttributes(errno))
    return TBXOSErrFromErrno(errno);
  const CompanionPlace own{folder, name};
  const CompanionPlace &place = companion ? *companion : own;
  // The item itself, reached through its own descriptor, has no name to give a companion.
  if (place.name.empty() || place.name == ".")
    return empty ? noErr : errFSOperationNotSupported;
  return writeFinderInfoToCompanion(place, bytes);
}

// The flags are a big-endian pair at bytes 24 and 25, whatever the machine's own order: 0x12 and
// 0x34 give 0x1234. An item without Finder information counts as not locked.
bool isLockedAt(int folder, const std::string &name) {
  UInt8 bytes[32];
  readFinderInfoBytesAt(folder, name, bytes);
  const UInt16 extendedFlags = static_cast<UInt16>(bytes[24] << 8 | bytes[25]);
  return (extendedFlags & kTBXExtendedFlagItemIsLocked) != 0;
}

bool isLocked(const std::string &path) {
  return isLockedAt(AT_FDCWD, path);
}

// Picks the volume with the longest mount point that contains the path. The number is -100 minus
// its place in the list, so the third volume is -102, and it holds only while the list keeps its
// order.
FSVolumeRefNum volumeOfPath(const std::string &path, bool *isRoot) {
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  size_t best = 0;
  for (size_t index = 0; index < volumes.size(); ++index) {
    const std::string &mount = volumes[index].mountPoint;
    // The character after the mount point must be a slash, or "/media/disk2/a" would count as
    // lying on "/media/disk".
    bool contains = mount == "/" || path == mount ||
                    (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
                     path[mount.size()] == '/');
    if (contains && mount.size() >= volumes[best].mountPoint.size())
      best = index;
  }
  if (isRoot)
    *isRoot = path == volumes[best].mountPoint;
  return static_cast<FSVolumeRefNum>(-100 - static_cast<int>(best));
}

} // namespace tbxfiles
