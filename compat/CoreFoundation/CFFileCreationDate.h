// Part of the Core Foundation stand-in: creation dates of files, shared by Foundation and the
// File Manager stand-in.
#pragma once

#include <CoreFoundation/CFDate.h>

// The extended attribute that keeps a creation date set by a program.
extern const char *const kCFFileCreationDateAttributeName;

// Reads an item's creation date: the date kept in the attribute when there is one, else the
// file system's birth time (statx). Returns 0, or a Linux errno: ENOTSUP when the file system
// keeps neither, the errno of the failed call otherwise. path is relative to directoryFD
// (AT_FDCWD for the current folder).
int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at);
// The same, telling in `keepsNoAttributes` whether the file system refused the attribute as one
// that takes no user attributes (a caller may keep the date elsewhere on such a disk).
int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at,
                          bool *keepsNoAttributes);
// Keeps a creation date in the attribute. Returns 0 or a Linux errno (ENOTSUP when the file
// system takes no user attributes).
int CFFileSetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime at);
