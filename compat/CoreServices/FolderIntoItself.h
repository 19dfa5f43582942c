// Part of the Core Services stand-in, a Linux extension: whether a folder copied or moved to a
// destination would go into itself, judged by what the names lead to rather than by their text,
// for every folder copy, move and rename of the stand-ins and the plug-ins.
#pragma once

// Whether the open folder `destination` is the open folder `source` or lies inside it, on any
// disk: walked up from `destination` through ".." by descriptors to the root, each folder on the
// way compared with `source` by identity (device and inode). On a disk that numbers its nodes by
// path (TBXDiskNumbersNodesByPath: sshfs), where an inode number proves nothing, by device and the
// path the kernel resolved for each held folder instead. 0 when it does not; EINVAL when it does
// (as rename answers a folder moved into itself); or the errno of a look that failed.
int TBXFolderIsOrLiesInside(int destination, int source);

// Where the source folder would go: into the folder that holds the name it takes (a rename; a
// folder renamed to its own name, or to one that differs only in case on a disk that ignores
// case, goes nowhere new), or into the folder at the name where there is one (a copy into an
// existing folder, and the plug-ins' moves, which refuse a folder moved onto itself).
enum class TBXFolderDestination { holdingTheName, atTheName };

// Whether copying or moving the folder `from` of the open folder `fromFolder` to `to` of the open
// folder `toFolder` (AT_FDCWD with paths, which may pass through links, "." and "..") would put it
// into itself (TBXFolderIsOrLiesInside), `destination` saying where it goes; "." and ".." as the
// name are the folders they lead to, and a link at the name is never followed. 0 also where
// `from` is no folder (a link is moved itself, never followed) or the destination's folder is
// missing, which the copy or move answers itself; EINVAL when it would; or the errno of a look
// that failed. Nothing is made or changed.
int TBXCheckFolderNotIntoItself(int fromFolder, const char *from, int toFolder, const char *to,
                                TBXFolderDestination destination);
