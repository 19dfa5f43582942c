// The Support framework's locks: a waiting mutex, a reentrant mutex over it, and a plain lock.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace Zenth {

// A mutex for holders that may keep it a long time: a waiter first retries a given number of
// times without sleeping, then blocks.
class LongWaitMutex {
public:
  explicit LongWaitMutex(int spinAttempts);
  LongWaitMutex(const LongWaitMutex &) = delete;
  LongWaitMutex &operator=(const LongWaitMutex &) = delete;

  void Grab();
  void Release();
  bool TryGrab();

private:
  std::mutex mutex_;
  int spinAttempts_;
};

// A mutex that the thread holding it may take again; each Grab needs one Release.
class ReentrantMutex {
public:
  explicit ReentrantMutex(int spinAttempts = 0);

  void Grab();
  void Release();
  bool TryGrab();
  bool IsHeldByCurrentThread() const;

private:
  LongWaitMutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

// A short, unfair lock; also usable with std::lock_guard.
class Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  void Grab() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  bool TryGrab() { return mutex_.try_lock(); }
  void lock() { Grab(); }
  void unlock() { Release(); }

private:
  std::mutex mutex_;
};

} // namespace Zenth
