// A test seam loaded with LD_PRELOAD into a process under test: the items below the folder that
// TBX_SEAM_NO_ATTRIBUTES_UNDER names lie, as the process sees them, on a disk that keeps owners
// and modes but no extended attributes (an NFSv3 share, sshfs, many SMB mounts), which cannot be
// mounted on the test machines: every extended-attribute call on them answers EOPNOTSUPP, through
// the C library's calls and the *xattrat system calls alike. Items elsewhere keep theirs. The seam
// allocates nothing, so that it may come before a sanitizer's runtime. Never linked into shipped
// code.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The *xattrat calls (Linux 6.13), which the C library's headers may not name yet.
constexpr long kSetAttributeAtCall = 463;
constexpr long kRemoveAttributeAtCall = 466;

// The system call itself, without the C library's syscall(), which this seam takes the place of.
long rawCall(long number, long first, long second, long third, long fourth, long fifth,
             long sixth) {
  long result;
  register long tenth asm("r10") = fourth;
  register long eighth asm("r8") = fifth;
  register long ninth asm("r9") = sixth;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(first), "S"(second), "d"(third), "r"(tenth), "r"(eighth),
                 "r"(ninth)
               : "rcx", "r11", "memory");
  if (result < 0 && result > -4096) {
    errno = static_cast<int>(-result);
    return -1;
  }
  return result;
}

long call(long number, long first = 0, long second = 0, long third = 0, long fourth = 0,
          long fifth = 0) {
  return rawCall(number, first, second, third, fourth, fifth, 0);
}

// Appends `text` to `path` (of `size` bytes): false when it does not fit.
bool append(char *path, std::size_t size, const char *text) {
  const std::size_t used = std::strlen(path);
  const std::size_t length = std::strlen(text);
  if (used + length + 1 > size)
    return false;
  std::memcpy(path + used, text, length + 1);
  return true;
}

// The path the kernel knows the open descriptor by.
bool pathOfDescriptor(int descriptor, char *path, std::size_t size) {
  char link[64] = "/proc/self/fd/";
  char number[24];
  int digits = 0;
  unsigned value = static_cast<unsigned>(descriptor);
  do {
    number[digits++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  std::size_t used = std::strlen(link);
  while (digits > 0)
    link[used++] = number[--digits];
  link[used] = '\0';
  const long length = call(SYS_readlink, reinterpret_cast<long>(link), reinterpret_cast<long>(path),
                           static_cast<long>(size - 1));
  if (length < 0)
    return false;
  path[length] = '\0';
  return true;
}

// The whole path of the entry `name` of the open folder `folder` (AT_FDCWD for a path), a path
// through /proc/self/fd taken back to the item it leads to.
bool wholePath(int folder, const char *name, char *path, std::size_t size) {
  path[0] = '\0';
  constexpr char kThroughDescriptor[] = "/proc/self/fd/";
  if (name != nullptr &&
      std::strncmp(name, kThroughDescriptor, sizeof kThroughDescriptor - 1) == 0) {
    const char *digits = name + sizeof kThroughDescriptor - 1;
    char *end = nullptr;
    const long descriptor = std::strtol(digits, &end, 10);
    if (end == digits || !pathOfDescriptor(static_cast<int>(descriptor), path, size))
      return false;
    return append(path, size, end);
  }
  if (name != nullptr && name[0] == '/')
    return append(path, size, name);
  if (folder == AT_FDCWD) {
    if (call(SYS_getcwd, reinterpret_cast<long>(path), static_cast<long>(size)) < 0)
      return false;
  } else if (!pathOfDescriptor(folder, path, size)) {
    return false;
  }
  if (name == nullptr || name[0] == '\0')
    return true;
  return append(path, size, "/") && append(path, size, name);
}

// Whether the entry lies below the folder the setting names (or is that folder).
bool refused(int folder, const char *name) {
  const char *below = std::getenv("TBX_SEAM_NO_ATTRIBUTES_UNDER");
  if (below == nullptr || below[0] == '\0')
    return false;
  char path[PATH_MAX];
  if (!wholePath(folder, name, path, sizeof path))
    return false;
  const std::size_t length = std::strlen(below);
  return std::strncmp(path, below, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

long refuse() {
  errno = EOPNOTSUPP;
  return -1;
}

} // namespace

extern "C" {

#define TBX_SEAM_EXPORT __attribute__((visibility("default")))

TBX_SEAM_EXPORT long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long given[6];
  for (long &argument : given)
    argument = va_arg(arguments, long);
  va_end(arguments);
  if (number >= kSetAttributeAtCall && number <= kRemoveAttributeAtCall &&
      refused(static_cast<int>(given[0]), reinterpret_cast<const char *>(given[1])))
    return refuse();
  return rawCall(number, given[0], given[1], given[2], given[3], given[4], given[5]);
}

TBX_SEAM_EXPORT int setxattr(const char *path, const char *name, const void *value, size_t size,
                             int flags) {
  if (refused(AT_FDCWD, path))
    return static_cast<int>(refuse());
  return static_cast<int>(call(SYS_setxattr, reinterpret_cast<long>(path),
                               reinterpret_cast<long>(name), reinterpret_cast<long>(value),
                               static_cast<long>(size), flags));
}

TBX_SEAM_EXPORT int lsetxattr(const char *path, const char *name, const void *value, size_t size,
                              int flags) {
  if (refused(AT_FDCWD, path))
    return static_cast<int>(refuse());
  return static_cast<int>(call(SYS_lsetxattr, reinterpret_cast<long>(path),
                               reinterpret_cast<long>(name), reinterpret_cast<long>(value),
                               static_cast<long>(size), flags));
}

TBX_SEAM_EXPORT int fsetxattr(int descriptor, const char *name, const void *value, size_t size,
                              int flags) {
  if (refused(descriptor, nullptr))
    return static_cast<int>(refuse());
  return static_cast<int>(call(SYS_fsetxattr, descriptor, reinterpret_cast<long>(name),
                               reinterpret_cast<long>(value), static_cast<long>(size), flags));
}

TBX_SEAM_EXPORT ssize_t getxattr(const char *path, const char *name, void *value, size_t size) {
  if (refused(AT_FDCWD, path))
    return refuse();
  return call(SYS_getxattr, reinterpret_cast<long>(path), reinterpret_cast<long>(name),
              reinterpret_cast<long>(value), static_cast<long>(size));
}

TBX_SEAM_EXPORT ssize_t lgetxattr(const char *path, const char *name, void *value, size_t size) {
  if (refused(AT_FDCWD, path))
    return refuse();
  return call(SYS_lgetxattr, reinterpret_cast<long>(path), reinterpret_cast<long>(name),
              reinterpret_cast<long>(value), static_cast<long>(size));
}

TBX_SEAM_EXPORT ssize_t fgetxattr(int descriptor, const char *name, void *value, size_t size) {
  if (refused(descriptor, nullptr))
    return refuse();
  return call(SYS_fgetxattr, descriptor, reinterpret_cast<long>(name),
              reinterpret_cast<long>(value), static_cast<long>(size));
}

TBX_SEAM_EXPORT ssize_t listxattr(const char *path, char *list, size_t size) {
  if (refused(AT_FDCWD, path))
    return refuse();
  return call(SYS_listxattr, reinterpret_cast<long>(path), reinterpret_cast<long>(list),
              static_cast<long>(size));
}

TBX_SEAM_EXPORT ssize_t llistxattr(const char *path, char *list, size_t size) {
  if (refused(AT_FDCWD, path))
    return refuse();
  return call(SYS_llistxattr, reinterpret_cast<long>(path), reinterpret_cast<long>(list),
              static_cast<long>(size));
}

TBX_SEAM_EXPORT ssize_t flistxattr(int descriptor, char *list, size_t size) {
  if (refused(descriptor, nullptr))
    return refuse();
  return call(SYS_flistxattr, descriptor, reinterpret_cast<long>(list), static_cast<long>(size));
}

TBX_SEAM_EXPORT int removexattr(const char *path, const char *name) {
  if (refused(AT_FDCWD, path))
    return static_cast<int>(refuse());
  return static_cast<int>(
      call(SYS_removexattr, reinterpret_cast<long>(path), reinterpret_cast<long>(name)));
}

TBX_SEAM_EXPORT int lremovexattr(const char *path, const char *name) {
  if (refused(AT_FDCWD, path))
    return static_cast<int>(refuse());
  return static_cast<int>(
      call(SYS_lremovexattr, reinterpret_cast<long>(path), reinterpret_cast<long>(name)));
}

TBX_SEAM_EXPORT int fremovexattr(int descriptor, const char *name) {
  if (refused(descriptor, nullptr))
    return static_cast<int>(refuse());
  return static_cast<int>(call(SYS_fremovexattr, descriptor, reinterpret_cast<long>(name)));
}
}
