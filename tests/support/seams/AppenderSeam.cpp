// A test seam loaded with LD_PRELOAD into tabrix: another program writes to the file that a call
// appends to, at a chosen point of the append and never by timing. Never linked into shipped code.
//
// TBX_TEST_APPEND_OTHER_TO names a file (by its identity when the process starts): the first time
// the process asks for (or sets) its offset in it, as an append does after its first write,
// another program's line, "OTHER\n", is appended to the file just before, as a program appending
// to a log beside the call would. The line is written beyond the process's own file-size limit
// (up to its hard limit), as another program is not bound by that limit.
//
// TBX_TEST_CUT_AND_WRITE_AT_CLOSE names a file the same way: the first time the process closes a
// descriptor of it once it grew, as an append does to learn of a write the disk lost, the file is
// rotated as a logger's copy-and-cut rotation does it (copied whole to the name with ".1" added,
// cut to nothing, then written again with the logger's lines, "rotated line N\n", until it holds
// half of what it held), and the close fails with ENOSPC, as a full share reports there a write
// it could not keep.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kOtherLine[] = "OTHER\n";

// A file the seam acts on, known by its identity when the process starts.
struct WatchedFile {
  const char *path = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::atomic<bool> armed{false};

  void arm(const char *variable) {
    path = std::getenv(variable);
    struct stat status {};
    if (path == nullptr || stat(path, &status) != 0)
      return;
    device = status.st_dev;
    inode = status.st_ino;
    size = status.st_size;
    armed = true;
  }
  // Whether the descriptor is of the file and the seam still waits to act on it; `grown` asks
  // that it be longer than at the start as well. Disarms when it answers true.
  bool takes(int descriptor, bool grown) {
    struct stat status {};
    return armed.load() && fstat(descriptor, &status) == 0 && status.st_dev == device &&
           status.st_ino == inode && (!grown || status.st_size > size) && armed.exchange(false);
  }
};

WatchedFile gAppendedTo;
WatchedFile gRotated;

__attribute__((constructor)) void arm() {
  gAppendedTo.arm("TBX_TEST_APPEND_OTHER_TO");
  gRotated.arm("TBX_TEST_CUT_AND_WRITE_AT_CLOSE");
}

// Runs `act` as another program would, beyond the process's own file-size limit.
template <typename Act> void unlimited(Act act) {
  struct rlimit limit {};
  const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0;
  if (limited) {
    const struct rlimit other = {limit.rlim_max, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &other);
  }
  act();
  if (limited)
    setrlimit(RLIMIT_FSIZE, &limit);
}

bool writeAll(int descriptor, const std::string &bytes) {
  return write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void appendOtherLineBefore(int descriptor) {
  const int failure = errno;
  if (gAppendedTo.takes(descriptor, false)) {
    unlimited([] {
      const int other = open(gAppendedTo.path, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (other < 0 || !writeAll(other, kOtherLine))
        std::perror("appender seam: the other line was not appended");
      if (other >= 0)
        close(other);
    });
  }
  errno = failure;
}

// Copy-and-cut rotation of the watched file, as a logger rotates its log.
void rotate() {
  unlimited([] {
    std::string contents;
    const int reader = open(gRotated.path, O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; reader >= 0 && (got = read(reader, buffer, sizeof buffer)) > 0;)
      contents.append(buffer, static_cast<std::size_t>(got));
    if (reader >= 0)
      close(reader);
    const std::string copyPath = std::string(gRotated.path) + ".1";
    const int copy = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string lines;
    for (int line = 0; lines.size() < contents.size() / 2; ++line)
      lines += "rotated line " + std::to_string(line) + "\n";
    const int logger = open(gRotated.path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (reader < 0 || copy < 0 || !writeAll(copy, contents) || logger < 0 ||
        ftruncate(logger, 0) != 0 || !writeAll(logger, lines))
      std::perror("appender seam: the file was not rotated");
    for (int descriptor : {copy, logger})
      if (descriptor >= 0)
        close(descriptor);
  });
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

__attribute__((visibility("default"))) int close(int descriptor) {
  const int failure = errno;
  const bool rotates = gRotated.takes(descriptor, true);
  errno = failure;
  if (rotates)
    rotate();
  const int closed = static_cast<int>(syscall(SYS_close, descriptor));
  if (closed == 0 && rotates) {
    errno = ENOSPC;
    return -1;
  }
  return closed;
}
}
