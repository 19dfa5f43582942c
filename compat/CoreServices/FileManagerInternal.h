// Part of the Core Services stand-in: what the File Manager's sources share: references as
// canonical paths, the folders that iterators hold open, names, the Finder-information attribute
// and the volume list.
#pragma once

#include "Files.h"
#include "FolderWalk.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace tbxfiles {

// Twelve random hexadecimal digits, for names that others cannot guess.
std::string randomText();

// The number under which a path is kept for the references that name it (from 1).
UInt32 indexOfPath(const std::string &path);
// The number under which a path is kept, 0 where it is not: a look that keeps nothing.
UInt32 keptIndexOfPath(const std::string &path);
// The number of the path of `name` in the folder kept under `folderIndex` (0 for a number never
// given): what a walk numbers its next level by, without the text of either path.
UInt32 indexOfChild(UInt32 folderIndex, const std::string &name);
// The same, 0 where that path is not kept: a look that keeps nothing.
UInt32 keptIndexOfChild(UInt32 folderIndex, const std::string &name);
// Whether a number was given to a path.
bool isKeptIndex(UInt32 index);
// The path kept under a number; empty for a number never given.
std::string pathOfIndex(UInt32 index);
// The last `count` names of the path kept under a number, in their order on the path.
std::vector<std::string> lastNamesOfIndex(UInt32 index, std::size_t count);

// A folder that an iterator or a hold keeps open. While it lives, the items inside it are reached
// through its descriptor instead of through their whole path.
struct HeldFolder {
  int descriptor = -1;
  UInt32 pathIndex = 0;
  dev_t device = 0;
  ino_t inode = 0;
  ~HeldFolder(); // closes the descriptor
};
std::shared_ptr<HeldFolder> holdFolder(int descriptor, UInt32 pathIndex, const struct stat &status);
// A hold of the File Manager's interface on a held folder.
TBXFolderHold holdOf(std::shared_ptr<HeldFolder> folder);
// The held folder of a path, or null.
std::shared_ptr<HeldFolder> heldFolderOf(UInt32 pathIndex);

// Opens a folder by its canonical path (O_PATH) without following a link anywhere on it, also a
// path longer than PATH_MAX; -1 with errno set (ELOOP where a link stands on the path).
int openPathWithoutLinks(const std::string &path);
// Opens the folder of a path number to reach the items inside it: in a walk scope
// (TBXFolderWalkScope) from the folders the walk keeps, checked to be the folder the walk recorded
// under that path (ENOENT where another stands there now), else by its path as
// openPathWithoutLinks does. The caller closes it, or lets go of it (letGoOfFolder).
int openFolderOfIndex(UInt32 pathIndex);
// Takes over the descriptor of a folder the File Manager is done with: kept for the walk scope of
// this thread, closed where none is active.
void letGoOfFolder(UInt32 pathIndex, int descriptor);
// Whether the path of `inner` lies inside that of `outer` (or is it), and how many names deeper;
// compared where the paths are kept, without a copy of either.
bool pathLiesInside(UInt32 inner, UInt32 outer, std::size_t *depth);

// An item reached through its folder's descriptor and its name in that folder: the calls on it
// are *at() calls, so nothing on the way to its folder is looked up again.
class ItemAccess {
public:
  ItemAccess() = default;
  ~ItemAccess();
  ItemAccess(ItemAccess &&other) noexcept;
  ItemAccess &operator=(ItemAccess &&other) noexcept;
  ItemAccess(const ItemAccess &) = delete;
  ItemAccess &operator=(const ItemAccess &) = delete;

  int folder() const { return held_ ? held_->descriptor : owned_; }
  const std::string &name() const { return name_; }
  // The number of the item's own path, from its folder's number and its name.
  UInt32 pathIndex() const;

private:
  friend OSErr accessOfRef(const FSRef *, ItemAccess *, std::string *, struct stat *);
  friend OSErr accessOfPath(const std::string &, ItemAccess *);
  std::shared_ptr<HeldFolder> held_;
  int owned_ = AT_FDCWD;
  UInt32 ownedIndex_ = 0; // the path number of the folder owned_, which a walk may keep
  std::string name_;
};

// Reaches the item of a reference through the folder an iterator holds open, else through its
// folder opened by path without following links; checks that it is still the item referenced.
// fnfErr when it was deleted or replaced (a folder swapped for a link included), errFSBadFSRef
// for a reference that was never made, paramErr for null.
OSErr accessOfRef(const FSRef *ref, ItemAccess *access, std::string *path = nullptr,
                  struct stat *status = nullptr);
// The item reached, opened with `flags` (never through a link), and only while it is the item of
// the status looked at; -1 with errno set (ENOENT when the name leads to another item now).
int openAccessedItemAs(const ItemAccess &access, const struct stat &looked, int flags);
// The item reached, opened as a path only (O_PATH, never through a link) and only while it is the
// item of the status looked at: a descriptor that what changes it goes through, since its name may
// lead to another item a moment later; -1 with errno set (ENOENT when it is another item).
int openAccessedItem(const ItemAccess &access, const struct stat &looked);
// The same, for a change of the item's attributes, mode or dates: a file the caller may read is
// opened for reading, so that they are changed through the descriptor itself (one open only as a
// path reaches them through its entry in /proc, a lookup that costs more than the change); any
// other item (a device or a pipe may act or block when opened) only as a path.
int openAccessedItemToChange(const ItemAccess &access, const struct stat &looked);
// Reaches the item at a canonical path the same way, without any check of what it is.
OSErr accessOfPath(const std::string &path, ItemAccess *access);

// A reference to the item at a canonical path (its parent folders' links resolved) with the
// device and inode that it has now.
OSErr makeRef(const std::string &path, FSRef *ref);
// The folder a reference names, open to make items in: the one a hold or an iterator holds, else
// opened now (O_PATH, never through a link) and held while the result lives; with its path where
// one is asked for.
// errFSNotAFolder for a file, fnfErr when it is gone.
OSErr openFolderOfRef(const FSRef *ref, std::shared_ptr<HeldFolder> *folder, std::string *path);
// The held folder (a hold's or an iterator's) that a reference names, or null: the folder itself,
// whatever its name leads to now.
std::shared_ptr<HeldFolder> heldFolderOfRef(const FSRef *ref);
// A reference to the item open as `item`, the entry `name` of the folder at folderPath, whose
// status is given: for an item just made, which is not looked up by its name again.
void makeRefOfOpenItem(int item, const std::string &folderPath, const std::string &name,
                       const struct stat &status, FSRef *ref);
// A reference to an entry of a held folder from the status the walk read, without a look at its
// path or its file handle.
void makeEntryRef(const HeldFolder &folder, const std::string &name, const struct stat &status,
                  FSRef *ref);
// The path of a reference that still names the same item; fnfErr when it was deleted or
// replaced, errFSBadFSRef for a reference that was never made, paramErr for null.
OSErr pathOfRef(const FSRef *ref, std::string *path, struct stat *status = nullptr);
// The path of a reference without checking that the item still exists.
bool storedPathOfRef(const FSRef *ref, std::string *path);

// A name given as UTF-16 as a POSIX name: "/" becomes ":" (the separators swap roles).
OSErr posixNameOf(UniCharCount length, const UniChar *name, std::string *posixName);
// A POSIX name as UTF-16, ":" shown as "/"; a name that is not UTF-8 is read as Mac Roman.
void uniNameOf(const std::string &posixName, HFSUniStr255 *name);
// The Mac Roman bytes of a name given as UTF-16 ("/" as ":"), for an item whose name is not
// UTF-8; false when a character has no Mac Roman form.
bool macRomanNameOf(UniCharCount length, const UniChar *name, std::string *posixName);
std::string parentPathOf(const std::string &path);
std::string lastComponentOf(const std::string &path);
std::string childPath(const std::string &folder, const std::string &name);

// Whether the catalogue information of whichInfo needs more of an item's status than its type.
bool catalogInfoNeedsStatus(FSCatalogInfoBitmap whichInfo);
// Fills what whichInfo asks of the item `name` of an open folder, from its status (lstat's).
void fillCatalogInfo(int folder, const std::string &name, const FSRef *ref,
                     const struct stat &status, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *info);

// Where an item's attribute companion lies on a disk that keeps no extended attributes: the open
// folder that holds the item, and the item's name there.
struct CompanionPlace {
  int folder;
  std::string name;
};

// The 32 bytes of Finder information as stored (big-endian), in an extended attribute or, on a
// disk that keeps none, in the item's companion; zeros when there is none.
void readFinderInfoBytes(const std::string &path, UInt8 bytes[32]);
// The same of the entry `name` of an open folder; on a disk that keeps no attributes, from the
// companion at `companion` (by default the entry's own).
void readFinderInfoBytesAt(int folder, const std::string &name, UInt8 bytes[32],
                           const CompanionPlace *companion = nullptr);
// Stores them on the entry `name` of an open folder (an all-zero block removes the attribute; a
// link takes none), or in the companion at `companion` (by default the entry's own) on a disk
// that keeps no attributes; noErr or the mapped errno. `storedOnItem`, where given, is set when
// the entry's own attribute took them.
OSErr writeFinderInfoBytesAt(int folder, const std::string &name, const UInt8 bytes[32],
                             const CompanionPlace *companion = nullptr,
                             bool *storedOnItem = nullptr);
bool isLocked(const std::string &path);
bool isLockedAt(int folder, const std::string &name);

// The entries of a folder, sorted byte-wise, without "." and ".."; the errno of a failure.
int readSortedEntries(const std::string &folder, std::vector<std::string> *names);

// The reference number of the volume that holds a path, and whether the path is its root.
FSVolumeRefNum volumeOfPath(const std::string &path, bool *isRoot);

} // namespace tbxfiles
