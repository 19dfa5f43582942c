// A test seam loaded with LD_PRELOAD into a process under test: the process sees each name of a
// file with an inode number of its own, as sshfs (without use_ino) and some SMB mounts show a
// file's hard links, which cannot be mounted on the test machines. fstatat of a regular file by
// name answers its inode number mixed with a hash of the name; the descriptor calls and lstat
// answer the real one, so that a test can still tell which file is where. Never linked into
// shipped code.
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The last component of a path, hashed (FNV-1a), never 0.
ino_t nameHash(const char *path) {
  const char *name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  unsigned long long hash = 1469598103934665603ULL;
  for (; *name != '\0'; ++name)
    hash = (hash ^ static_cast<unsigned char>(*name)) * 1099511628211ULL;
  return static_cast<ino_t>(hash | 1ULL << 40);
}

int numberedByName(int folder, const char *path, struct stat *status, int flags) {
  const int answer = static_cast<int>(syscall(SYS_newfstatat, folder, path, status, flags));
  if (answer == 0 && path != nullptr && path[0] != '\0' && S_ISREG(status->st_mode))
    status->st_ino ^= nameHash(path);
  return answer;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fstatat(int folder, const char *path,
                                                   struct stat *status, int flags) {
  return numberedByName(folder, path, status, flags);
}

__attribute__((visibility("default"))) int fstatat64(int folder, const char *path,
                                                     struct stat64 *status, int flags) {
  return numberedByName(folder, path, reinterpret_cast<struct stat *>(status), flags);
}
}
