// A test seam loaded with LD_PRELOAD into a process under test: a FUSE disk that lets go of a
// removed file only some time later, as libfuse does when the file's release reaches its threads
// after the removal (sshfs under load): until then the file stands in its folder under another
// name, ".fuse_hidden" and a number. Here every plain file removed by unlinkat or unlink below the
// folder TBX_SEAM_LATE_RELEASE_UNDER names is kept so until the process ends. The seam allocates
// nothing. Never linked into shipped code.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostHidden = 256;
constexpr std::size_t kPathBytes = 4096;
char gHidden[kMostHidden][kPathBytes];
std::atomic<int> gHiddenCount{0};

// The path of `name` in the open folder.
bool pathOf(int folder, const char *name, char *path) {
  if (name[0] == '/' || folder == AT_FDCWD) {
    if (name[0] == '/')
      return std::snprintf(path, kPathBytes, "%s", name) < static_cast<int>(kPathBytes);
    char cwd[kPathBytes];
    return getcwd(cwd, sizeof cwd) != nullptr &&
           std::snprintf(path, kPathBytes, "%s/%s", cwd, name) < static_cast<int>(kPathBytes);
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
  char target[kPathBytes];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0)
    return false;
  target[length] = '\0';
  return std::snprintf(path, kPathBytes, "%s/%s", target, name) < static_cast<int>(kPathBytes);
}

// Renames the plain file at `name` to a hidden name beside it, to be removed at the end; false
// where the seam leaves the removal to the disk.
bool hiddenInstead(int folder, const char *name) {
  const char *under = std::getenv("TBX_SEAM_LATE_RELEASE_UNDER");
  struct stat status {};
  char path[kPathBytes];
  if (under == nullptr || *under == '\0' ||
      syscall(SYS_newfstatat, folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode) || !pathOf(folder, name, path) ||
      std::strncmp(path, under, std::strlen(under)) != 0)
    return false;
  const int number = gHiddenCount.fetch_add(1);
  if (number >= kMostHidden)
    return false;
  char *hidden = gHidden[number];
  const char *slash = std::strrchr(path, '/');
  std::snprintf(hidden, kPathBytes, "%.*s/.fuse_hidden%016x", static_cast<int>(slash - path), path,
                number + 1);
  return syscall(SYS_renameat2, AT_FDCWD, path, AT_FDCWD, hidden, 0) == 0;
}

// The disk lets go of every hidden file once the process is gone.
__attribute__((destructor)) void letGo() {
  const int count = gHiddenCount.load();
  for (int number = 0; number < count && number < kMostHidden; ++number)
    syscall(SYS_unlinkat, AT_FDCWD, gHidden[number], 0);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int unlinkat(int folder, const char *name, int flags) {
  if (flags == 0 && hiddenInstead(folder, name))
    return 0;
  return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}

__attribute__((visibility("default"))) int unlink(const char *path) {
  return unlinkat(AT_FDCWD, path, 0);
}
}
