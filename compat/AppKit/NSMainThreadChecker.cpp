// The main thread is the thread the process started on (its thread id equals the process id).
#include <AppKit/NSMainThreadChecker.h>

#include <CoreFoundation/CFRuntime.h>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<unsigned long> violationCount{0};
}

namespace appkit {

void checkMainThread(const char *method) {
  if (CFRuntimeIsMainThread())
    return;
  violationCount.fetch_add(1, std::memory_order_relaxed);
  std::fprintf(stderr, "Main Thread Checker: UI API called on a background thread: %s\n", method);
}

} // namespace appkit

unsigned long TBXMainThreadViolationCount() {
  return violationCount.load(std::memory_order_relaxed);
}

void TBXMainThreadViolationResetCount() {
  violationCount.store(0, std::memory_order_relaxed);
}
