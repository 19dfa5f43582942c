// Copying complete new contents from a staged file into a file that keeps its identity: the
// space is reserved, or what lies beyond the file's end written (and synced) first, so that a full
// disk or a file-size limit fails before anything of the file changes.
#include "FileReplacementInternal.h"

#include "DiskOwnership.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
// file system without the call), through a buffer. `written` is set once any byte of the target
// has been written, also by a piece that then fails.
ssize_t copyPiece(int from, off_t &fromOffset, int to, off_t &toOffset, size_t length,
                  bool &throughBuffer, std::vector<char> &buffer, bool &written) {
  if (!throughBuffer) {
    const ssize_t copied = copy_file_range(from, &fromOffset, to, &toOffset, length, 0);
    if (copied > 0)
      written = true;
    if (copied >= 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                        errno != EOPNOTSUPP && errno != EBADF))
      return copied;
    throughBuffer = true;
  }
  buffer.resize(kPieceBytes);
  const ssize_t got = pread(from, buffer.data(), std::min(length, buffer.size()), fromOffset);
  if (got <= 0)
    return got;
  for (ssize_t done = 0; done < got;) {
    const ssize_t count =
        pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), toOffset + done);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return count < 0 ? -1 : (errno = EIO, -1);
    written = true;
    done += count;
  }
  fromOffset += got;
  toOffset += got;
  return got;
}

// Copies the bytes [start, end) of the staged file to the same place in the target: 0 or the
// errno.
int copyRange(int staged, int target, off_t start, off_t end, bool &written) {
  off_t from = start, to = start;
  bool throughBuffer = false;
  std::vector<char> buffer;
  while (to < end) {
    const size_t length = static_cast<size_t>(std::min<off_t>(end - to, kPieceBytes));
    const ssize_t copied =
        copyPiece(staged, from, target, to, length, throughBuffer, buffer, written);
    if (copied < 0 && errno == EINTR)
      continue;
    if (copied <= 0)
      return copied < 0 ? errno : EIO;
    reportStep(TBXReplacementStep::copiedIntoFile, static_cast<uint64_t>(to));
  }
  return 0;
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
  step = "cannot read its length";
  struct stat status {};
  if (fstat(target, &status) != 0)
    return errno;
  const off_t end = static_cast<off_t>(size);
  off_t head = end;
  // Reserved without changing the file's length. Where the file system cannot reserve space, what
  // lies beyond the file's end is written first: the rest overwrites blocks the file has, and when
  // that first part fails for want of space, the file is cut back and has not changed. A disk that
  // may answer a write before it has it (FUSE, network shares) proves its room only when that part
  // is synced, whatever it said of the reservation: it is written first and synced there too.
  step = "cannot reserve the space for the new contents";
  bool reserved = size == 0;
  if (size > 0) {
    if (fallocate(target, FALLOC_FL_KEEP_SIZE, 0, end) == 0)
      reserved = true;
    else if (errno != EOPNOTSUPP && errno != ENOSYS)
      return errno;
  }
  const bool refusesAtOnce = TBXDiskRefusesWritesAtOnce(target);
  if (status.st_size < end && (!reserved || !refusesAtOnce)) {
    head = status.st_size;
    step = "writing the new contents beyond its end failed, and it was cut back as it was";
    bool grown = false;
    int failure = copyRange(staged, target, head, end, grown);
    if (failure == 0 && !refusesAtOnce && fsync(target) != 0) {
      failure = errno;
      step = "the disk refused the new contents beyond its end when they were synced, and it was "
             "cut back as it was";
    }
    if (failure != 0) {
      if (ftruncate(target, status.st_size) != 0) {
        changed = grown;
        step = "copying the new contents beyond its end failed, and it cannot be cut back";
      }
      return failure;
    }
    changed = true;
  }
  step = "copying the new contents into it failed";
  if (int failure = copyRange(staged, target, 0, head, changed))
    return failure;
  step = "cannot cut it at the end of the new contents";
  if (ftruncate(target, end) != 0)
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
