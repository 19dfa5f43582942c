// Host times into durations: microseconds while they fit, then milliseconds, then forever.
#include <CoreServices/DriverServices.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The low 32 bits go first, then the high: 2^32 + 5 nanoseconds becomes {5, 1}.
AbsoluteTime absoluteTime(uint64_t nanoseconds) {
  return AbsoluteTime{static_cast<UInt32>(nanoseconds), static_cast<UInt32>(nanoseconds >> 32)};
}

TEST(AbsoluteToDuration, PrefersMicrosecondsAndFallsBackToMilliseconds) {
  constexpr uint64_t longestMicroseconds = 0x7FFFFFFFull;
  // Negative results are microseconds, positive ones milliseconds, and fractions are dropped. One
  // microsecond past the limit, 2,147,483,648, gives 2,147,483 milliseconds. 0x7FFFFFFF
  // milliseconds already means forever, so 0x7FFFFFFE is the last finite value.
  const struct {
    uint64_t nanoseconds;
    Duration expected;
  } cases[] = {
      {0, 0},
      {999, 0},
      {1000, -1},
      {33'300'000, -33'300},
      {longestMicroseconds * 1000, -0x7FFFFFFF},
      {(longestMicroseconds + 1) * 1000, 2'147'483},
      {0x7FFFFFFEull * 1'000'000, 0x7FFFFFFE},
      {0x7FFFFFFFull * 1'000'000, kDurationForever},
      {UINT64_MAX, kDurationForever},
  };
  for (const auto &entry : cases)
    EXPECT_EQ(AbsoluteToDuration(absoluteTime(entry.nanoseconds)), entry.expected)
        << entry.nanoseconds;
}

// The context points at the test's own variable, so assigning to that variable moves the clock.
uint64_t fixedClock(void *context) {
  return *static_cast<uint64_t *>(context);
}

TEST(HostClock, CountsNanosecondsAndCanBeDriven) {
  mach_timebase_info_data_t base{0, 0};
  ASSERT_EQ(mach_timebase_info(&base), KERN_SUCCESS);
  EXPECT_EQ(base.numer, 1u);
  EXPECT_EQ(base.denom, 1u);
  EXPECT_EQ(mach_timebase_info(nullptr), KERN_INVALID_ARGUMENT);

  const uint64_t before = mach_absolute_time();
  EXPECT_GE(mach_absolute_time(), before);
  uint64_t now = 42;
  TBXDriveHostClock(fixedClock, &now);
  EXPECT_EQ(mach_absolute_time(), 42u);
  // Stepping back from 42 to 7 shows that a driven time is passed on unchanged, even when it
  // decreases.
  now = 7;
  EXPECT_EQ(mach_absolute_time(), 7u);
  // Restores the host's clock; otherwise later callers would read through a pointer to a local
  // that is gone.
  TBXDriveHostClock(nullptr, nullptr);
  EXPECT_GE(mach_absolute_time(), before);
}

} // namespace
