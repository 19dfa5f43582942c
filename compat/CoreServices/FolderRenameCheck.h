// Part of the Core Services stand-in, a Linux extension: whether a disk kept a folder's entries
// through a rename. Some FUSE disks answer a folder's rename with success and the folder empty at
// its new name (fusefat: gone; archivemount: still listed, none found by its name), as mv finds
// there too. Those known by their record never rename a folder (TBXRebuildFolder); on any other
// FUSE disk, a call that renames a folder answers success only where its entries are still in it.
#pragma once

#include <string>
#include <vector>

// The entries of a folder about to be renamed, listed where its disk may lose them (a FUSE
// mount: the kernel's own file systems keep a folder whole through a rename).
class TBXFolderRenameCheck {
public:
  // Lists the folder `name` of the open folder `parent` (AT_FDCWD with a path). A folder that
  // cannot be listed (one the caller may rename but not read) is listed as nothing.
  TBXFolderRenameCheck(int parent, const char *name);
  // Whether every entry listed is still listed by the folder that is now `name` of `parent` (the
  // renamed folder), opened afresh and listed once. Where one is missing, or the folder cannot be
  // listed, the system log says so and errno is EIO; nothing is removed.
  bool keptAt(int parent, const char *name) const;

private:
  bool listed_ = false;
  std::vector<std::string> names_;
};
