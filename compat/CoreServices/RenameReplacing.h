// Part of the Core Services stand-in, a Linux extension: the one rename that puts a file in the
// place of another, also on disks that answer such a rename with success and keep the old file.
#pragma once

// Renames the file or link `from` of the open folder `fromFolder` to `to` in the open folder
// `toFolder` (AT_FDCWD with paths), replacing the file or link there, as renameat answers: 0, or
// -1 with errno. On a disk known by its record to keep the file at the new name and drop the one
// renamed over it (archivemount: TBXDiskDropsFileRenamedOverAnother) the rename goes in three
// steps, each looked at after: the file at `to` is put aside under a free name of its folder, the
// entry renamed to the name now free, and the file put aside removed. It answers 0 only with the
// entry at `to`; where a step fails, the entry goes back to `from` and the file put aside back to
// `to`, and the answer is -1 with that step's errno (EIO where a rename answered success and the
// item is not where it went). A file that cannot be put back stays under the name it was put
// aside under, which the system log names. A folder at either name is never renamed there
// (EISDIR or ENOTDIR, as rename(2) answers a file over a folder and a folder over a file;
// TBXRenameFolder renames folders).
int TBXRenameReplacing(int fromFolder, const char *from, int toFolder, const char *to);
