// The locks a replacement takes (its staging folder's, the file's own), each waited for a bounded
// time: anyone who may open the folder or read the file may hold a lock on it as long as they like.
#include "FileReplacementInternal.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace tbxreplace {

namespace {

constexpr int kDefaultLockWaitMilliseconds = 5000;
constexpr int kLockPollMilliseconds = 10;

} // namespace

int lockWaitMilliseconds(const TBXReplacementOptions &options) {
  if (options.lockWaitMilliseconds >= 0)
    return options.lockWaitMilliseconds;
  const char *setting = std::getenv("TBX_FILE_LOCK_WAIT_MS");
  if (setting == nullptr || *setting == '\0')
    return kDefaultLockWaitMilliseconds;
  char *end = nullptr;
  const long value = std::strtol(setting, &end, 10);
  return *end == '\0' && value >= 0 && value <= INT_MAX ? static_cast<int>(value)
                                                        : kDefaultLockWaitMilliseconds;
}

int lockWithin(int descriptor, int operation, int waitMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (flock(descriptor, operation | LOCK_NB) == 0 || errno == ENOLCK)
      return 0;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return errno;
    if (std::chrono::steady_clock::now() >= deadline)
      return EBUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMilliseconds));
  }
}

} // namespace tbxreplace
