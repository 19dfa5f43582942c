// PreferencesFileLock: flock on a private lock file, polled so that the wait is bounded.
#include "mailplugin/preferences/PreferencesFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Opens or creates the lock file, checks what was opened, then tries for the lock until it
// succeeds or the deadline passes. The descriptor reaches the object only on success, so held()
// and the destructor depend on that one field. Each failure path leaves a reason in the error text
// instead.
const char *const PreferencesFileLock::kFileName = "Mailvane Plus Prefs.lock";

PreferencesFileLock::PreferencesFileLock(const std::string &folder, int timeoutMilliseconds) {
  const std::string path = folder + "/" + kFileName;
  // O_NOFOLLOW refuses a symbolic link in the file's place, and O_CLOEXEC keeps a program started
  // meanwhile from inheriting the descriptor and with it the lock.
  const int descriptor = ::open(
      path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, S_IRUSR | S_IWUSR);
  if (descriptor < 0) {
    error_ = "cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    error_ = path + " is not a regular file";
    ::close(descriptor);
    return;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  // The deadline is tested after a failed attempt, so a time-out of 0 still tries once; with 25 ms
  // the attempts come at about 0, 10, 20 and 30 ms.
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // The text is built before the close, which could overwrite errno.
      error_ = "cannot lock " + path + ": " + std::strerror(errno);
      ::close(descriptor);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "timed out waiting for another process to unlock " + path;
      ::close(descriptor);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  descriptor_ = descriptor;
}

PreferencesFileLock::~PreferencesFileLock() {
  // Closing the only descriptor of the open file gives the lock back.
  if (descriptor_ >= 0)
    ::close(descriptor_);
}
