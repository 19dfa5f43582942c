// Copying complete new contents from a staged file into a file that keeps its identity: the
// space is reserved first, so that a full disk or a file-size limit fails before anything changes.
#include "FileReplacementInternal.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace tbxreplace {

namespace {

// Copied a piece at a time, so that the observer sees the copy advance.
constexpr size_t kPieceBytes = 256 << 10;

std::atomic<void (*)(TBXReplacementStep, uint64_t)> observer{nullptr};

// Where the kernel cannot copy between the two files (another file system on an old kernel, a
// file system without the call), through a buffer.
ssize_t copyPiece(int from, off_t &fromOffset, int to, off_t &toOffset, size_t length,
                  bool &throughBuffer, std::vector<char> &buffer) {
  if (!throughBuffer) {
    const ssize_t copied = copy_file_range(from, &fromOffset, to, &toOffset, length, 0);
    if (copied >= 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                        errno != EOPNOTSUPP && errno != EBADF))
      return copied;
    throughBuffer = true;
  }
  buffer.resize(kPieceBytes);
  const ssize_t got = pread(from, buffer.data(), std::min(length, buffer.size()), fromOffset);
  if (got <= 0)
    return got;
  for (ssize_t written = 0; written < got;) {
    const ssize_t count =
        pwrite(to, buffer.data() + written, static_cast<size_t>(got - written), toOffset + written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return count < 0 ? -1 : (errno = EIO, -1);
    written += count;
  }
  fromOffset += got;
  toOffset += got;
  return got;
}

} // namespace

void reportStep(TBXReplacementStep step, uint64_t bytes) {
  if (void (*watcher)(TBXReplacementStep, uint64_t) = observer.load())
    watcher(step, bytes);
}

int copyIntoFile(int staged, int target, uint64_t size, const char *&step, bool &changed) {
  changed = false;
  step = "the file-size limit is below the new contents";
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur)
    return EFBIG;
  // Reserved without changing the file's length; where the file system cannot reserve space,
  // the copy goes ahead without.
  step = "cannot reserve the space for the new contents";
  if (size > 0 && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return errno;
  step = "copying the new contents into it failed";
  off_t from = 0, to = 0;
  bool throughBuffer = false;
  std::vector<char> buffer;
  while (static_cast<uint64_t>(to) < size) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size - to, kPieceBytes));
    const ssize_t copied = copyPiece(staged, from, target, to, length, throughBuffer, buffer);
    if (copied < 0 && errno == EINTR)
      continue;
    if (copied <= 0)
      return copied < 0 ? errno : EIO;
    changed = true;
    reportStep(TBXReplacementStep::copiedIntoFile, static_cast<uint64_t>(to));
  }
  step = "cannot cut it at the end of the new contents";
  if (ftruncate(target, static_cast<off_t>(size)) != 0)
    return errno;
  changed = true;
  step = "cannot sync it";
  if (fsync(target) != 0)
    return errno;
  return 0;
}

} // namespace tbxreplace

void TBXObserveFileReplacements(void (*watcher)(TBXReplacementStep step, uint64_t bytes)) {
  tbxreplace::observer = watcher;
}
