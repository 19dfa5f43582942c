// Part of the Core Services stand-in, a Linux extension: the one rename that never replaces an
// item at the new name, also on disks that refuse the kernel's rename flags.
#pragma once

// Renames the entry `from` of the open folder `fromFolder` to `to` in the open folder `toFolder`
// (AT_FDCWD with paths), as renameat2 with RENAME_NOREPLACE answers: 0, or -1 with errno (EEXIST
// when an item has the new name). A link is renamed itself, never followed. Where the disk refuses
// the flag (NFS takes no rename flags; many FUSE mounts and older kernels neither), it goes the
// way GNU mv does there:
//  - a file (or link) gets its new name as a hard link, which never replaces either, and loses the
//    old one while that still leads to it; on a disk that shows each name of a file with an inode
//    number of its own (sshfs, some SMB mounts: TBXDiskKind), where the two names cannot be told
//    to be one file, it goes the way of a disk without links below, and never answers 0 while
//    the old name still leads to the item;
//  - a folder, and any item where the disk has no links (exFAT, FAT), goes as mv moves it there:
//    the new name is looked up and the item renamed when nothing has it, so that an item that
//    appears under the new name between the two is replaced (a file, or an empty folder). A folder
//    renamed over an empty one made for it would replace nothing, but some FUSE disks lose its
//    contents so: where a FUSE disk lost entries of the folder renamed, the answer is -1 with EIO
//    (the system log says so), the folder at its new name and nothing removed
//    (TBXFolderRenameCheck).
// A folder on a disk known to lose what a renamed folder holds (fusefat, archivemount:
// TBXDiskLosesRenamedFolderContents) is never renamed itself: it is rebuilt at the new name entry
// by entry, every entry back in the old folder where that fails (TBXRebuildFolder).
// Nothing it made is left behind when it fails. On a disk that keeps no extended attributes, the
// item's companion "._name" (TBXIsCompanionOf) goes along to the new name, in the place of a
// companion of this user's left there beside no item (whose name alone goes, another name of it
// kept); where another item stands at the new companion name (a folder, a link, a FIFO, another
// user's file), the item is renamed back beside its companion and the answer is -1 with the reason
// (TBXCompanionMayBeReplaced: EEXIST or EACCES): an item never goes without it. A
// "._name" that is no companion of the item stays where it is.
int TBXRenameWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to);

// TBXRenameWithoutReplacing of the entry alone: no companion goes along (the rebuild of a folder
// moves its companions as its other entries).
int TBXRenameEntryWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to);

// Whether a failed renameat2 (errno `error`) says that the disk refuses its flags rather than
// the rename: EINVAL, ENOSYS or ENOTSUP. An exchange refused so falls back to what such a disk
// allows.
bool TBXRenameFlagsRefused(int error);
