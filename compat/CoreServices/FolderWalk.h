// Part of the Core Services stand-in, a Linux extension: walking folder trees by directory
// descriptor, shared by the File Manager's iterators and the POSIX folder operations of its
// callers. A folder is opened relative to its parent's descriptor and never through a link, so a
// walk cannot leave its tree, even when another user swaps a folder for a link while it runs.
#pragma once

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// The folder that holds the item at `path` ("." for a bare name, "/" for an item at the root) and
// the item's name, trailing slashes aside; the name is empty for the root and an empty path.
std::pair<std::string, std::string> TBXSplitPath(const std::string &path);

// Opens the folder `name` inside the open folder `parent` for reading (O_DIRECTORY, O_NOFOLLOW):
// a link there fails with ELOOP, anything else that is no folder with ENOTDIR. With parent
// AT_FDCWD, name is a path of which only the last component must not be a link. Returns the
// descriptor (close-on-exec), or -1 with errno set.
int TBXOpenFolderAt(int parent, const char *name);

// One entry of a folder: its name, its type as the folder gives it (DT_UNKNOWN where the file
// system does not say) and its inode number, 0 where the disk gives none (a FUSE disk without
// inode numbers of its own lists every entry under 4294967295, while the entry's status gives
// its real one): the item's identity is then taken from its status.
struct TBXFolderEntry {
  std::string name;
  unsigned char type;
  ino_t inode;
};
// Every entry the open folder holds now but "." and "..", in byte order of the names (the
// catalogue's order of their UTF-8 forms), read through a fresh open of it (TBXOpenFolderToList).
// 0 or the errno of the failed open or read; the descriptor stays open.
int TBXReadFolderEntries(int folder, std::vector<TBXFolderEntry> *entries);
// A new descriptor of the open folder, read from its start, to list what it holds now: a FUSE
// disk (libfuse's high-level layer, as sshfs) answers a handle rewound, or a copy of it, with the
// listing it read first. Opened through the folder itself, or, where it may be read but not
// searched, through the descriptor's path. -1 with errno.
int TBXOpenFolderToList(int folder);

// While one lives on a thread, the File Manager's references are walked there as fts walks a
// tree: the folders that its iterators and look-ups let go of stay open (the most recent few,
// a bounded number) with the identity (device and inode) each folder had when it was held, and a
// folder is reached from one of them, by its name in a kept parent or by ".." of a kept folder
// inside it, checked to be the folder recorded, instead of through its whole path. So a walk of
// a deep tree costs a few system calls a folder, and never a descriptor per level. The kept
// folders are closed when the last scope on the thread goes; scopes nest.
class TBXFolderWalkScope {
public:
  TBXFolderWalkScope();
  ~TBXFolderWalkScope();
  TBXFolderWalkScope(const TBXFolderWalkScope &) = delete;
  TBXFolderWalkScope &operator=(const TBXFolderWalkScope &) = delete;
};

// Called with the parent and the name of every folder a walk is about to open, before it opens
// it (".." where a walk goes back up to a folder it let go of); tests swap items there to show
// that no walk follows a link nor takes another folder for one it left. An empty function
// removes it.
using TBXFolderOpenHook = std::function<void(int parent, const char *name)>;
void TBXSetFolderOpenHook(TBXFolderOpenHook hook);
// The same, called with the folder (AT_FDCWD with a path) and the name of every file or folder
// the process has just made where it takes care that no one swaps it (TBXOpenFolderJustMade, the
// File Manager, NSFileManager, the plug-ins' new files), before it gives the item its information
// or contents; tests swap the new item there.
void TBXSetNewItemHook(TBXFolderOpenHook hook);
void TBXRunNewItemHook(int parent, const char *name);

// Removes the item `name` of the open folder `parent` (AT_FDCWD and a path for the top): a file
// or link is unlinked, a folder emptied depth first, never through a link, and removed. Goes on
// past items it cannot remove; 0 or the errno of the first failure.
int TBXRemoveTreeAt(int parent, const char *name);
// The same for a tree the caller made and now takes back (a failed copy, a work folder), held as
// the entry `name` of the open folder `parent`: it is removed only while that name still leads to
// the item whose status (device and inode) is `made`, and a folder inside it only while its name
// leads to the folder the listing gave. Where someone renamed the tree away and put another item
// under its name, that item is left as it is and the answer is ESTALE. A folder in the tree that
// keeps its owner out (a copy of a folder that may not be read, written or searched) is first given
// its owner's read, write and search through its descriptor, where the caller may change its mode.
// On a disk that keeps no extended attributes, the item's companion "._name" goes with it.
int TBXRemoveOwnTreeAt(int parent, const char *name, const struct stat &made);
// The same for such a tree that the caller also holds open as `folder`, made private (no one but
// its maker may change what is inside it): where someone renamed it away, its contents are removed
// through the descriptor, and the folder itself from the folder it now stands in (found through
// its "..") while its name there leads to it; the item now under its old name, if any, is left as
// it is. 0 when it was removed where it was made, ESTALE when it had been renamed (removed or
// not), or the errno of another failure.
int TBXRemoveHeldOwnTree(int parent, const char *name, int folder, const struct stat &made);

// Whether two statuses are of one item: the same node of the same disk. Where a disk numbers its
// nodes by path (TBXDiskNumbersNodesByPath) this proves nothing alone.
inline bool TBXSameItem(const struct stat &one, const struct stat &other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the entry `name` of the open folder `folder` (a link not followed) still leads to the
// item whose status is `item`: someone who may rename in the folder may have put another item
// under its name since.
bool TBXNameLeadsTo(int folder, const char *name, const struct stat &item);

// A path that the kernel resolves through the open descriptor ("/proc/self/fd/N", and the entry
// `name` inside it when given), for a writer in this process that takes a path: it reaches the
// held item wherever it has been renamed to, and never an item someone put under its old name.
std::string TBXPathThroughDescriptor(int descriptor, const std::string &name = {});
// The path the kernel knows the open item by now (wherever it was renamed to), for texts; empty
// where it tells none.
std::string TBXKernelPathOf(int descriptor);
// Paths through descriptors (TBXPathThroughDescriptor) beside the paths the user knows those
// items by; an entry's path goes before its folder's, since the first that matches is taken.
using TBXShownPaths = std::vector<std::pair<std::string, std::string>>;
// The text (a tool's or a writer's message) with each path of `shown`, as a whole path
// ("/proc/self/fd/3" is no part of "/proc/self/fd/31"), replaced by the path the user knows: a
// user is never shown a path through a descriptor.
std::string TBXNamedAsShown(const std::string &text, const TBXShownPaths &shown);
// 0 when such paths reach what they name, or ENOSYS with why in *reason where /proc is not
// mounted (some chroots and sandboxes): work that hands them on fails at its start with this
// rather than reach its items by name.
int TBXDescriptorPathsWork(std::string *reason = nullptr);
