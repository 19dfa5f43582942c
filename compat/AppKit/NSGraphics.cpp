// The alert sound, counted instead of played: the system is headless.
#include <AppKit/NSGraphics.h>

#include <atomic>

namespace {
std::atomic<unsigned long> beepCount{0};
}

void NSBeep() {
  beepCount.fetch_add(1, std::memory_order_relaxed);
}

unsigned long NSBeepCount() {
  return beepCount.load(std::memory_order_relaxed);
}

void NSBeepResetCount() {
  beepCount.store(0, std::memory_order_relaxed);
}
