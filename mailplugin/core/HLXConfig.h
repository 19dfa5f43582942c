// The framework's configuration variables, the multi-threaded flag and the timed mutex lock on
// which every timed lock of the plug-in rests.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <ctime>

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// Results of hlxPthreadMutexTimedLock, with their macOS error numbers.
enum HLXTimedLockResult : int {
  timedLockAcquired = 0,
  timedLockInvalid = 22,  // EINVAL
  timedLockTimedOut = 60, // ETIMEDOUT on macOS
};

// Takes the mutex by polling every 10 ms until the absolute wall-clock deadline passes.
int hlxPthreadMutexTimedLock(pthread_mutex_t *mutex, const struct timespec *deadline);
// The wall clock now plus a time-out in milliseconds.
struct timespec hlxLockDeadline(int32_t timeoutMilliseconds);

// True from the worker's start to its configuration shut-down; while false the configuration
// locks do nothing and locking succeeds.
bool hlxMultiThreaded();
void setHLXMultiThreaded(bool multiThreaded);

// Initialises a recursive mutex with default attributes otherwise; false when it cannot.
bool initialiseRecursiveMutex(pthread_mutex_t *mutex);

void createHLXConfigLock();
ucstring lockHLXConfigLock(int32_t timeoutMilliseconds);
void unlockHLXConfigLock();

// Holds one of the configuration locks for its scope: taken with the lock's time-out when built,
// released when the scope is left however it is left (or earlier by release()). Nothing is
// released that was not taken.
class ScopedConfigurationLock {
public:
  using LockFunction = ucstring (*)(int32_t timeoutMilliseconds);
  using UnlockFunction = void (*)();

  ScopedConfigurationLock(LockFunction lock, UnlockFunction unlock, int32_t timeoutMilliseconds)
      : unlock_(unlock), error_(lock(timeoutMilliseconds)), held_(error_.empty()) {}
  ScopedConfigurationLock(const ScopedConfigurationLock &) = delete;
  ScopedConfigurationLock &operator=(const ScopedConfigurationLock &) = delete;
  ~ScopedConfigurationLock() { release(); }

  bool held() const { return held_; }
  // Why the lock was not taken; empty when it was.
  const ucstring &error() const { return error_; }
  void release() {
    if (held_)
      unlock_();
    held_ = false;
  }

private:
  UnlockFunction unlock_;
  ucstring error_;
  bool held_;
};

// The framework configuration lock for a scope.
class HLXConfigLockGuard : public ScopedConfigurationLock {
public:
  explicit HLXConfigLockGuard(int32_t timeoutMilliseconds)
      : ScopedConfigurationLock(lockHLXConfigLock, unlockHLXConfigLock, timeoutMilliseconds) {}
};
// Looks a framework configuration variable up; take the lock first and keep it while the
// position is used.
ucstring getMutableHLXConfigVar(const ucstring &name, HLXVariableList::iterator *position);

void hlxConfigInit();
void hlxConfigShutdown();
