// Part of the Core Services stand-in, a Linux extension: whether a disk kept a folder's entries
// through a rename. Some FUSE disks answer a folder's rename with success and the folder empty at
// its new name (fusefat: gone; archivemount: still listed, none found by its name), as mv finds
// there too. Those known by their record never rename a folder (TBXRebuildFolder); on any other
// FUSE disk, a call that renames a folder answers success only where its entries are still in it.
#pragma once

#include <memory>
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

// Renames of one folder made one after another on this thread while this is held, each from
// where the last one put it (a move through a temporary name), checked as one: the folder is
// listed before the first and once where the last put it, not around each rename (on a share,
// each listing of a folder under a new name is read afresh from its server). Descriptors given to
// those renames must lead to the same folders until kept() is asked. A rename that does not
// continue from the last is checked on its own.
class TBXFolderRenamesCheckedTogether {
public:
  TBXFolderRenamesCheckedTogether();
  ~TBXFolderRenamesCheckedTogether();
  TBXFolderRenamesCheckedTogether(const TBXFolderRenamesCheckedTogether &) = delete;
  TBXFolderRenamesCheckedTogether &operator=(const TBXFolderRenamesCheckedTogether &) = delete;

  // Whether the folder, where the last rename put it, still lists every entry it listed before
  // the first (TBXFolderRenameCheck::keptAt: errno EIO where not). True where no folder was
  // renamed while this was held.
  bool kept() const;

private:
  friend int TBXRenameFolderChecked(int fromFolder, const char *from, int toFolder,
                                    const char *to);

  TBXFolderRenamesCheckedTogether *outer_;
  std::unique_ptr<TBXFolderRenameCheck> check_;
  int lastFolder_ = -1;
  std::string lastName_;
};

// renameat of a folder, checked (TBXFolderRenameCheck) on its own or, where it continues the
// renames held together on this thread, with them. 0, or -1 with errno.
int TBXRenameFolderChecked(int fromFolder, const char *from, int toFolder, const char *to);
