// A test seam loaded with LD_PRELOAD into a process under test: the process sees its disks as it
// would see an NFS share, which cannot be mounted on the test machines. renameat2 with any flag
// answers EINVAL (the Linux NFS client takes none) and flock answers ENOLCK (NFSv3 without a lock
// manager). With TBX_SEAM_NO_LINKS=1 in the environment, link and linkat answer EPERM as well, as
// exFAT and FAT disks do. Never linked into shipped code.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool linksRefused() {
  const char *setting = std::getenv("TBX_SEAM_NO_LINKS");
  return setting != nullptr && std::strcmp(setting, "1") == 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char *from, int toFolder,
                                                     const char *to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, 0));
}

__attribute__((visibility("default"))) int flock(int, int) {
  errno = ENOLCK;
  return -1;
}

__attribute__((visibility("default"))) int linkat(int fromFolder, const char *from, int toFolder,
                                                  const char *to, int flags) {
  if (linksRefused()) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

__attribute__((visibility("default"))) int link(const char *from, const char *to) {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}
}
