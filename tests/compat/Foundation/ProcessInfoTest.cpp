// NSProcessInfo: the system's uptime, on the host clock a test can drive.
#include <Foundation/Foundation.h>

#include <mach/mach_time.h>

#include <gtest/gtest.h>

namespace {

// Takes readings from the real clock, then from a test clock set and advanced in nanoseconds, then
// from the real clock again; the clock is shared by the process, so the order matters.
TEST(NSProcessInfo, SystemUptimeFollowsTheHostClockAndItsTestClock) {
  NSRef<NSProcessInfo *> info = NSProcessInfo::processInfo();
  EXPECT_EQ(info.get(), NSProcessInfo::processInfo().get());
  const NSTimeInterval before = info->systemUptime();
  EXPECT_GT(before, 0.0);
  EXPECT_GE(info->systemUptime(), before);

  TBXUseTestHostClock(90'000'000'000ull);
  EXPECT_DOUBLE_EQ(info->systemUptime(), 90.0);
  // 250,000,000 ns on top of 90 s make 90.25 s, a value a double holds exactly.
  TBXAdvanceTestHostClock(250'000'000ull);
  EXPECT_DOUBLE_EQ(info->systemUptime(), 90.25);
  // The last reading is compared with the first one, not with 90.25, as a host's real uptime may
  // be lower.
  TBXDriveHostClock(nullptr, nullptr);
  EXPECT_GE(info->systemUptime(), before);
}

} // namespace
