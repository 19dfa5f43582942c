// Folders opened by descriptor without following links, their entries read in one pass, and the
// folders that iterators hold open, through which the items inside them are reached.
#include "FolderWalk.h"
#include "FileManagerInternal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace {

std::mutex hookMutex;
TBXFolderOpenHook folderOpenHook;

void runFolderOpenHook(int parent, const char *name) {
  TBXFolderOpenHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = folderOpenHook;
  }
  if (hook)
    hook(parent, name);
}

// The layout of one record that getdents64 writes.
struct DirectoryRecord {
  ino64_t inode;
  off64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

std::mutex heldMutex;
std::unordered_map<UInt32, std::weak_ptr<tbxfiles::HeldFolder>> heldFolders;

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

int TBXReadFolderEntries(int folder, std::vector<TBXFolderEntry> *entries) {
  entries->clear();
  if (lseek(folder, 0, SEEK_SET) < 0)
    return errno;
  alignas(DirectoryRecord) char buffer[64 * 1024];
  for (;;) {
    const long got = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (got == 0)
      break;
    for (long offset = 0; offset < got;) {
      const auto *record = reinterpret_cast<const DirectoryRecord *>(buffer + offset);
      offset += record->length;
      const char *name = record->name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        continue;
      entries->push_back({name, record->type, static_cast<ino_t>(record->inode)});
    }
  }
  std::sort(entries->begin(), entries->end(),
            [](const TBXFolderEntry &first, const TBXFolderEntry &second) {
              return first.name < second.name;
            });
  return 0;
}

namespace {

// Opens a folder to be emptied. For a tree of the caller's own, a folder whose owner may not read
// it is opened to its owner by name (never through a link), and one its owner may not change or
// search through its descriptor.
int openFolderToEmpty(int parent, const char *name, bool ownTree) {
  int folder = TBXOpenFolderAt(parent, name);
  if (folder < 0 && errno == EACCES && ownTree &&
      fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
    folder = TBXOpenFolderAt(parent, name);
  if (folder < 0 || !ownTree)
    return folder;
  struct stat status {};
  if (fstat(folder, &status) == 0 && (status.st_mode & S_IRWXU) != S_IRWXU)
    fchmod(folder, (status.st_mode & 07777) | S_IRWXU);
  return folder;
}

int removeTreeAt(int parent, const char *name, bool ownTree) {
  if (unlinkat(parent, name, 0) == 0)
    return 0;
  if (errno != EISDIR)
    return errno;
  // One open folder a level, each with its entries as read and the next one to remove.
  struct Level {
    int folder;
    std::vector<TBXFolderEntry> entries;
    size_t next;
    std::string name;
  };
  std::vector<Level> levels;
  int firstFailure = 0;
  auto enter = [&](int folder, const char *entryName) {
    const int opened = openFolderToEmpty(folder, entryName, ownTree);
    if (opened < 0)
      return errno;
    levels.push_back({opened, {}, 0, entryName});
    if (int failure = TBXReadFolderEntries(opened, &levels.back().entries); failure != 0)
      return failure;
    return 0;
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
    close(level.folder);
    const std::string removed = std::move(level.name);
    levels.pop_back();
    const int folder = levels.empty() ? parent : levels.back().folder;
    if (unlinkat(folder, removed.c_str(), AT_REMOVEDIR) != 0 && firstFailure == 0)
      firstFailure = errno;
  }
  return firstFailure;
}

} // namespace

int TBXRemoveTreeAt(int parent, const char *name) {
  return removeTreeAt(parent, name, false);
}

int TBXRemoveOwnTreeAt(int parent, const char *name) {
  return removeTreeAt(parent, name, true);
}

void TBXSetFolderOpenHook(TBXFolderOpenHook hook) {
  std::lock_guard lock(hookMutex);
  folderOpenHook = std::move(hook);
}

namespace tbxfiles {

HeldFolder::~HeldFolder() {
  {
    std::lock_guard lock(heldMutex);
    auto found = heldFolders.find(pathIndex);
    if (found != heldFolders.end() && found->second.expired())
      heldFolders.erase(found);
  }
  close(descriptor);
}

std::shared_ptr<HeldFolder> holdFolder(int descriptor, UInt32 pathIndex,
                                       const struct stat &status) {
  makeRoomForDescriptors(descriptor);
  auto held = std::make_shared<HeldFolder>();
  held->descriptor = descriptor;
  held->pathIndex = pathIndex;
  held->device = status.st_dev;
  held->inode = status.st_ino;
  std::lock_guard lock(heldMutex);
  heldFolders[pathIndex] = held;
  return held;
}

std::shared_ptr<HeldFolder> heldFolderOf(UInt32 pathIndex) {
  std::lock_guard lock(heldMutex);
  auto found = heldFolders.find(pathIndex);
  return found == heldFolders.end() ? nullptr : found->second.lock();
}

int openPathWithoutLinks(const std::string &path) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long opened = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (opened >= 0 || errno != ENOSYS)
    return static_cast<int>(opened);
  // Kernels before 5.6: one component at a time, none of them a link.
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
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
