// Dispatch semaphores over a mutex and a condition variable on the monotonic clock.
#include <dispatch/semaphore.h>

#include <CoreFoundation/CFRuntime.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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
  return semaphore->waiters > 0 ? 1 : 0;
}

long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout) {
  if (!semaphore)
    return 1;
  std::unique_lock lock(semaphore->mutex);
  auto ready = [semaphore] { return semaphore->count > 0; };
  ++semaphore->waiters;
  bool acquired;
  if (timeout == DISPATCH_TIME_FOREVER) {
    semaphore->available.wait(lock, ready);
    acquired = true;
  } else {
    dispatch_time_t deadline =
        timeout == DISPATCH_TIME_NOW ? dispatch_time(DISPATCH_TIME_NOW, 0) : timeout;
    std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline - 1)};
    acquired = semaphore->available.wait_until(lock, until, ready);
  }
  --semaphore->waiters;
  if (!acquired)
    return 1;
  --semaphore->count;
  return 0;
}
