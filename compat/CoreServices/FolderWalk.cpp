// Folders opened by descriptor without following links, their entries read in one pass, and the
// folders that iterators hold open, through which the items inside them are reached.
#include "FolderWalk.h"
#include "AttributeCompanion.h"
#include "FileManagerInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace {

std::mutex hookMutex;
TBXFolderOpenHook folderOpenHook;
TBXFolderOpenHook newItemHook;

// Runs a copy of the hook, so that it may set hooks itself.
void runHook(const TBXFolderOpenHook &which, int parent, const char *name) {
  TBXFolderOpenHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = which;
  }
  if (hook)
    hook(parent, name);
}

void runFolderOpenHook(int parent, const char *name) {
  runHook(folderOpenHook, parent, name);
}

// The inode number FUSE lists every entry under where the disk keeps none of its own (exFAT,
// sshfs without use_ino): the entry's status gives the number the item is known by.
constexpr unsigned long kInodeNotGiven = 0xFFFFFFFFul;

std::mutex heldMutex;
std::unordered_map<UInt32, std::weak_ptr<tbxfiles::HeldFolder>> heldFolders;

// What the walk scopes of a thread keep: the folders let go of, the least recently used first,
// and the identity of every folder held since the outermost scope began.
struct KeptFolder {
  UInt32 pathIndex;
  int descriptor;
};
struct FolderIdentity {
  dev_t device;
  ino_t inode;
};
struct WalkFolders {
  int scopes = 0;
  std::vector<KeptFolder> kept;
  std::unordered_map<UInt32, FolderIdentity> recorded;
};
thread_local WalkFolders walkFolders;
// Enough for a walk to find a folder's parent and its last few children kept; the rest are
// reached from them in a step or two.
constexpr std::size_t kKeptFolders = 32;

// A deep walk holds a descriptor for every level: once that nears the soft limit, the limit is
// raised to the hard one (this process waits with poll, never with select).
void makeRoomForDescriptors(int descriptor) {
  static std::once_flag raised;
  static rlim_t softLimit = [] {
    struct rlimit limit {};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
  }();
  if (softLimit == RLIM_INFINITY || static_cast<rlim_t>(descriptor) < softLimit / 2)
    return;
  std::call_once(raised, [] {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  });
}

} // namespace

int TBXOpenFolderAt(int parent, const char *name) {
  runFolderOpenHook(parent, name);
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int TBXOpenFolderToList(int folder) {
  const int opened = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened >= 0 || errno != EACCES)
    return opened;
  return open(TBXPathThroughDescriptor(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int TBXReadFolderEntries(int folder, std::vector<TBXFolderEntry> *entries) {
  entries->clear();
  const int listing = TBXOpenFolderToList(folder);
  if (listing < 0)
    return errno;
  // Read straight from the descriptor: a directory stream costs more system calls than a small
  // folder's whole listing.
  constexpr std::size_t kListingBytes = 32 * 1024;
  thread_local std::unique_ptr<char[]> buffer(new char[kListingBytes]);
  for (;;) {
    const ssize_t got = getdents64(listing, buffer.get(), kListingBytes);
    if (got < 0) {
      const int failure = errno;
      close(listing);
      return failure;
    }
    if (got == 0)
      break;
    for (ssize_t at = 0; at < got;) {
      const char *record = buffer.get() + at;
      decltype(dirent64::d_ino) number = 0;
      decltype(dirent64::d_reclen) length = 0;
      std::memcpy(&number, record + offsetof(dirent64, d_ino), sizeof number);
      std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
      const auto type = static_cast<unsigned char>(record[offsetof(dirent64, d_type)]);
      const char *name = record + offsetof(dirent64, d_name);
      at += length;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        continue;
      const ino_t inode = number == kInodeNotGiven ? 0 : static_cast<ino_t>(number);
      entries->push_back({name, type, inode});
    }
  }
  close(listing);
  std::sort(entries->begin(), entries->end(),
            [](const TBXFolderEntry &first, const TBXFolderEntry &second) {
              return first.name < second.name;
            });
  return 0;
}

namespace {

// The levels of a removal that keep their folder open.
constexpr std::size_t kOpenRemovalLevels = 32;

// Opens a folder of the caller's own tree to be emptied; the top only when it is the folder the
// caller made. A folder that keeps its owner out is opened to its owner through a descriptor of
// its own, never by name again, so that no other folder is given the mode.
int openOwnFolderToEmpty(int parent, const char *name, const struct stat *made) {
  runFolderOpenHook(parent, name);
  const int held = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (held < 0)
    return -1;
  struct stat status {};
  if (fstat(held, &status) != 0 || (made != nullptr && !TBXSameItem(status, *made))) {
    close(held);
    errno = ESTALE;
    return -1;
  }
  if ((status.st_mode & S_IRWXU) != S_IRWXU)
    fchmodat(AT_FDCWD, TBXPathThroughDescriptor(held).c_str(), (status.st_mode & 07777) | S_IRWXU,
             0);
  const int folder = openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int failure = errno;
  close(held);
  errno = failure;
  return folder;
}

// Removes the entry `name` of the open folder `parent`: with `made`, the caller's own tree, and
// only while the name leads to that item.
int removeTreeAt(int parent, const char *name, const struct stat *made) {
  if (made == nullptr) {
    if (unlinkat(parent, name, 0) == 0)
      return 0;
    if (errno != EISDIR)
      return errno;
  } else {
    struct stat status {};
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
      return errno;
    if (!TBXSameItem(status, *made))
      return ESTALE;
    if (!S_ISDIR(status.st_mode))
      return unlinkat(parent, name, 0) == 0 ? 0 : errno;
  }
  // A folder a level, each with its entries as read and the next one to remove. Only the deepest
  // levels stay open, so that a chain deeper than the descriptors a process may hold is removed
  // too: a level let go of is opened again through ".." of the one below it once that is empty,
  // and only while it is still the folder it was.
  struct Level {
    int folder;
    std::vector<TBXFolderEntry> entries;
    size_t next;
    std::string name;
    struct stat status;
  };
  std::vector<Level> levels;
  auto closeAll = [&] {
    for (Level &level : levels)
      if (level.folder >= 0)
        close(level.folder);
  };
  int firstFailure = 0;
  auto enter = [&](int folder, const char *entryName) {
    const int opened =
        made == nullptr ? TBXOpenFolderAt(folder, entryName)
                        : openOwnFolderToEmpty(folder, entryName, levels.empty() ? made : nullptr);
    if (opened < 0)
      return errno;
    levels.push_back({opened, {}, 0, entryName, {}});
    if (levels.size() > kOpenRemovalLevels) {
      int &shallower = levels[levels.size() - 1 - kOpenRemovalLevels].folder;
      close(shallower);
      shallower = -1;
    }
    if (fstat(opened, &levels.back().status) != 0)
      return errno;
    return TBXReadFolderEntries(opened, &levels.back().entries);
  };
  if (int failure = enter(parent, name); failure != 0) {
    if (levels.empty())
      return failure;
    firstFailure = failure;
  }
  while (!levels.empty()) {
    Level &level = levels.back();
    if (level.next < level.entries.size()) {
      const TBXFolderEntry &entry = level.entries[level.next++];
      if (unlinkat(level.folder, entry.name.c_str(), 0) == 0)
        continue;
      int failure = errno;
      if (failure == EISDIR)
        failure = enter(level.folder, entry.name.c_str());
      if (failure != 0 && firstFailure == 0)
        firstFailure = failure;
      continue;
    }
    if (levels.size() > 1 && levels[levels.size() - 2].folder < 0) {
      Level &above = levels[levels.size() - 2];
      above.folder = openat(level.folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat reached {};
      if (above.folder >= 0 &&
          (fstat(above.folder, &reached) != 0 || !TBXSameItem(reached, above.status))) {
        close(above.folder);
        above.folder = -1;
      }
      if (above.folder < 0) {
        // Moved away meanwhile: what lies above is no longer reached by the way the walk came.
        closeAll();
        return firstFailure != 0 ? firstFailure : ESTALE;
      }
    }
    close(level.folder);
    const std::string removed = std::move(level.name);
    const struct stat emptied = level.status;
    levels.pop_back();
    const int folder = levels.empty() ? parent : levels.back().folder;
    // Of the caller's own tree, a folder is removed only while its name still leads to it.
    struct stat current {};
    if (made != nullptr && (fstatat(folder, removed.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
                            !TBXSameItem(current, emptied))) {
      if (firstFailure == 0)
        firstFailure = ESTALE;
      continue;
    }
    if (unlinkat(folder, removed.c_str(), AT_REMOVEDIR) != 0 && firstFailure == 0)
      firstFailure = errno;
  }
  return firstFailure;
}

} // namespace

int TBXRemoveTreeAt(int parent, const char *name) {
  return removeTreeAt(parent, name, nullptr);
}

// An item removed from a disk that keeps no extended attributes takes its companion, which holds
// its Finder information and resource fork there, with it.
int TBXRemoveOwnTreeAt(int parent, const char *name, const struct stat &made) {
  const bool companion = TBXKeepsNoAttributesAt(parent, name);
  const int failure = removeTreeAt(parent, name, &made);
  if (failure == 0 && companion)
    TBXRemoveCompanion(parent, name);
  return failure;
}

int TBXRemoveHeldOwnTree(int parent, const char *name, int folder, const struct stat &made) {
  const int failure = TBXRemoveOwnTreeAt(parent, name, made);
  if (failure != ESTALE && failure != ENOENT)
    return failure;
  // Renamed away (another item or nothing under its name): what is inside is the caller's own,
  // reached through the held folder.
  const int inside = openOwnFolderToEmpty(folder, ".", &made);
  if (inside < 0)
    return ESTALE;
  std::vector<TBXFolderEntry> entries;
  TBXReadFolderEntries(inside, &entries);
  for (const TBXFolderEntry &entry : entries) {
    struct stat status {};
    if (fstatat(inside, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
      removeTreeAt(inside, entry.name.c_str(), &status);
  }
  close(inside);
  const int now = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (now < 0)
    return ESTALE;
  if (TBXReadFolderEntries(now, &entries) == 0)
    for (const TBXFolderEntry &entry : entries)
      if ((entry.inode == 0 || entry.inode == made.st_ino) &&
          TBXNameLeadsTo(now, entry.name.c_str(), made) &&
          removeTreeAt(now, entry.name.c_str(), &made) == 0)
        break;
  close(now);
  return ESTALE;
}

int TBXDescriptorPathsWork(std::string *reason) {
  // The kernel's own file system, not a folder of that name on the disk.
  constexpr unsigned long kProcType = 0x9FA0;
  struct statfs system {};
  if (statfs("/proc/self/fd", &system) == 0 &&
      static_cast<unsigned long>(system.f_type) == kProcType)
    return 0;
  if (reason != nullptr)
    *reason = "/proc is not mounted, and the folders and files this process holds are reached "
              "through /proc/self/fd";
  return ENOSYS;
}

bool TBXNameLeadsTo(int folder, const char *name, const struct stat &item) {
  struct stat named {};
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && TBXSameItem(named, item);
}

std::string TBXPathThroughDescriptor(int descriptor, const std::string &name) {
  std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (!name.empty())
    path += "/" + name;
  return path;
}

std::string TBXKernelPathOf(int descriptor) {
  char path[PATH_MAX];
  const ssize_t length = readlink(TBXPathThroughDescriptor(descriptor).c_str(), path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path)
    return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::string TBXNamedAsShown(const std::string &text, const TBXShownPaths &shown) {
  std::string named;
  for (std::size_t at = 0; at < text.size();) {
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto &path) {
      const std::string &through = path.first;
      const std::size_t end = at + through.size();
      return !through.empty() && text.compare(at, through.size(), through) == 0 &&
             (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end])));
    });
    if (found == shown.end()) {
      named += text[at++];
      continue;
    }
    named += found->second;
    at += found->first.size();
  }
  return named;
}

std::pair<std::string, std::string> TBXSplitPath(const std::string &path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos)
    return {".", trimmed};
  return {slash == 0 ? "/" : trimmed.substr(0, slash), trimmed.substr(slash + 1)};
}

TBXFolderWalkScope::TBXFolderWalkScope() {
  ++walkFolders.scopes;
}

TBXFolderWalkScope::~TBXFolderWalkScope() {
  if (--walkFolders.scopes > 0)
    return;
  for (const KeptFolder &folder : walkFolders.kept)
    close(folder.descriptor);
  walkFolders.kept.clear();
  walkFolders.recorded.clear();
}

void TBXSetFolderOpenHook(TBXFolderOpenHook hook) {
  std::lock_guard lock(hookMutex);
  folderOpenHook = std::move(hook);
}

void TBXSetNewItemHook(TBXFolderOpenHook hook) {
  std::lock_guard lock(hookMutex);
  newItemHook = std::move(hook);
}

void TBXRunNewItemHook(int parent, const char *name) {
  runHook(newItemHook, parent, name);
}

namespace tbxfiles {

HeldFolder::~HeldFolder() {
  {
    std::lock_guard lock(heldMutex);
    auto found = heldFolders.find(pathIndex);
    if (found != heldFolders.end() && found->second.expired())
      heldFolders.erase(found);
  }
  letGoOfFolder(pathIndex, descriptor);
}

std::shared_ptr<HeldFolder> holdFolder(int descriptor, UInt32 pathIndex,
                                       const struct stat &status) {
  makeRoomForDescriptors(descriptor);
  auto held = std::make_shared<HeldFolder>();
  held->descriptor = descriptor;
  held->pathIndex = pathIndex;
  held->device = status.st_dev;
  held->inode = status.st_ino;
  if (walkFolders.scopes > 0)
    walkFolders.recorded[pathIndex] = {status.st_dev, status.st_ino};
  std::lock_guard lock(heldMutex);
  heldFolders[pathIndex] = held;
  return held;
}

std::shared_ptr<HeldFolder> heldFolderOf(UInt32 pathIndex) {
  std::lock_guard lock(heldMutex);
  auto found = heldFolders.find(pathIndex);
  return found == heldFolders.end() ? nullptr : found->second.lock();
}

namespace {

// The deepest folder this process holds whose path leads to `path` (or is it), duplicated, with
// where the rest of the path begins; -1 when none does.
int heldFolderOnPath(const std::string &path, size_t *rest) {
  std::vector<std::pair<UInt32, std::shared_ptr<HeldFolder>>> held;
  {
    std::lock_guard lock(heldMutex);
    for (const auto &[index, folder] : heldFolders)
      if (auto live = folder.lock())
        held.emplace_back(index, std::move(live));
  }
  size_t longest = 0;
  int best = -1;
  for (const auto &[index, folder] : held) {
    const std::string folderPath = pathOfIndex(index);
    if (folderPath.size() <= longest || folderPath.size() > path.size() ||
        path.compare(0, folderPath.size(), folderPath) != 0 ||
        (folderPath.size() < path.size() && path[folderPath.size()] != '/'))
      continue;
    const int duplicate = fcntl(folder->descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
      continue;
    if (best >= 0)
      close(best);
    best = duplicate;
    longest = folderPath.size();
  }
  *rest = longest;
  return best;
}

} // namespace

void letGoOfFolder(UInt32 pathIndex, int descriptor) {
  if (walkFolders.scopes == 0 || pathIndex == 0) {
    close(descriptor);
    return;
  }
  auto &kept = walkFolders.kept;
  const auto same = std::find_if(kept.begin(), kept.end(), [&](const KeptFolder &folder) {
    return folder.pathIndex == pathIndex;
  });
  if (same != kept.end()) {
    close(same->descriptor);
    kept.erase(same);
  }
  kept.push_back({pathIndex, descriptor});
  if (kept.size() > kKeptFolders) {
    close(kept.front().descriptor);
    kept.erase(kept.begin());
  }
}

namespace {

// Opens the folder `name` of an open folder to reach through (O_PATH), never through a link.
int openStep(int folder, const char *name) {
  runFolderOpenHook(folder, name);
  return openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The kept folder of a path number, duplicated and made the most recently used; -1 where it is
// not kept.
int keptFolder(UInt32 pathIndex) {
  auto &kept = walkFolders.kept;
  for (auto folder = kept.rbegin(); folder != kept.rend(); ++folder)
    if (folder->pathIndex == pathIndex) {
      const KeptFolder found = *folder;
      kept.erase(std::next(folder).base());
      kept.push_back(found);
      return fcntl(found.descriptor, F_DUPFD_CLOEXEC, 0);
    }
  return -1;
}

// The folder of a path number reached from the folder the walk keeps nearest to it: up through
// ".." from a folder inside it, or down by the last names of its path from a folder it lies
// inside. -1 where none lies on its way (or a step failed), with errno set.
int reachFromWalk(UInt32 pathIndex) {
  auto &kept = walkFolders.kept;
  // Going up needs the identity to check the folder reached against: ".." of a folder that was
  // moved meanwhile leads elsewhere.
  const bool mayGoUp = walkFolders.recorded.count(pathIndex) != 0;
  int from = -1;
  std::size_t upSteps = 0, downSteps = 0;
  for (auto folder = kept.rbegin(); folder != kept.rend() && upSteps != 1 && downSteps != 1;
       ++folder) {
    std::size_t depth = 0;
    if (mayGoUp && pathLiesInside(folder->pathIndex, pathIndex, &depth) && depth > 0 &&
        (from < 0 || depth < upSteps + downSteps)) {
      from = folder->descriptor;
      upSteps = depth;
      downSteps = 0;
    } else if (pathLiesInside(pathIndex, folder->pathIndex, &depth) && depth > 0 &&
               (from < 0 || depth < upSteps + downSteps)) {
      from = folder->descriptor;
      downSteps = depth;
      upSteps = 0;
    }
  }
  if (from < 0) {
    errno = ENOENT;
    return -1;
  }
  // The first step starts from the kept folder itself, which stays kept; each later one from the
  // folder the step before opened, which it closes.
  int folder = from;
  auto step = [&](const char *name) {
    const int next = openStep(folder, name);
    const int failure = errno;
    if (folder != from)
      close(folder);
    folder = next;
    errno = failure;
  };
  for (std::size_t up = 0; folder >= 0 && up < upSteps; ++up)
    step("..");
  for (const std::string &name : lastNamesOfIndex(pathIndex, downSteps)) {
    if (folder < 0)
      break;
    step(name.c_str());
  }
  return folder;
}

} // namespace

int openFolderOfIndex(UInt32 pathIndex) {
  if (walkFolders.scopes == 0)
    return openPathWithoutLinks(pathOfIndex(pathIndex));
  if (const int kept = keptFolder(pathIndex); kept >= 0)
    return kept;
  // Another folder at its path, or reached through ".." of a folder moved elsewhere, is not the
  // folder the walk was in: its items are not the walk's.
  const auto recorded = walkFolders.recorded.find(pathIndex);
  auto isRecorded = [&](int folder) {
    struct stat status {};
    return recorded == walkFolders.recorded.end() ||
           (fstat(folder, &status) == 0 && status.st_dev == recorded->second.device &&
            status.st_ino == recorded->second.inode);
  };
  int folder = reachFromWalk(pathIndex);
  if (folder >= 0 && isRecorded(folder))
    return folder;
  if (folder >= 0)
    close(folder);
  folder = openPathWithoutLinks(pathOfIndex(pathIndex));
  if (folder < 0 || isRecorded(folder))
    return folder;
  close(folder);
  errno = ENOENT;
  return -1;
}

int openPathWithoutLinks(const std::string &path) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long opened = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (opened >= 0 || (errno != ENOSYS && errno != ENAMETOOLONG))
    return static_cast<int>(opened);
  // Kernels before 5.6, and paths longer than the kernel takes at once (a folder deep in a tree):
  // one component at a time, none of them a link, from the deepest folder on the path that this
  // process holds (a walk's folders), else from the root.
  size_t start = 0;
  int folder = errno == ENAMETOOLONG ? heldFolderOnPath(path, &start) : -1;
  if (folder < 0) {
    folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    start = 0;
  }
  while (folder >= 0 && start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start) {
      const std::string component = path.substr(start, end - start);
      const int next =
          openat(folder, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int failure = errno;
      close(folder);
      folder = next;
      errno = failure;
    }
    start = end + 1;
  }
  return folder;
}

} // namespace tbxfiles
