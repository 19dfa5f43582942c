// dispatch_once: the first caller runs the block; callers racing it wait on one condition
// shared by every predicate, which only first runs ever touch.
#include <dispatch/once.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr dispatch_once_t kRunning = 1;
constexpr dispatch_once_t kDone = ~0l;

std::mutex &onceMutex() {
  static std::mutex *mutex = new std::mutex;
  return *mutex;
}

std::condition_variable &onceDone() {
  static std::condition_variable *done = new std::condition_variable;
  return *done;
}

} // namespace

void dispatch_once(dispatch_once_t *predicate, dispatch_block_t block) {
  std::atomic_ref<dispatch_once_t> state(*predicate);
  if (state.load(std::memory_order_acquire) == kDone)
    return;
  std::unique_lock lock(onceMutex());
  if (state.load(std::memory_order_acquire) == 0) {
    state.store(kRunning, std::memory_order_relaxed);
    lock.unlock();
    if (block)
      block();
    lock.lock();
    state.store(kDone, std::memory_order_release);
    onceDone().notify_all();
    return;
  }
  onceDone().wait(lock, [&state] { return state.load(std::memory_order_acquire) == kDone; });
}
