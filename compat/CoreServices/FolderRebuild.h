// Part of the Core Services stand-in, a Linux extension: a folder renamed entry by entry on a disk
// that loses what a folder holds when it renames the folder itself (fusefat, archivemount), where
// renaming each file keeps it.
#pragma once

// Whether the entry `name` of the open folder `parent` (AT_FDCWD with a path) is a folder, not a
// link, on a disk known by its record to lose a renamed folder's contents
// (TBXDiskLosesRenamedFolderContents). errno is kept.
bool TBXFolderMustBeRebuilt(int parent, const char *name);

// Renames the folder `from` of the open folder `fromFolder` to the free name `to` of the open
// folder `toFolder` (AT_FDCWD with paths) the way such a disk keeps its contents: a folder is made
// at `to` (never over an item there: EEXIST), each entry of the old folder goes into it by a
// rename that never replaces (TBXRenameEntryWithoutReplacing), a folder among them rebuilt the
// same way, each move looked at after (the entry found at its new name as it was, none left at
// the old), and the emptied old folder is removed last. The new folder gets the old one's mode
// where its disk keeps modes. 0, or -1 with errno (EIO where a move answered success and the
// entry is not where it went): every entry moved so far then goes back to the old folder, the
// folder made goes where it is empty again, and nothing of the user's is removed.
int TBXRebuildFolder(int fromFolder, const char *from, int toFolder, const char *to);
