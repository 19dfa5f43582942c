// Dispatch semaphores over a mutex and a condition variable; time-outs follow the host clock.
#include <dispatch/semaphore.h>

#include <CoreFoundation/CFRuntime.h>
#include <mach/HostClockWait.h>

#include <condition_variable>
#include <mutex>

// Counts free units under a mutex: a signal adds one, a wait takes one or blocks until it can. The
// count decides, not the wake-up, so a signal sent before anybody waits is kept. Waits without a
// deadline sleep on the condition variable alone; timed ones go through a host clock waiter built
// on the same mutex and condition.
struct dispatch_semaphore_s final : CFRuntimeBase {
  explicit dispatch_semaphore_s(long initial) : count(initial) {}
  CFTypeID typeID() const override {
    static const CFTypeID identifier = CFRuntimeRegisterTypeID();
    return identifier;
  }
  std::string description() const override { return "<dispatch_semaphore>"; }

  std::mutex mutex;
  std::condition_variable available;
  long count;
  long waiters = 0;
};

dispatch_semaphore_t dispatch_semaphore_create(long value) {
  return value < 0 ? nullptr : new dispatch_semaphore_s(value);
}

long dispatch_semaphore_signal(dispatch_semaphore_t semaphore) {
  if (!semaphore)
    return 0;
  std::lock_guard lock(semaphore->mutex);
  ++semaphore->count;
  semaphore->available.notify_one();
  // A thread just notified is still counted here, as it can't leave its wait before this lock is
  // released.
  return semaphore->waiters > 0 ? 1 : 0;
}

namespace {

bool waitForever(dispatch_semaphore_t semaphore) {
  std::unique_lock lock(semaphore->mutex);
  ++semaphore->waiters;
  semaphore->available.wait(lock, [semaphore] { return semaphore->count > 0; });
  --semaphore->waiters;
  --semaphore->count;
  return true;
}

bool waitUntil(dispatch_semaphore_t semaphore, dispatch_time_t deadline) {
  TBXHostClockWaiter clock(semaphore->mutex, semaphore->available);
  std::unique_lock lock(semaphore->mutex);
  ++semaphore->waiters;
  bool acquired = false;
  for (;;) {
    // Checked before the deadline, so a free unit is taken even when time is up: with a past
    // deadline, count 1 drops to 0 and the wait succeeds, while count 0 ends the loop without
    // sleeping.
    if (semaphore->count > 0) {
      --semaphore->count;
      acquired = true;
      break;
    }
    if (clock.now() >= deadline)
      break;
    clock.wait(lock, deadline);
  }
  --semaphore->waiters;
  return acquired;
}

} // namespace

long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout) {
  if (!semaphore)
    return 1;
  if (timeout == DISPATCH_TIME_FOREVER)
    return waitForever(semaphore) ? 0 : 1;
  return waitUntil(semaphore, timeout) ? 0 : 1;
}
