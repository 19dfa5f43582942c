// The check that a renamed folder still holds what it held: its entries listed before the rename
// on a FUSE disk, and listed again after.
#include "FolderRenameCheck.h"

#include "FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <syslog.h>
#include <unistd.h>

namespace {

thread_local TBXFolderRenamesCheckedTogether *heldChain = nullptr;

// The names of the open folder's entries, sorted.
bool namesIn(int folder, std::vector<std::string> *names) {
  std::vector<TBXFolderEntry> entries;
  if (TBXReadFolderEntries(folder, &entries) != 0)
    return false;
  names->clear();
  for (TBXFolderEntry &entry : entries)
    names->push_back(std::move(entry.name));
  return true;
}

} // namespace

TBXFolderRenameCheck::TBXFolderRenameCheck(int parent, const char *name) {
  const int failure = errno;
  const int folder = TBXOpenFolderAt(parent, name);
  struct statfs disk {};
  if (folder >= 0 && fstatfs(folder, &disk) == 0 && disk.f_type == FUSE_SUPER_MAGIC)
    listed_ = namesIn(folder, &names_) && !names_.empty();
  if (folder >= 0)
    close(folder);
  errno = failure;
}

bool TBXFolderRenameCheck::keptAt(int parent, const char *name) const {
  if (!listed_)
    return true;
  // One listing of the renamed folder, compared with the one before: a lookup of each entry would
  // cost a round trip an entry on a share. The disks that still list a renamed folder's entries
  // and find none of them (archivemount) never rename a folder (TBXRebuildFolder).
  const int folder = TBXOpenFolderAt(parent, name);
  std::vector<std::string> after;
  const bool kept = folder >= 0 && namesIn(folder, &after) &&
                    std::includes(after.begin(), after.end(), names_.begin(), names_.end());
  const std::string shown = folder >= 0 ? TBXKernelPathOf(folder) : std::string(name);
  if (folder >= 0)
    close(folder);
  if (kept)
    return true;
  syslog(LOG_ERR, "The folder \"%s\" lost entries of its own when its disk renamed it",
         shown.c_str());
  errno = EIO;
  return false;
}

TBXFolderRenamesCheckedTogether::TBXFolderRenamesCheckedTogether() : outer_(heldChain) {
  heldChain = this;
}

TBXFolderRenamesCheckedTogether::~TBXFolderRenamesCheckedTogether() { heldChain = outer_; }

bool TBXFolderRenamesCheckedTogether::kept() const {
  return !check_ || check_->keptAt(lastFolder_, lastName_.c_str());
}

int TBXRenameFolderChecked(int fromFolder, const char *from, int toFolder, const char *to) {
  TBXFolderRenamesCheckedTogether *chain = heldChain;
  if (chain != nullptr && chain->check_ &&
      (fromFolder != chain->lastFolder_ || chain->lastName_ != from))
    chain = nullptr;
  if (chain == nullptr) {
    const TBXFolderRenameCheck check(fromFolder, from);
    if (renameat(fromFolder, from, toFolder, to) != 0)
      return -1;
    return check.keptAt(toFolder, to) ? 0 : -1;
  }
  // The first rename of the chain lists the folder, and starts the chain once it is done.
  std::unique_ptr<TBXFolderRenameCheck> first;
  if (!chain->check_)
    first = std::make_unique<TBXFolderRenameCheck>(fromFolder, from);
  if (renameat(fromFolder, from, toFolder, to) != 0)
    return -1;
  if (first)
    chain->check_ = std::move(first);
  chain->lastFolder_ = toFolder;
  chain->lastName_ = to;
  return 0;
}
