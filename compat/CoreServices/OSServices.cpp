// Gestalt over a system-version setting, the tick clock over CLOCK_MONOTONIC and a key map that
// tests set.
#include "OSServices.h"

#include "MacErrors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Answers version and file system queries from environment settings, counts time in sixtieths of a
// second and keeps a settable map of 128 keys. The tick clock has two modes: with an observer set,
// TickCount and Delay work on a counter in memory, otherwise on the system's clock. The counter
// and the key map have separate mutexes, and the clock's is released before the observer runs, so
// an observer may itself call TickCount.
struct SystemVersion {
  long major = 10, minor = 15, bugFix = 0;
};

SystemVersion currentSystemVersion() {
  SystemVersion version;
  const char *setting = std::getenv("TBX_SYSTEM_VERSION");
  if (!setting || !*setting)
    return version;
  char *end = nullptr;
  const long major = std::strtol(setting, &end, 10);
  if (end == setting || major <= 0)
    return version;
  // The defaults are replaced as a whole, so "11" means 11.0.0 and not 11.15.0.
  version = {major, 0, 0};
  if (*end == '.') {
    const char *minorText = end + 1;
    version.minor = std::strtol(minorText, &end, 10);
    if (*end == '.')
      version.bugFix = std::strtol(end + 1, &end, 10);
  }
  return version;
}

std::mutex keyMapMutex;
KeyMap keyMapState = {0, 0, 0, 0};

// A number setting (decimal, or hexadecimal after "0x"), else the fallback.
SInt32 numberSettingOr(const char *name, SInt32 fallback) {
  const char *setting = std::getenv(name);
  if (!setting || !*setting)
    return fallback;
  char *end = nullptr;
  const long value = std::strtol(setting, &end, 0);
  // The whole text must be a number: "12x" gives the fallback.
  return end && *end == '\0' ? static_cast<SInt32>(value) : fallback;
}

} // namespace

OSErr Gestalt(OSType selector, SInt32 *response) {
  if (!response)
    return paramErr;
  const SystemVersion version = currentSystemVersion();
  switch (selector) {
  case gestaltSystemVersionMajor:
    *response = static_cast<SInt32>(version.major);
    return noErr;
  case gestaltSystemVersionMinor:
    *response = static_cast<SInt32>(version.minor);
    return noErr;
  case gestaltSystemVersionBugFix:
    *response = static_cast<SInt32>(version.bugFix);
    return noErr;
  case gestaltSystemVersion: {
    // Each part has to fit its decimal digits in the packed value: 10.15.7 gives 0x1097, the 15
    // being capped at 9.
    auto digit = [](long value) { return value > 9 ? 9 : (value < 0 ? 0 : value); };
    const long major = version.major > 99 ? 99 : version.major;
    *response = static_cast<SInt32>((major / 10) << 12 | (major % 10) << 8 |
                                    digit(version.minor) << 4 | digit(version.bugFix));
    return noErr;
  }
  case gestaltFSAttr:
    *response = numberSettingOr("TBX_GESTALT_FS_ATTRIBUTES", 1 << gestaltHasFileSystemManager);
    return noErr;
  case gestaltFSManagerVersion:
    *response = numberSettingOr("TBX_GESTALT_FSM_VERSION", 0x0120);
    return noErr;
  default:
    return gestaltUndefSelectorErr;
  }
}

namespace {

// The driven clock; the mutex guards the three together.
std::mutex drivenClockMutex;
TBXTickObserver drivenObserver = nullptr;
void *drivenContext = nullptr;
UInt32 drivenTicks = 0;

} // namespace

void TBXDriveTickClock(TBXTickObserver observer, void *context) {
  std::lock_guard lock(drivenClockMutex);
  drivenObserver = observer;
  drivenContext = context;
  // The count restarts at 0 on every call, also when one observer replaces another.
  drivenTicks = 0;
}

UInt32 TickCount() {
  {
    std::lock_guard lock(drivenClockMutex);
    if (drivenObserver)
      return drivenTicks;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole seconds and the fraction are scaled separately in 64 bits: 2.5 seconds give 120 + 30 =
  // 150 ticks.
  const uint64_t ticks = static_cast<uint64_t>(now.tv_sec) * 60u +
                         static_cast<uint64_t>(now.tv_nsec) * 60u / 1000000000u;
  return static_cast<UInt32>(ticks);
}

void Delay(UInt32 ticks, UInt32 *finalTicks) {
  TBXTickObserver observer = nullptr;
  void *context = nullptr;
  {
    std::lock_guard lock(drivenClockMutex);
    observer = drivenObserver;
    context = drivenContext;
  }
  if (observer) {
    // The observer copied above serves the whole delay, even if it is replaced meanwhile. From a
    // count of 0, a delay of 3 reports 1, 2 and 3.
    for (UInt32 tick = 0; tick < ticks; ++tick) {
      UInt32 now = 0;
      {
        std::lock_guard lock(drivenClockMutex);
        now = ++drivenTicks;
      }
      observer(now, context);
    }
    if (finalTicks)
      *finalTicks = TickCount();
    return;
  }
  // 90 ticks become 1 second and 500000010 nanoseconds. The largest remainder, 59 ticks, stays
  // below the full second that nanosleep refuses.
  timespec remaining{static_cast<time_t>(ticks / 60), static_cast<long>(ticks % 60) * 16666667L};
  // An interrupted sleep writes the time left into remaining, so the next round waits only for the
  // rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
  if (finalTicks)
    *finalTicks = TickCount();
}

void GetKeys(KeyMap keys) {
  std::lock_guard lock(keyMapMutex);
  // The size is taken from the type because the parameter is really a pointer.
  std::memcpy(keys, keyMapState, sizeof(KeyMap));
}

void TBXSetKeyMap(const KeyMap keys) {
  std::lock_guard lock(keyMapMutex);
  std::memcpy(keyMapState, keys, sizeof(KeyMap));
}

void TBXSetKeyDown(UInt16 virtualKeyCode, bool down) {
  // The map has 128 bits; a higher code would write past its end.
  if (virtualKeyCode >= 128)
    return;
  std::lock_guard lock(keyMapMutex);
  auto *bytes = reinterpret_cast<UInt8 *>(keyMapState);
  // Code 37 is bit 5 of byte 4, a mask of 0x20.
  const UInt8 bit = static_cast<UInt8>(1u << (virtualKeyCode % 8));
  if (down)
    bytes[virtualKeyCode / 8] |= bit;
  else
    bytes[virtualKeyCode / 8] &= static_cast<UInt8>(~bit);
}
