// A test seam loaded with LD_PRELOAD into tabrix: a disk that drops date changes without an
// error, as exfat-fuse and bindfs do. With TBX_TEST_DROP_DATES=omitted, a utimensat that leaves
// one of the two dates out (UTIME_OMIT) answers 0 and changes nothing, while one that gives both
// takes them; with TBX_TEST_DROP_DATES=all, every utimensat answers 0 and changes nothing. Never
// linked into shipped code.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int utimensat(int folder, const char *path,
                                                     const struct timespec times[2], int flags) {
  const char *dropped = std::getenv("TBX_TEST_DROP_DATES");
  if (dropped != nullptr) {
    if (std::strcmp(dropped, "all") == 0)
      return 0;
    if (std::strcmp(dropped, "omitted") == 0 && times != nullptr &&
        (times[0].tv_nsec == UTIME_OMIT || times[1].tv_nsec == UTIME_OMIT))
      return 0;
  }
  return static_cast<int>(syscall(SYS_utimensat, folder, path, times, flags));
}
}
