// Part of the Core Services stand-in, a Linux extension: a private folder of this user kept under
// a fixed name (in the home or the temporary folder) and opened by its path, taken as far as its
// disk lets a folder be private.
#pragma once

#include <sys/stat.h>

#include <string>

// Opens the folder at `path`, made with mode 0700 first when `make` and it is missing (its parent
// must exist), never through a link, when it is as private as its disk allows for `mode`
// (TBXIsPrivateAsItsDiskAllows, learned from the folder that holds it, or from the folder itself
// when this call made it): never a disk mounted at the name (but a tmpfs of this user's, as
// $XDG_RUNTIME_DIR is); a folder of this user's without any permission beyond `mode`, or any
// folder of a disk whose mount fixes every item's owner and mode. Answers the descriptor
// (read-only, close-on-exec; the caller closes it), or -1 with errno set: EPERM for a folder that
// fails the check, ENOTDIR or ELOOP for an item that is no folder or a link, and the failure of the
// folder's making or opening otherwise.
int TBXOpenPrivateFolderAtPath(const std::string &path, mode_t mode, bool make);
