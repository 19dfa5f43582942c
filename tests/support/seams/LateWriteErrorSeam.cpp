// A test seam loaded with LD_PRELOAD into a process under test: a disk that reports a write it
// could not keep only after answering it, as a network or FUSE disk (sshfs, NFS) does.
// - A file written in the folder that TBX_SEAM_CLOSE_FAILS_IN names (or below it) fails at its
//   close with EIO. The descriptor is closed all the same, as Linux closes it when close fails.
// - Below the folder that TBX_SEAM_SYNC_FAILS_IN names, the disk answers statfs as a FUSE mount,
//   and a file written there fails its fsync (and fdatasync) with ENOSPC, as sshfs passes on a
//   full server's refusal of writes it had answered; what was written stays written.
// Never linked into shipped code.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr long kFuse = 0x65735546;

// Whether the item open as `descriptor` lies below the folder the setting names.
bool liesBelow(int descriptor, const char *setting) {
  const char *folder = std::getenv(setting);
  if (folder == nullptr || *folder == '\0' || descriptor < 0)
    return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0)
    return false;
  path[length] = '\0';
  const std::size_t folderLength = std::strlen(folder);
  return std::strncmp(path, folder, folderLength) == 0 &&
         (path[folderLength] == '/' || path[folderLength] == '\0');
}

// A regular file open for writing whose path lies below the folder the setting names.
bool writtenBelow(int descriptor, const char *setting) {
  if (!liesBelow(descriptor, setting))
    return false;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY)
    return false;
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool failsAtClose(int descriptor) {
  return writtenBelow(descriptor, "TBX_SEAM_CLOSE_FAILS_IN");
}

int refusedAtSync(int descriptor, long call) {
  if (writtenBelow(descriptor, "TBX_SEAM_SYNC_FAILS_IN")) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int>(syscall(call, descriptor));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int close(int descriptor) {
  const bool fails = failsAtClose(descriptor);
  const int closed = static_cast<int>(syscall(SYS_close, descriptor));
  if (closed == 0 && fails) {
    errno = EIO;
    return -1;
  }
  return closed;
}

// The C library closes a stream's descriptor inside itself, past the seam's close.
__attribute__((visibility("default"))) int fclose(FILE *stream) {
  using Close = int (*)(FILE *);
  static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
  const bool fails = stream != nullptr && failsAtClose(fileno(stream));
  const int closed = next(stream);
  if (closed == 0 && fails) {
    errno = EIO;
    return EOF;
  }
  return closed;
}

__attribute__((visibility("default"))) int fsync(int descriptor) {
  return refusedAtSync(descriptor, SYS_fsync);
}

__attribute__((visibility("default"))) int fdatasync(int descriptor) {
  return refusedAtSync(descriptor, SYS_fdatasync);
}

__attribute__((visibility("default"))) int fstatfs(int item, struct statfs *disk) {
  const int answer = static_cast<int>(syscall(SYS_fstatfs, item, disk));
  if (answer == 0 && liesBelow(item, "TBX_SEAM_SYNC_FAILS_IN"))
    disk->f_type = kFuse;
  return answer;
}

__attribute__((visibility("default"))) int fstatfs64(int item, struct statfs64 *disk) {
  return fstatfs(item, reinterpret_cast<struct statfs *>(disk));
}
}
