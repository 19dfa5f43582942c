// A test seam loaded with LD_PRELOAD into a process under test: a file written in the folder that
// TBX_SEAM_CLOSE_FAILS_IN names (or below it) fails at its close with EIO, as a network or FUSE
// disk (sshfs, NFS) reports there a write it could not keep. The descriptor is closed all the
// same, as Linux closes it when close fails. Never linked into shipped code.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A regular file open for writing whose path lies below the folder the test named.
bool failsAtClose(int descriptor) {
  const char *folder = std::getenv("TBX_SEAM_CLOSE_FAILS_IN");
  if (folder == nullptr || *folder == '\0' || descriptor < 0)
    return false;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY)
    return false;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0)
    return false;
  path[length] = '\0';
  const std::size_t folderLength = std::strlen(folder);
  return std::strncmp(path, folder, folderLength) == 0 && path[folderLength] == '/';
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
}
