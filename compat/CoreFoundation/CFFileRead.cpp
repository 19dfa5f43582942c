// Reading an open file whole, its size shown taken only as the first guess of the buffer.
#include "CFFileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The least a buffer grows by once the file has shown more than its size.
constexpr std::size_t kGrowthBytes = 64 * 1024;

} // namespace

int CFFileStatusFromDisk(int descriptor, struct stat *status) {
  struct statx fresh {};
  if (statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) != 0)
    return -1;
  *status = {};
  status->st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
  status->st_ino = fresh.stx_ino;
  status->st_mode = fresh.stx_mode;
  status->st_nlink = fresh.stx_nlink;
  status->st_uid = fresh.stx_uid;
  status->st_gid = fresh.stx_gid;
  status->st_rdev = makedev(fresh.stx_rdev_major, fresh.stx_rdev_minor);
  status->st_size = static_cast<off_t>(fresh.stx_size);
  status->st_blksize = static_cast<blksize_t>(fresh.stx_blksize);
  status->st_blocks = static_cast<blkcnt_t>(fresh.stx_blocks);
  status->st_atim = {fresh.stx_atime.tv_sec, fresh.stx_atime.tv_nsec};
  status->st_mtim = {fresh.stx_mtime.tv_sec, fresh.stx_mtime.tv_nsec};
  status->st_ctim = {fresh.stx_ctime.tv_sec, fresh.stx_ctime.tv_nsec};
  return 0;
}

int CFFileReadWhole(int descriptor, std::size_t limit, std::vector<uint8_t> *bytes) {
  bytes->clear();
  struct stat status {};
  if (CFFileStatusFromDisk(descriptor, &status) != 0)
    return errno;
  // One byte past the size shown (or past the limit) lets the read that finds the end, or the
  // byte that is one too many, land in the buffer.
  const auto shown = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  bytes->resize(std::min(shown, limit) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes->size()) {
      if (filled > limit) {
        bytes->clear();
        return EFBIG;
      }
      bytes->resize(std::min(std::max(filled * 2, filled + kGrowthBytes), limit + 1));
    }
    const ssize_t got = read(descriptor, bytes->data() + filled, bytes->size() - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      const int failure = errno;
      bytes->clear();
      return failure;
    }
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) {
    bytes->clear();
    return EFBIG;
  }
  bytes->resize(filled);
  return 0;
}
