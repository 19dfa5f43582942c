// Extended attributes relative to an open folder: the *xattrat calls, else a path through /proc.
#include <CoreFoundation/CFFileAttributes.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace {

// The attribute calls relative to a folder (Linux 6.13), which the C library's headers may not
// know yet.
constexpr long kSetAttributeAtCall = 463;
constexpr long kGetAttributeAtCall = 464;
constexpr long kRemoveAttributeAtCall = 466;
struct AttributeArguments {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// getxattrat, setxattrat and removexattrat came in one release: the probe of one answers for all.
bool kernelHasAttributeCallsAt() {
  static const bool answers = [] {
    AttributeArguments arguments{0, 0, 0};
    const long got = syscall(kGetAttributeAtCall, AT_FDCWD, "/", AT_SYMLINK_NOFOLLOW, "user.probe",
                             &arguments, sizeof arguments);
    // Older kernels do not have the call; some sandboxes refuse calls they do not know.
    return got >= 0 || (errno != ENOSYS && errno != EPERM);
  }();
  return answers;
}

// The path calls take no folder; an entry of one is reached through /proc, and the open item
// itself by its descriptor's own link there (which is followed, to the item it stands for).
std::string pathFor(int folder, const char *name) {
  if (folder == AT_FDCWD || name[0] == '/')
    return name;
  const std::string item = "/proc/self/fd/" + std::to_string(folder);
  return name[0] == '\0' ? item : item + "/" + name;
}

// Whether the path form serves: on kernels without the *at calls.
bool byPath() {
  return !kernelHasAttributeCallsAt();
}

int linkFlags(bool followLinks) {
  return followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
}

// The open item itself, by its descriptor: the f*xattr calls, which refuse (EBADF) an item open
// only as a path, and then its entry in /proc, whose lookup costs far more.
template <typename DescriptorCall, typename PathCall>
auto onOpenItem(int item, DescriptorCall descriptorCall, PathCall pathCall) {
  const auto done = descriptorCall(item);
  if (done >= 0 || errno != EBADF)
    return done;
  return pathCall(pathFor(item, ""));
}

bool isOpenItem(int folder, const char *name) {
  return name[0] == '\0' && folder != AT_FDCWD;
}

} // namespace

ssize_t CFFileGetAttributeAt(int folder, const char *name, bool followLinks, const char *attribute,
                             void *value, size_t size) {
  if (isOpenItem(folder, name))
    return onOpenItem(
        folder, [&](int item) { return fgetxattr(item, attribute, value, size); },
        [&](const std::string &path) { return getxattr(path.c_str(), attribute, value, size); });
  if (byPath()) {
    const std::string path = pathFor(folder, name);
    return followLinks ? getxattr(path.c_str(), attribute, value, size)
                       : lgetxattr(path.c_str(), attribute, value, size);
  }
  AttributeArguments arguments{reinterpret_cast<uintptr_t>(value),
                               static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)), 0};
  return syscall(kGetAttributeAtCall, folder, name, linkFlags(followLinks), attribute, &arguments,
                 sizeof arguments);
}

int CFFileSetAttributeAt(int folder, const char *name, bool followLinks, const char *attribute,
                         const void *value, size_t size, int flags) {
  if (isOpenItem(folder, name))
    return onOpenItem(
        folder, [&](int item) { return fsetxattr(item, attribute, value, size, flags); },
        [&](const std::string &path) {
          return setxattr(path.c_str(), attribute, value, size, flags);
        });
  if (byPath()) {
    const std::string path = pathFor(folder, name);
    return followLinks ? setxattr(path.c_str(), attribute, value, size, flags)
                       : lsetxattr(path.c_str(), attribute, value, size, flags);
  }
  if (size > UINT32_MAX) {
    errno = E2BIG;
    return -1;
  }
  AttributeArguments arguments{reinterpret_cast<uintptr_t>(value), static_cast<uint32_t>(size),
                               static_cast<uint32_t>(flags)};
  return static_cast<int>(syscall(kSetAttributeAtCall, folder, name, linkFlags(followLinks),
                                  attribute, &arguments, sizeof arguments));
}

int CFFileRemoveAttributeAt(int folder, const char *name, bool followLinks, const char *attribute) {
  if (isOpenItem(folder, name))
    return onOpenItem(
        folder, [&](int item) { return fremovexattr(item, attribute); },
        [&](const std::string &path) { return removexattr(path.c_str(), attribute); });
  if (byPath()) {
    const std::string path = pathFor(folder, name);
    return followLinks ? removexattr(path.c_str(), attribute)
                       : lremovexattr(path.c_str(), attribute);
  }
  return static_cast<int>(
      syscall(kRemoveAttributeAtCall, folder, name, linkFlags(followLinks), attribute));
}
