// Part of the Core Services stand-in, a Linux extension: a folder renamed entry by entry on a disk
// that loses what a folder holds when it renames the folder itself (fusefat, archivemount), where
// renaming each file keeps it.
#pragma once

// Renames the folder `from` of the open folder `fromFolder` to `to` of the open folder `toFolder`
// (AT_FDCWD with paths) as rename(2) does (an empty folder at `to` is replaced, anything else
// there answers rename's error), keeping what it holds on every disk. On a disk known by its
// record to lose a renamed folder's contents (TBXDiskLosesRenamedFolderContents) the folder is
// rebuilt at `to` (TBXRebuildFolder), an empty folder replaced there going first and made again
// where the rebuild fails; on any other FUSE disk, a rename that lost entries of the folder
// answers -1 with EIO, the folder at its new name and nothing removed (TBXFolderRenameCheck), or
// is left to the check of the renames it continues (TBXFolderRenamesCheckedTogether).
// A folder moved into itself (`to` in it, by what the path leads to: TBXCheckFolderNotIntoItself)
// answers -1 with EINVAL, as rename does, before anything is made or moved, on every disk.
// 0, or -1 with errno.
int TBXRenameFolder(int fromFolder, const char *from, int toFolder, const char *to);

// Renames the folder `from` of the open folder `fromFolder` to the free name `to` of the open
// folder `toFolder` (AT_FDCWD with paths) the way such a disk keeps its contents: a folder is made
// at `to` (never over an item there: EEXIST), each entry of the old folder goes into it by a
// rename that never replaces (TBXRenameEntryWithoutReplacing), a folder among them rebuilt the
// same way, each move looked at after (the entry found at its new name as it was, none left at
// the old), and the emptied old folder is removed last. The new folder gets the old one's mode
// where its disk keeps modes. 0, or -1 with errno (EIO where a move answered success and the
// entry is not where it went): every entry moved so far then goes back to the old folder, the
// folder made goes where it is empty again, and nothing of the user's is removed. A folder moved
// into itself, which would be rebuilt level inside level without end, answers -1 with EINVAL
// before anything is made.
int TBXRebuildFolder(int fromFolder, const char *from, int toFolder, const char *to);
