// The framework configuration variables, the multi-threaded flag and the polling timed lock.
#include "mailplugin/core/HLXConfig.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "mailplugin/core/Debug.h"

namespace {

// Keeps one process-wide set of configuration variables and the recursive mutex that guards it.
// hlxConfigInit creates both; a user then takes the lock, finds a variable with
// getMutableHLXConfigVar, works through the iterator and unlocks; hlxConfigShutdown drops both.
// Locking and unlocking do nothing while this flag is false, so it must not change between a lock
// and its unlock. The lock and the look-up report failure as text, and an empty text means
// success.
std::atomic<bool> _hlxMultiThreaded{false};
std::unique_ptr<HLXVariableArray> _hlxConfig;
pthread_mutex_t _hlxConfigLock;
std::atomic<bool> _hlxConfigLockCreated{false};

// Sleeps the whole interval; a sleep cut short by a signal goes on for the rest.
void sleepMilliseconds(long milliseconds) {
  struct timespec remaining = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

} // namespace

int hlxPthreadMutexTimedLock(pthread_mutex_t *mutex, const struct timespec *deadline) {
  for (;;) {
    // The lock is tried before the clock is read, so a free mutex is taken even when the deadline
    // has already passed.
    const int result = pthread_mutex_trylock(mutex);
    if (result == 0)
      return timedLockAcquired;
    if (result == EINVAL)
      return timedLockInvalid;
    if (result != EBUSY)
      continue;
    struct timeval now;
    gettimeofday(&now, nullptr);
    if (now.tv_sec > deadline->tv_sec ||
        (now.tv_sec == deadline->tv_sec && deadline->tv_nsec < now.tv_usec * 1000L))
      return timedLockTimedOut;
    sleepMilliseconds(10);
  }
}

struct timespec hlxLockDeadline(int32_t timeoutMilliseconds) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec + timeoutMilliseconds / 1000;
  deadline.tv_nsec = now.tv_usec * 1000L + (timeoutMilliseconds % 1000) * 1000000L;
  // hlxPthreadMutexTimedLock compares seconds first, so the nanoseconds must stay below one
  // second. At 10.7 s with a time-out of 2500 ms the sums are 12 s and 1,200,000,000 ns, which
  // become 13 s and 200,000,000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
  }
  return deadline;
}

bool hlxMultiThreaded() {
  return _hlxMultiThreaded;
}

void setHLXMultiThreaded(bool multiThreaded) {
  _hlxMultiThreaded = multiThreaded;
}

bool initialiseRecursiveMutex(pthread_mutex_t *mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A thread that already holds a recursive mutex can take it again, but must then unlock it once
  // for each time it took it.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const bool initialised = pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return initialised;
}

void createHLXConfigLock() {
  if (_hlxConfigLockCreated)
    return;
  _hlxConfigLockCreated = initialiseRecursiveMutex(&_hlxConfigLock);
}

ucstring lockHLXConfigLock(int32_t timeoutMilliseconds) {
  if (!_hlxMultiThreaded)
    return ucstring();
  if (!_hlxConfigLockCreated)
    return "HLX Config Lock not created."_uc;
  const struct timespec deadline = hlxLockDeadline(timeoutMilliseconds);
  const int result = hlxPthreadMutexTimedLock(&_hlxConfigLock, &deadline);
  if (result == timedLockAcquired)
    return ucstring();
  if (result == timedLockTimedOut)
    return "Timed out trying to get HLX Config Lock."_uc;
  // The mutex is given up here: with the flag cleared, later calls answer that the lock was not
  // created until createHLXConfigLock runs again.
  _hlxConfigLockCreated = false;
  return "Couldn't get HLX Config Lock; Unknown Error: "_uc +
         ucstringFromString(std::to_string(result));
}

void unlockHLXConfigLock() {
  if (_hlxMultiThreaded && _hlxConfigLockCreated)
    pthread_mutex_unlock(&_hlxConfigLock);
}

ucstring getMutableHLXConfigVar(const ucstring &name, HLXVariableList::iterator *position) {
  if (position == nullptr)
    return "Out Variable is NULL."_uc;
  if (!_hlxConfig)
    return "HLX Config Variables are NULL."_uc;
  if (!_hlxConfig->mutableVariableWithName(name, position))
    return "HLX Config Variable not found."_uc;
  return ucstring();
}

void hlxConfigInit() {
  if (!_hlxMultiThreaded && debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__,
                "hlxConfigInit called, but hlxMultiThreaded is false; this is an error!");
  createHLXConfigLock();
  try {
    _hlxConfig = std::make_unique<HLXVariableArray>();
    _hlxConfig->addStringVariable("RootVolName"_uc, ucstring(), true);
    _hlxConfig->addIntegerVariable("RootVolNameTimeout"_uc, int64_t(0), true);
    _hlxConfig->addListVariable("VolNames"_uc, ucstringlist(), true);
    _hlxConfig->addIntegerVariable("VolNamesTimeout"_uc, int64_t(0), true);
  } catch (const std::bad_alloc &) {
    _hlxConfig.reset();
    if (debugMode() != debugModeOff)
      debugOutput(__FILE__, __LINE__, "Couldn't create HLX Config Array!");
  }
}

void hlxConfigShutdown() {
  _hlxConfig.reset();
  if (_hlxConfigLockCreated) {
    // Cleared before the mutex is destroyed, so that later lock and unlock calls leave it alone.
    // No thread may still hold the lock at this point, because destroying a locked mutex is
    // undefined.
    _hlxConfigLockCreated = false;
    pthread_mutex_destroy(&_hlxConfigLock);
  }
}
