// A test seam loaded with LD_PRELOAD into a process under test: a file with more than one name
// shows each name with an inode number of its own, as sshfs (without use_ino) and some SMB mounts
// show it. The name a file had when this process gave it a second one keeps its number, and takes
// it along when renamed; every other name shows another number, and so does a descriptor opened
// through it. Preloaded with the network-share seam, a local disk answers as an sshfs share does
// (no rename flags either). Never linked into shipped code; it allocates nothing.
#include "OpenCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kNameBytes = 256;
constexpr int kDescriptors = 4096;
constexpr int kFirstNames = 1024;

struct NamedItem {
  bool used = false;
  dev_t device = 0;
  ino_t inode = 0;
  char name[kNameBytes] = {};
};

// The name each descriptor was opened by, and the first name of each file given a second one.
NamedItem gDescriptors[kDescriptors];
NamedItem gFirstNames[kFirstNames];
int gNextFirstName = 0;
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

class Locked {
public:
  Locked() { pthread_mutex_lock(&gLock); }
  ~Locked() { pthread_mutex_unlock(&gLock); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;
};

template <typename Function> Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using FstatatCall = int (*)(int, const char *, struct stat *, int);
using FstatCall = int (*)(int, struct stat *);
using StatxCall = int (*)(int, const char *, int, unsigned int, struct statx *);
using OpenatCall = int (*)(int, const char *, int, ...);
using CloseCall = int (*)(int);
using LinkatCall = int (*)(int, const char *, int, const char *, int);
using RenameatCall = int (*)(int, const char *, int, const char *, unsigned int);

int realFstatat(int folder, const char *name, struct stat *status, int flags) {
  static const FstatatCall call = next<FstatatCall>("fstatat");
  return call(folder, name, status, flags);
}

// The last part of a path, without a final slash: what tells one name of a file from another.
void baseNameOf(const char *path, char (&name)[kNameBytes]) {
  name[0] = '\0';
  if (path == nullptr)
    return;
  std::size_t end = std::strlen(path);
  while (end > 1 && path[end - 1] == '/')
    --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != '/')
    --start;
  const std::size_t length = end - start < kNameBytes - 1 ? end - start : kNameBytes - 1;
  std::memcpy(name, path + start, length);
  name[length] = '\0';
}

NamedItem *firstNameOf(dev_t device, ino_t inode) {
  for (NamedItem &item : gFirstNames)
    if (item.used && item.device == device && item.inode == inode)
      return &item;
  return nullptr;
}

// The number a name of a file with several names shows: its own unless it is the first name.
ino_t shownInode(dev_t device, ino_t inode, mode_t mode, nlink_t links, const char *name) {
  if (!S_ISREG(mode) || links < 2 || name == nullptr || name[0] == '\0')
    return inode;
  const Locked lock;
  const NamedItem *first = firstNameOf(device, inode);
  if (first == nullptr || std::strcmp(first->name, name) == 0)
    return inode;
  uint64_t hash = 1469598103934665603ull;
  for (const char *character = name; *character != '\0'; ++character)
    hash = (hash ^ static_cast<unsigned char>(*character)) * 1099511628211ull;
  return inode ^ static_cast<ino_t>((hash | 1) << 40);
}

// The name an entry is looked up by: the descriptor's own for an empty name.
void nameOfEntry(int folder, const char *path, int flags, char (&name)[kNameBytes]) {
  if ((path == nullptr || path[0] == '\0') && (flags & AT_EMPTY_PATH) != 0) {
    const Locked lock;
    name[0] = '\0';
    if (folder >= 0 && folder < kDescriptors && gDescriptors[folder].used)
      std::memcpy(name, gDescriptors[folder].name, kNameBytes);
    return;
  }
  baseNameOf(path, name);
}

void rememberDescriptor(int descriptor, const char *path) {
  struct stat status {};
  if (descriptor < 0 || descriptor >= kDescriptors ||
      realFstatat(descriptor, "", &status, AT_EMPTY_PATH) != 0)
    return;
  const Locked lock;
  NamedItem &item = gDescriptors[descriptor];
  item.used = true;
  item.device = status.st_dev;
  item.inode = status.st_ino;
  baseNameOf(path, item.name);
}

void forgetDescriptor(int descriptor) {
  if (descriptor < 0 || descriptor >= kDescriptors)
    return;
  const Locked lock;
  gDescriptors[descriptor].used = false;
}

int renamedAt(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) {
  static const RenameatCall call = next<RenameatCall>("renameat2");
  struct stat item {};
  const bool known = realFstatat(fromFolder, from, &item, AT_SYMLINK_NOFOLLOW) == 0;
  const int result = call(fromFolder, from, toFolder, to, flags);
  if (result != 0 || !known)
    return result;
  const int saved = errno;
  char fromName[kNameBytes], toName[kNameBytes];
  baseNameOf(from, fromName);
  baseNameOf(to, toName);
  {
    // The renamed name keeps its number under its new name, as do descriptors opened by it.
    const Locked lock;
    NamedItem *first = firstNameOf(item.st_dev, item.st_ino);
    if (first != nullptr && std::strcmp(first->name, fromName) == 0)
      std::memcpy(first->name, toName, kNameBytes);
    for (NamedItem &descriptor : gDescriptors)
      if (descriptor.used && descriptor.device == item.st_dev && descriptor.inode == item.st_ino &&
          std::strcmp(descriptor.name, fromName) == 0)
        std::memcpy(descriptor.name, toName, kNameBytes);
  }
  errno = saved;
  return result;
}

} // namespace

int seamOpenedAt(int folder, const char *path, int flags, mode_t mode) {
  static const OpenatCall call = next<OpenatCall>("openat");
  const int descriptor = call(folder, path, flags, mode);
  if (descriptor >= 0) {
    const int saved = errno;
    rememberDescriptor(descriptor, path);
    errno = saved;
  }
  return descriptor;
}

extern "C" {

#define SEAM_EXPORT __attribute__((visibility("default")))

SEAM_EXPORT int fstatat(int folder, const char *path, struct stat *status, int flags) {
  const int result = realFstatat(folder, path, status, flags);
  if (result == 0) {
    char name[kNameBytes];
    nameOfEntry(folder, path, flags, name);
    status->st_ino =
        shownInode(status->st_dev, status->st_ino, status->st_mode, status->st_nlink, name);
  }
  return result;
}

// The 64-bit names take the same structure on the 64-bit systems the tests run on.
static_assert(sizeof(struct stat) == sizeof(struct stat64));

SEAM_EXPORT int fstatat64(int folder, const char *path, struct stat64 *status, int flags) {
  return fstatat(folder, path, reinterpret_cast<struct stat *>(status), flags);
}

SEAM_EXPORT int stat(const char *path, struct stat *status) {
  return fstatat(AT_FDCWD, path, status, 0);
}

SEAM_EXPORT int stat64(const char *path, struct stat64 *status) {
  return fstatat64(AT_FDCWD, path, status, 0);
}

SEAM_EXPORT int lstat(const char *path, struct stat *status) {
  return fstatat(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

SEAM_EXPORT int lstat64(const char *path, struct stat64 *status) {
  return fstatat64(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

SEAM_EXPORT int fstat(int descriptor, struct stat *status) {
  return fstatat(descriptor, "", status, AT_EMPTY_PATH);
}

SEAM_EXPORT int fstat64(int descriptor, struct stat64 *status) {
  return fstatat64(descriptor, "", status, AT_EMPTY_PATH);
}

SEAM_EXPORT int statx(int folder, const char *path, int flags, unsigned int mask,
                      struct statx *status) {
  static const StatxCall call = next<StatxCall>("statx");
  const int result = call(folder, path, flags, mask, status);
  if (result == 0) {
    char name[kNameBytes];
    nameOfEntry(folder, path, flags, name);
    status->stx_ino = shownInode(makedev(status->stx_dev_major, status->stx_dev_minor),
                                 status->stx_ino, status->stx_mode, status->stx_nlink, name);
  }
  return result;
}

SEAM_EXPORT int close(int descriptor) {
  static const CloseCall call = next<CloseCall>("close");
  forgetDescriptor(descriptor);
  return call(descriptor);
}

SEAM_EXPORT int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
  static const LinkatCall call = next<LinkatCall>("linkat");
  struct stat item {};
  const bool known = realFstatat(fromFolder, from, &item,
                                 (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISREG(item.st_mode);
  const int result = call(fromFolder, from, toFolder, to, flags);
  if (result == 0 && known) {
    // The name the file had before it got a second one keeps its number.
    const Locked lock;
    NamedItem *first = firstNameOf(item.st_dev, item.st_ino);
    if (first == nullptr) {
      first = &gFirstNames[gNextFirstName];
      gNextFirstName = (gNextFirstName + 1) % kFirstNames;
    }
    if (item.st_nlink == 1 || !first->used) {
      first->used = true;
      first->device = item.st_dev;
      first->inode = item.st_ino;
      baseNameOf(from, first->name);
    }
  }
  return result;
}

SEAM_EXPORT int link(const char *from, const char *to) {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

SEAM_EXPORT int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                          unsigned int flags) {
  return renamedAt(fromFolder, from, toFolder, to, flags);
}

SEAM_EXPORT int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
  return renamedAt(fromFolder, from, toFolder, to, 0);
}

SEAM_EXPORT int rename(const char *from, const char *to) {
  return renamedAt(AT_FDCWD, from, AT_FDCWD, to, 0);
}
}
