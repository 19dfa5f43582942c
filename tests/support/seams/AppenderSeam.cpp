// A test seam loaded with LD_PRELOAD into tabrix: the first time the process asks for (or sets)
// its offset in the file TBX_TEST_APPEND_OTHER_TO names (by its identity when the process starts),
// as an append does after its first write, another program's line, "OTHER\n", is appended to the
// file just before, as a program appending to a log beside the call would, at that point and
// never by timing. The line is written beyond the process's own file-size limit (up to its hard
// limit), as another program is not bound by that limit. Never linked into shipped code.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const char kOtherLine[] = "OTHER\n";

std::atomic<bool> gArmed{false};
const char *gPath = nullptr;
dev_t gDevice = 0;
ino_t gInode = 0;

__attribute__((constructor)) void arm() {
  gPath = std::getenv("TBX_TEST_APPEND_OTHER_TO");
  struct stat status {};
  if (gPath == nullptr || stat(gPath, &status) != 0)
    return;
  gDevice = status.st_dev;
  gInode = status.st_ino;
  gArmed = true;
}

void appendOtherLineBefore(int descriptor) {
  const int failure = errno;
  struct stat status {};
  if (gArmed.load() && fstat(descriptor, &status) == 0 && status.st_dev == gDevice &&
      status.st_ino == gInode && gArmed.exchange(false)) {
    struct rlimit limit {};
    const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (limited) {
      const struct rlimit other = {limit.rlim_max, limit.rlim_max};
      setrlimit(RLIMIT_FSIZE, &other);
    }
    const int other = open(gPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (other < 0 || write(other, kOtherLine, sizeof kOtherLine - 1) != sizeof kOtherLine - 1)
      std::perror("appender seam: the other line was not appended");
    if (other >= 0)
      close(other);
    if (limited)
      setrlimit(RLIMIT_FSIZE, &limit);
  }
  errno = failure;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) off_t lseek(int descriptor, off_t offset, int whence) {
  appendOtherLineBefore(descriptor);
  return static_cast<off_t>(syscall(SYS_lseek, descriptor, offset, whence));
}

__attribute__((visibility("default"))) off_t lseek64(int descriptor, off_t offset, int whence) {
  return lseek(descriptor, offset, whence);
}
}
