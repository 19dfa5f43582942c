// Folders that only the user can change: made private when missing, checked when they exist.
#pragma once

#include <string>

// What others than the user may do in a private folder: nothing that changes it (a log folder
// the user made readable keeps working), or nothing at all (folders of exported user data).
enum class PrivateFolderAccess { othersMayRead, othersShutOut };

// Opens the folder at path as a directory descriptor, making it with mode 0700 when it is missing
// (its parent must exist). An existing folder is taken only when it is a real folder, not a link,
// owned by the effective user, writable by nobody else and, with othersShutOut, open to nobody
// else: another local user must not be able to plant a folder that receives our files. On a disk
// whose mount fixes every item's owner and mode (a USB disk, a share with forced owners), where no
// folder can be more private than another, any folder of that disk is taken
// (TBXIsPrivateAsItsDiskAllows). Answers the descriptor (close-on-exec; the caller closes it), or
// -1 with errno set (EPERM for a folder that fails the check).
int openPrivateFolder(const std::string &path,
                      PrivateFolderAccess access = PrivateFolderAccess::othersMayRead);
