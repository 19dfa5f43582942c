// Part of the Core Foundation stand-in, a Linux extension: extended attributes of an entry of an
// open folder, shared by creation dates, Foundation and the File Manager stand-in.
#pragma once

#include <sys/types.h>

// Read, set or remove the extended attribute `attribute` of the entry `name` of the open folder
// `folder` (AT_FDCWD with a path), as getxattr, setxattr and removexattr answer: a size or 0, or
// -1 with errno. Without followLinks they act on a link itself, as the l*xattr calls do. An empty
// name stands for the open item `folder` itself, a file as well as a folder, through its descriptor
// (one open only as a path, O_PATH, through its entry in /proc). Relative to the folder where the
// kernel can (Linux 6.13), else through /proc/self/fd/N/name.
ssize_t CFFileGetAttributeAt(int folder, const char *name, bool followLinks, const char *attribute,
                             void *value, size_t size);
int CFFileSetAttributeAt(int folder, const char *name, bool followLinks, const char *attribute,
                         const void *value, size_t size, int flags);
int CFFileRemoveAttributeAt(int folder, const char *name, bool followLinks, const char *attribute);
