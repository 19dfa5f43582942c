// Part of the Core Services stand-in, a Linux extension: the companion file "._name" beside an
// item, in which a disk that keeps no extended attributes (exFAT, FAT, many network shares and
// FUSE mounts) keeps the item's Finder information, resource fork and other attributes, in the
// AppleDouble form macOS writes on such disks.
#pragma once

#include "AppleDouble.h"

#include <string>

// Whether the errno of an extended-attribute call says that the disk keeps none.
bool TBXDiskKeepsNoAttributes(int error);

// Whether the disk that holds the entry `name` of the open folder `folder` keeps no extended
// attributes, asked of the entry (a link is asked itself).
bool TBXKeepsNoAttributesAt(int folder, const char *name);

// The companion's name for the entry `name` ("folder/._name" for "folder/name").
std::string TBXCompanionName(const std::string &name);

// Reads the companion of the entry `name` of the open folder `folder` (AT_FDCWD with a path): 0,
// ENOENT when there is none or it is no AppleDouble file, or the errno. A companion larger than
// 64 MiB is refused (EFBIG).
int TBXReadCompanion(int folder, const std::string &name, TBXAppleDoubleContents *contents);

// Writes the companion whole; contents that hold nothing (Finder information all zeros, no
// resource fork bytes, no attributes) remove it instead. Only a plain file is written over. 0 or
// the errno.
int TBXWriteCompanion(int folder, const std::string &name, const TBXAppleDoubleContents &contents);

// Removes the companion while it is a plain file: 0, also when there is none, or the errno.
int TBXRemoveCompanion(int folder, const std::string &name);

// Whether `name` is a companion of another entry that `exists` (asked with the other's name).
template <typename Exists> bool TBXIsCompanionOf(const std::string &name, Exists exists) {
  return name.size() > 2 && name.compare(0, 2, "._") == 0 && exists(name.substr(2));
}
