// Waits for a host time (mach_absolute_time) that follow the clock a test drives as well as the
// monotonic clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// One thread's wait for a host time, on a mutex and condition variable of its own. On the
// monotonic clock a wait ends by itself at its deadline; on a driven clock it ends when the clock
// is advanced, which the waiter learns through this registration.
class TBXHostClockWaiter {
public:
  // Made before mutex is locked and destroyed after it is unlocked: advancing the clock takes the
  // waiters' mutexes, so a waiter must never hold its own while it joins or leaves the clock.
  TBXHostClockWaiter(std::mutex &mutex, std::condition_variable &condition);
  ~TBXHostClockWaiter();
  TBXHostClockWaiter(const TBXHostClockWaiter &) = delete;
  TBXHostClockWaiter &operator=(const TBXHostClockWaiter &) = delete;

  // The host time now, read with the mutex held.
  uint64_t now();
  // With the mutex held through lock: waits until the condition is notified, the clock moves, or
  // the host time reaches deadline (UINT64_MAX: none). The caller then looks at now() and at its
  // own state again. Entering the wait tells the clock that the waiter has done what the time
  // it last read made due: advancing the test clock returns only once every waiter has (or has
  // left).
  void wait(std::unique_lock<std::mutex> &lock, uint64_t deadline);

  // For the clock: wakes the waiter, and tells whether it has read the clock since a move.
  void notifyClockMoved();
  bool hasSeen(uint64_t generation) const { return seenGeneration_.load() >= generation; }

private:
  std::mutex &mutex_;
  std::condition_variable &condition_;
  uint64_t readGeneration_ = 0; // of the last now(), under the mutex
  std::atomic<uint64_t> seenGeneration_{0};
};
