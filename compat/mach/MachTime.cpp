// The host clock over CLOCK_MONOTONIC, with the clocks a test may put in its place and the waits
// that follow them.
#include <mach/HostClockWait.h>
#include <mach/mach_time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

std::mutex drivenClockMutex;
TBXHostClock drivenClock = nullptr;
void *drivenClockContext = nullptr;

std::atomic<uint64_t> testClockNow{0};

uint64_t readTestClock(void *) {
  return testClockNow.load();
}

// The registered waiters, and how often the clock has moved. Advancing holds waitersMutex while
// it takes each waiter's mutex in turn; waiters join and leave without holding their own.
std::mutex waitersMutex;
std::vector<TBXHostClockWaiter *> &waiters = *new std::vector<TBXHostClockWaiter *>;
std::atomic<uint64_t> clockGeneration{0};
// Waiters tell an advance here that they have read the clock again. Never destroyed: waiting
// threads of the process (dispatch's timer thread) outlive static destruction.
std::mutex acknowledgedMutex;
std::condition_variable &acknowledged = *new std::condition_variable;

bool clockIsDriven() {
  std::lock_guard lock(drivenClockMutex);
  return drivenClock != nullptr;
}

uint64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Wakes every waiter to read the moved clock and, when asked, waits until each has.
void announceClockMove(bool waitForWaiters) {
  std::lock_guard lock(waitersMutex);
  const uint64_t generation = clockGeneration.fetch_add(1) + 1;
  for (TBXHostClockWaiter *waiter : waiters)
    waiter->notifyClockMoved();
  if (!waitForWaiters)
    return;
  std::unique_lock acknowledgedLock(acknowledgedMutex);
  acknowledged.wait(acknowledgedLock, [generation] {
    return std::all_of(waiters.begin(), waiters.end(), [generation](TBXHostClockWaiter *waiter) {
      return waiter->hasSeen(generation);
    });
  });
}

} // namespace

uint64_t mach_absolute_time() {
  {
    std::lock_guard lock(drivenClockMutex);
    if (drivenClock != nullptr)
      return drivenClock(drivenClockContext);
  }
  return monotonicNow();
}

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
  if (info == nullptr)
    return KERN_INVALID_ARGUMENT;
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

void TBXDriveHostClock(TBXHostClock clock, void *context) {
  {
    std::lock_guard lock(drivenClockMutex);
    drivenClock = clock;
    drivenClockContext = context;
  }
  announceClockMove(false);
}

void TBXUseTestHostClock(uint64_t start) {
  testClockNow = start;
  TBXDriveHostClock(readTestClock, nullptr);
}

void TBXAdvanceTestHostClock(uint64_t nanoseconds) {
  testClockNow += nanoseconds;
  announceClockMove(true);
}

TBXHostClockWaiter::TBXHostClockWaiter(std::mutex &mutex, std::condition_variable &condition)
    : mutex_(mutex), condition_(condition) {
  std::lock_guard lock(waitersMutex);
  readGeneration_ = clockGeneration.load();
  seenGeneration_ = readGeneration_;
  waiters.push_back(this);
}

// A waiter that leaves (its semaphore was signalled) reads no more times: it releases an advance
// that may be waiting for it before it waits for that advance to let go of the list.
TBXHostClockWaiter::~TBXHostClockWaiter() {
  seenGeneration_ = UINT64_MAX;
  {
    std::lock_guard lock(acknowledgedMutex);
    acknowledged.notify_all();
  }
  std::lock_guard lock(waitersMutex);
  waiters.erase(std::find(waiters.begin(), waiters.end(), this));
}

uint64_t TBXHostClockWaiter::now() {
  readGeneration_ = clockGeneration.load();
  return mach_absolute_time();
}

void TBXHostClockWaiter::wait(std::unique_lock<std::mutex> &lock, uint64_t deadline) {
  if (seenGeneration_.load() < readGeneration_) {
    seenGeneration_ = readGeneration_;
    std::lock_guard acknowledgedLock(acknowledgedMutex);
    acknowledged.notify_all();
  }
  if (deadline == UINT64_MAX || clockIsDriven()) {
    condition_.wait(lock);
    return;
  }
  // The monotonic clock is steady_clock's; a move to a driven clock wakes the wait early.
  condition_.wait_until(lock,
                        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

void TBXHostClockWaiter::notifyClockMoved() {
  std::lock_guard lock(mutex_);
  condition_.notify_all();
}
