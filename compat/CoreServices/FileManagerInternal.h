// Part of the Core Services stand-in: what the File Manager's sources share: references as
// canonical paths, names, the Finder-information attribute and the volume list.
#pragma once

#include "Files.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tbxfiles {

// A reference to the item at a canonical path (its parent folders' links resolved) with the
// device and inode that lstat reports for it now.
OSErr makeRef(const std::string &path, FSRef *ref);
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

// The 32 bytes of Finder information as stored (big-endian); zeros when there is none or the file
// system keeps no attributes.
void readFinderInfoBytes(const std::string &path, UInt8 bytes[32]);
// Stores them (an all-zero block removes the attribute); noErr or the mapped errno.
OSErr writeFinderInfoBytes(const std::string &path, const UInt8 bytes[32]);
bool isLocked(const std::string &path);

// The entries of a folder, sorted byte-wise, without "." and ".."; the errno of a failure.
int readSortedEntries(const std::string &folder, std::vector<std::string> *names);

// The reference number of the volume that holds a path, and whether the path is its root.
FSVolumeRefNum volumeOfPath(const std::string &path, bool *isRoot);

} // namespace tbxfiles
