// Part of the Core Services stand-in, a Linux extension: the companion file "._name" beside an
// item, in which a disk that keeps no extended attributes (exFAT, FAT, many network shares and
// FUSE mounts) keeps the item's Finder information, resource fork and other attributes, in the
// AppleDouble form macOS writes on such disks.
#pragma once

#include "AppleDouble.h"
#include "FolderWalk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

// Whether the errno of an extended-attribute call says that the disk keeps none.
bool TBXDiskKeepsNoAttributes(int error);

// Whether the disk that holds the entry `name` of the open folder `folder` keeps no extended
// attributes, asked of the entry (a link is asked itself).
bool TBXKeepsNoAttributesAt(int folder, const char *name);

// The companion's name for the entry `name` ("folder/._name" for "folder/name").
std::string TBXCompanionName(const std::string &name);

// Whether "._name" beside the entry `name` of the open folder `folder` (AT_FDCWD with a path) is
// that item's companion: a plain file that begins with AppleDouble's magic number and version and
// shows the item's owner (on a disk whose mount fixes owners, every item shows the same one),
// whatever its count of names (a backup's link makes it no less the item's), beside an item that
// is no link. Any other "._name" is no companion of the
// item, which then keeps nothing there: it is the user's own (copied, kept and deleted as any
// item), or another user's, whose Finder information, fork or file the item never takes as its
// own. Every reader, copy and move of a companion asks this.
bool TBXIsCompanionOf(int folder, const std::string &name);
// The same, the companion opened for reading (its status in *status): the descriptor, or -1 with
// errno (ENOENT when the item has no companion).
int TBXOpenCompanionOf(int folder, const std::string &name, struct stat *status);

// Whether a companion may be written at "._name" beside the entry `name` of the open folder:
// 0 when nothing stands there or a companion of this user's (on a disk that keeps owners), which
// may be replaced; otherwise the reason goes to the system log and the answer is EEXIST (an item
// of the user's or a link) or EACCES (another user's file), as TBXWriteCompanion answers.
int TBXCompanionMayBeReplaced(int folder, const std::string &name);

// Reads the companion of the entry `name` of the open folder `folder` (AT_FDCWD with a path): 0,
// ENOENT when there is none or it is no companion of the item (TBXIsCompanionOf), or the errno.
// With `withFork` false the resource fork is left out (contents->resourceFork stays empty) and need
// not be read; the parts read are held in memory, and more than 64 MiB of them is refused (EFBIG).
int TBXReadCompanion(int folder, const std::string &name, TBXAppleDoubleContents *contents,
                     bool withFork = true);

// The size of the resource fork that the companion of the entry `name` keeps, read from its table
// of entries alone (any size): 0 (and 0 bytes when there is no companion or no fork) or the errno.
int TBXCompanionForkSize(int folder, const std::string &name, uint64_t *size);

// Writes the companion whole; contents that hold nothing (Finder information all zeros, no
// resource fork bytes, no attributes) remove it instead. A companion is made new (O_EXCL) and no
// more open than its item: at its name where none stands, else under a temporary name and renamed
// into place, so that a file that stands at its name is never written into, and another name of
// that file (a backup's link) keeps what it held. It is replaced only when it is a companion (an
// AppleDouble file) of this user's (on a disk that keeps owners); otherwise nothing is written, the
// reason goes to the system log and the answer is EEXIST (an item of the user's or a link) or
// EACCES (another user's). A link keeps no companion (EPERM). 0 or the errno.
int TBXWriteCompanion(int folder, const std::string &name, const TBXAppleDoubleContents &contents);

// Changes what the companion holds besides its resource fork, which is carried over as it is (of
// any size): `change` gets the Finder information and attributes read (nothing when there is no
// companion yet) and makes them what they become. Written as TBXWriteCompanion writes, unless the
// change leaves them as they were and the companion already shows its item's owner and permission
// bits (or its disk gives every item the same): then nothing is written. 0 or the errno.
int TBXChangeCompanion(int folder, const std::string &name,
                       const std::function<void(TBXAppleDoubleContents &)> &change);

// Copies the companion of the entry `sourceName` of `sourceFolder`, whole and of any size, to the
// companion of `destinationName` of `destinationFolder` (each AT_FDCWD with a path), written as
// TBXWriteCompanion writes: 0, ENOENT when the source has none (TBXIsCompanionOf), or the errno.
int TBXCopyCompanion(int sourceFolder, const std::string &sourceName, int destinationFolder,
                     const std::string &destinationName);

// Removes the companion while it is an AppleDouble file of this user's (on a disk that keeps
// owners): its name alone goes, so that another name of the file (a backup's link) keeps it. 0,
// also when there is none or another item stands at its name (which is left alone), or the errno.
int TBXRemoveCompanion(int folder, const std::string &name);

// What a folder's entries are read for: to be shown (listed, searched, deleted), or to be copied
// onto a disk that keeps no extended attributes, where a "._name" copied beside the copy of its
// item is read as that copy's companion.
enum class TBXCompanionListing { shown, copiedToDiskWithoutAttributes };

// On a disk that keeps no extended attributes, the companions "._name" in which other entries of
// the open folder keep their Finder information and resource forks are no items of their own:
// they are left out of `entries` (sorted by name), as macOS leaves them out on such disks, and go
// with their items. A "._name" that is no companion of an item of that name (TBXIsCompanionOf) is
// an item of its own and stays; except, for a copy onto a disk without attributes, another user's
// plain file (whatever it holds now: its owner may make it an AppleDouble file at any moment),
// beside an item that is no link: its copy, the caller's, would be taken for the companion of the
// item's copy, which would carry that file's Finder information and fork. It is left out, whatever
// the source's disk, and a line says so in the system log. A user's own "._name" that is no
// AppleDouble file is copied as any item.
void TBXLeaveOutCompanions(int folder, std::vector<TBXFolderEntry> &entries,
                           TBXCompanionListing listing = TBXCompanionListing::shown);
