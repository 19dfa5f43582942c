// Absolute time, time zones and Gregorian dates, checked against Python's datetime.
#include "CFTestSupport.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using cf_test::Owned;
using cf_test::utf8;

namespace {

TEST(CFAbsoluteTime, CountsSecondsFrom2001) {
  // std::time gives whole seconds and so may lag by almost one. The tolerance of 2 covers that and
  // the time between the two clock readings.
  double unixNow = static_cast<double>(std::time(nullptr));
  EXPECT_NEAR(CFAbsoluteTimeGetCurrent() + kCFAbsoluteTimeIntervalSince1970, unixNow, 2.0);
}

TEST(CFTimeZone, TheSystemZoneFollowsTZ) {
  // Moments in winter and summer of 2024, as absolute times.
  const double moments[] = {-978307200.0 + 1705000000.0, -978307200.0 + 1720000000.0};
  // Two zones with summer time on different continents, one with a half-hour offset and one with
  // none.
  for (const char *zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "UTC"}) {
    tbx_test::ScratchEnvironment scratch(zone);
    Owned system(CFTimeZoneCopySystem());
    EXPECT_EQ(utf8(CFTimeZoneGetName(system.get())), zone);
    for (double at : moments) {
      // Python counts from 1970, so 978307200 is added back. It prints the offset and the local
      // fields in the layout that the snprintf below builds.
      auto peer = tbx_test::runPython(
          "import datetime, zoneinfo; z = zoneinfo.ZoneInfo('" + std::string(zone) +
          "'); d = datetime.datetime.fromtimestamp(" + std::to_string(at + 978307200.0) +
          ", z); print(int(d.utcoffset().total_seconds()), d.strftime('%Y %m %d %H %M %S'))");
      ASSERT_EQ(peer.exitCode, 0) << peer.errors;
      CFGregorianDate date = CFAbsoluteTimeGetGregorianDate(at, system.get());
      // The closing newline matches the one print adds. For Berlin the winter moment gives "3600
      // 2024 01 11 20 06 40", as 1705000000 is 19:06:40 UTC.
      char line[64];
      std::snprintf(line, sizeof line, "%d %04d %02d %02d %02d %02d %02d\n",
                    static_cast<int>(CFTimeZoneGetSecondsFromGMT(system.get(), at)), date.year,
                    date.month, date.day, date.hour, date.minute, static_cast<int>(date.second));
      EXPECT_EQ(line, peer.output) << zone;
      // Turning the local fields back must give the starting moment, so both directions have to
      // apply the same offset.
      EXPECT_DOUBLE_EQ(CFGregorianDateGetAbsoluteTime(date, system.get()), at) << zone;
    }
  }
}

TEST(CFTimeZone, NamedAndFixedZones) {
  Owned tokyo(CFTimeZoneCreateWithName(nullptr, CFSTR("Asia/Tokyo"), true));
  ASSERT_TRUE(tokyo);
  EXPECT_EQ(CFTimeZoneGetSecondsFromGMT(tokyo.get(), 0), 9 * 3600);
  EXPECT_FALSE(Owned(CFTimeZoneCreateWithName(nullptr, CFSTR("Not/AZone"), true)));
  // The interval is in seconds: -5400 is one and a half hours behind GMT, which the name writes as
  // hours and minutes, "-0130".
  Owned fixed(CFTimeZoneCreateWithTimeIntervalFromGMT(nullptr, -5400));
  EXPECT_EQ(CFTimeZoneGetSecondsFromGMT(fixed.get(), 12345), -5400);
  EXPECT_EQ(utf8(CFTimeZoneGetName(fixed.get())), "GMT-0130");
}

TEST(CFGregorianDate, KeepsFractionsAndCarriesOutOfRangeFields) {
  // A null time zone means GMT, so absolute time 0 is midnight on 1 January 2001.
  CFGregorianDate date = CFAbsoluteTimeGetGregorianDate(0.25, nullptr);
  EXPECT_EQ(date.year, 2001);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  EXPECT_DOUBLE_EQ(date.second, 0.25);
  // Negative times must round down to the earlier day: 1.5 seconds before that midnight is
  // 23:59:58.5 on 31 December, not a negative second on 1 January.
  CFGregorianDate before = CFAbsoluteTimeGetGregorianDate(-1.5, nullptr);
  EXPECT_EQ(before.year, 2000);
  EXPECT_EQ(before.month, 12);
  EXPECT_EQ(before.day, 31);
  EXPECT_EQ(before.hour, 23);
  EXPECT_DOUBLE_EQ(before.second, 58.5);
  CFGregorianDate leap{2024, 2, 29, 12, 0, 0};
  EXPECT_TRUE(CFGregorianDateIsValid(leap, kCFGregorianAllUnits));
  CFGregorianDate notLeap{2023, 2, 29, 12, 0, 0};
  EXPECT_FALSE(CFGregorianDateIsValid(notLeap, kCFGregorianAllUnits));
  // Month 13 of 2023 carries into January 2024 instead of being refused, so both dates give the
  // same moment.
  CFGregorianDate carried{2023, 13, 1, 0, 0, 0};
  CFGregorianDate expected{2024, 1, 1, 0, 0, 0};
  EXPECT_EQ(CFGregorianDateGetAbsoluteTime(carried, nullptr),
            CFGregorianDateGetAbsoluteTime(expected, nullptr));
  EXPECT_EQ(CFAbsoluteTimeGetDayOfWeek(0, nullptr), 1) << "2001-01-01 was a Monday";
}

TEST(CFDate, ComparesAndMeasures) {
  Owned early(CFDateCreate(nullptr, 100));
  Owned late(CFDateCreate(nullptr, 160.5));
  EXPECT_EQ(CFDateCompare(early.get(), late.get(), nullptr), kCFCompareLessThan);
  // The interval is the first date minus the second, 160.5 - 100; swapping them would turn the
  // sign.
  EXPECT_DOUBLE_EQ(CFDateGetTimeIntervalSinceDate(late.get(), early.get()), 60.5);
}

} // namespace
