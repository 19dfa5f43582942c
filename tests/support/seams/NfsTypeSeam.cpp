// A test seam loaded with LD_PRELOAD into a process under test: every ext4 disk answers statfs as
// an NFS share does (its type NFS_SUPER_MAGIC), so that an ext4 disk mounted with grpid (new items
// take their folder's group, as FreeBSD and TrueNAS exports give them) stands for such a share,
// which cannot be mounted on the test machines. Never linked into shipped code.
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr long kExt4 = 0xEF53;
constexpr long kNfs = 0x6969;

int shownAsNfs(long answer, struct statfs *disk) {
  if (answer == 0 && disk->f_type == kExt4)
    disk->f_type = kNfs;
  return static_cast<int>(answer);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fstatfs(int item, struct statfs *disk) {
  return shownAsNfs(syscall(SYS_fstatfs, item, disk), disk);
}

__attribute__((visibility("default"))) int fstatfs64(int item, struct statfs64 *disk) {
  return fstatfs(item, reinterpret_cast<struct statfs *>(disk));
}

__attribute__((visibility("default"))) int statfs(const char *path, struct statfs *disk) {
  return shownAsNfs(syscall(SYS_statfs, path, disk), disk);
}

__attribute__((visibility("default"))) int statfs64(const char *path, struct statfs64 *disk) {
  return statfs(path, reinterpret_cast<struct statfs *>(disk));
}
}
