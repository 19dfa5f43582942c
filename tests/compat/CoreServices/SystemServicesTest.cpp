// Gestalt, the tick clock, the key map, the 1904-based dates and the host bundle's location.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fixes the input of each system service, then compares its answers with values worked out by
// hand. Versions, the time zone and the bundle path come from a ScratchEnvironment, and a setting
// changed halfway through a test applies to the next call. Key states are set directly through the
// TBXSetKey calls and are shared between calls, so the test releases the key it pressed.
TEST(Gestalt, DefaultsTo1015AndFollowsTheSetting) {
  tbx_test::ScratchEnvironment environment;
  environment.set("TBX_SYSTEM_VERSION", "");
  SInt32 major = 0, minor = 0, packed = 0;
  EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, &major), noErr);
  EXPECT_EQ(Gestalt(gestaltSystemVersionMinor, &minor), noErr);
  EXPECT_EQ(Gestalt(gestaltSystemVersion, &packed), noErr);
  EXPECT_EQ(major, 10);
  EXPECT_EQ(minor, 15);
  EXPECT_EQ(packed, 0x1090); // the minor digit stops at 9
  environment.set("TBX_SYSTEM_VERSION", "11.2.3");
  SInt32 bugFix = 0;
  Gestalt(gestaltSystemVersionMajor, &major);
  Gestalt(gestaltSystemVersionMinor, &minor);
  Gestalt(gestaltSystemVersionBugFix, &bugFix);
  EXPECT_EQ(major * 10000 + minor * 100 + bugFix, 110203);
  EXPECT_EQ(Gestalt(0x61626364, &major), gestaltUndefSelectorErr);
}

TEST(Timing, DelayWaitsAtLeastItsTicks) {
  const UInt32 start = TickCount();
  UInt32 finalTicks = 0;
  Delay(3, &finalTicks);
  // There is no upper bound, since a busy machine may wake late. Unsigned subtraction stays right
  // even if the tick count wraps in between.
  EXPECT_GE(finalTicks - start, 3u);
}

TEST(KeyMap, ReportsTheKeysATestHolds) {
  // Filled with ones so that the zeros checked below must come from GetKeys.
  KeyMap keys = {1, 1, 1, 1};
  const KeyMap none = {0, 0, 0, 0};
  TBXSetKeyMap(none);
  GetKeys(keys);
  EXPECT_EQ(keys[0] | keys[1] | keys[2] | keys[3], 0u);
  TBXSetKeyDown(58, true); // the option key
  GetKeys(keys);
  // Key 58 is bit 2 of byte 7 (58 / 8 = 7, 58 % 8 = 2), so that byte is 4. Byte 7 belongs to
  // keys[1], the word checked after the release.
  EXPECT_EQ(reinterpret_cast<UInt8 *>(keys)[58 / 8], 1u << (58 % 8));
  TBXSetKeyDown(58, false);
  GetKeys(keys);
  EXPECT_EQ(keys[1], 0u);
}

TEST(Dates, ClassicSecondsAreLocalTimeAndUTCRecordsAreNot) {
  tbx_test::ScratchEnvironment environment{"Europe/Berlin"};
  UInt32 seconds = 0;
  // 2001-01-01 00:00 UTC is 01:00 in Berlin.
  ASSERT_EQ(UCConvertCFAbsoluteTimeToSeconds(0.0, &seconds), noErr);
  // 3061152000 is the number of seconds in the 35430 days from 1904 to 2001; the 3600 is Berlin's
  // winter offset.
  EXPECT_EQ(seconds, 3061152000u + 3600u);
  CFAbsoluteTime back = -1;
  ASSERT_EQ(UCConvertSecondsToCFAbsoluteTime(seconds, &back), noErr);
  EXPECT_EQ(back, 0.0);
  UTCDateTime utc{};
  ASSERT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(0.5, &utc), noErr);
  EXPECT_EQ(+utc.highSeconds, 0);
  EXPECT_EQ(+utc.lowSeconds, 3061152000u);
  // The fraction counts 65536ths of a second, so 0.5 gives 32768.
  EXPECT_EQ(+utc.fraction, 32768);
  LocalDateTime local{};
  ASSERT_EQ(UCConvertCFAbsoluteTimeToLocalDateTime(0.0, &local), noErr);
  EXPECT_EQ(+local.lowSeconds, 3061152000u + 3600u);
  ASSERT_EQ(UCConvertLocalDateTimeToCFAbsoluteTime(&local, &back), noErr);
  EXPECT_EQ(back, 0.0);
  // Two days before the start of 1904 stays out of range whatever the zone's offset.
  EXPECT_EQ(UCConvertCFAbsoluteTimeToSeconds(-3061152000.0 - 86400.0 * 2, &seconds),
            kUTCUnderflowErr);
  // 1300000000 + 3061152000 is 4361152000, more than the 4294967295 that 32 bits hold.
  EXPECT_EQ(UCConvertCFAbsoluteTimeToSeconds(1.3e9, &seconds), kUTCOverflowErr);
}

TEST(Processes, BundleLocationFollowsTheSetting) {
  tbx_test::ScratchEnvironment environment;
  // The root is made canonical so that the path read back from the reference matches as text.
  const auto bundle = std::filesystem::canonical(environment.root()) / "Host.app";
  std::filesystem::create_directories(bundle);
  environment.set("TBX_HOST_BUNDLE", bundle.string());
  ProcessSerialNumber process{};
  ASSERT_EQ(GetCurrentProcess(&process), noErr);
  FSRef location{};
  ASSERT_EQ(GetProcessBundleLocation(&process, &location), noErr);
  UInt8 path[4096];
  ASSERT_EQ(FSRefMakePath(&location, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(path)), bundle.string());
  // A serial number other than the current process's must be refused, not answered with the host
  // bundle.
  ProcessSerialNumber other{0, 77};
  EXPECT_EQ(GetProcessBundleLocation(&other, &location), procNotFound);
}

} // namespace
