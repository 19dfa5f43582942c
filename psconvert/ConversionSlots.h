// The process's cap on conversions running at once: each runs in a slot, and the rest wait their
// turn, so that many clients cannot start more interpreters than the machine has cores.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class ConversionSlots {
public:
  // The one set of slots of the process.
  static ConversionSlots &shared();

  // How many conversions may run at once: TBX_PS_CONVERSION_CONCURRENCY when set, else the number
  // of cores.
  static size_t limit();

  // Waits for a free slot and takes it; false, without a slot, once cancelled is set (a waiter
  // looks again when wakeWaiters is called).
  bool acquire(const std::atomic<bool> &cancelled);
  void release();
  // Makes every waiter look at its cancelled flag again.
  void wakeWaiters();

  size_t running();
  size_t waiting();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t running_ = 0;
  size_t waiting_ = 0;
};

// A slot held for a scope.
class ConversionSlot {
public:
  explicit ConversionSlot(const std::atomic<bool> &cancelled)
      : held_(ConversionSlots::shared().acquire(cancelled)) {}
  ~ConversionSlot() {
    if (held_)
      ConversionSlots::shared().release();
  }
  ConversionSlot(const ConversionSlot &) = delete;
  ConversionSlot &operator=(const ConversionSlot &) = delete;
  bool held() const { return held_; }

private:
  const bool held_;
};
