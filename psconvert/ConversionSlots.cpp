// ConversionSlots: a counted gate under one mutex.
#include "psconvert/ConversionSlots.h"

#include <cstdlib>
#include <thread>

ConversionSlots &ConversionSlots::shared() {
  // Never destroyed: a conversion that a leaving client ended may still be giving back its slot
  // on a worker thread while the process exits.
  static auto &slots = *new ConversionSlots;
  return slots;
}

size_t ConversionSlots::limit() {
  if (const char *setting = std::getenv("TBX_PS_CONVERSION_CONCURRENCY"); setting && *setting) {
    char *rest = nullptr;
    const long long value = std::strtoll(setting, &rest, 10);
    if (*rest == '\0' && value > 0)
      return static_cast<size_t>(value);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

bool ConversionSlots::acquire(const std::atomic<bool> &cancelled) {
  const size_t most = limit();
  std::unique_lock lock(mutex_);
  ++waiting_;
  changed_.wait(lock, [&] { return cancelled || running_ < most; });
  --waiting_;
  if (cancelled)
    return false;
  ++running_;
  return true;
}

void ConversionSlots::release() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  changed_.notify_all();
}

void ConversionSlots::wakeWaiters() {
  // Taking the mutex orders the caller's cancelled flag before a waiter's next look at it.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

size_t ConversionSlots::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

size_t ConversionSlots::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}
