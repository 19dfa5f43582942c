// Day numbers, 1904-based local seconds and absolute time, checked against Python's datetime.
#include "fileplugin/core/ClassicTime.h"

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;

TEST(ClassicTime, DayNumbersMatchPythonOrdinals) {
  struct Date {
    int64_t year;
    unsigned month, day;
  };
  // The dates include leap days, the days after February in 1900 and 2100, which are not leap
  // years, and both sides of the 1904 epoch.
  const std::vector<Date> dates = {{1, 1, 1},    {1600, 2, 29}, {1900, 3, 1}, {1903, 12, 31},
                                   {1904, 1, 1}, {1904, 2, 29}, {1970, 1, 1}, {2000, 2, 29},
                                   {2001, 1, 1}, {2038, 1, 19}, {2040, 2, 4}, {2040, 2, 5},
                                   {2100, 3, 1}, {9999, 12, 31}};
  // One script prints all the ordinals, one per line in the order of the dates, so Python starts
  // only once.
  std::string script = "import datetime\n";
  for (const auto &d : dates)
    script += "print(datetime.date(" + std::to_string(d.year) + "," + std::to_string(d.month) +
              "," + std::to_string(d.day) + ").toordinal())\n";
  const auto peer = tbx_test::runPython(script);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  for (const auto &d : dates) {
    int64_t ordinal = 0;
    ASSERT_TRUE(lines >> ordinal);
    EXPECT_EQ(dayNumberFromCivil(d.year, d.month, d.day), ordinal) << d.year << "-" << d.month;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    // The way back starts from Python's number, not from the result above, so matching mistakes in
    // the two functions cannot cancel out.
    civilFromDayNumber(ordinal, &year, &month, &day);
    EXPECT_EQ(year, d.year);
    EXPECT_EQ(month, d.month);
    EXPECT_EQ(day, d.day);
  }
  // Day 695056 is the epoch that localSeconds subtracts.
  EXPECT_EQ(dayNumberFromCivil(1904, 1, 1), 695056);
  EXPECT_EQ(dayNumberFromCivil(2040, 2, 4), 744764);
}

// Absolute time (seconds since 2001 UTC) of a local wall time, as Python computes it in the zone.
double pythonAbsoluteTime(const std::string &zone, const std::string &wallTime, int fold) {
  // Replacing the zone keeps the clock reading as it is, and subtracting a UTC time then takes the
  // zone's offset into account. The fold chooses between the two passes of a repeated hour: 0 is
  // the first.
  const auto peer =
      tbx_test::runPython("import datetime, zoneinfo\n"
                          "z = zoneinfo.ZoneInfo('" +
                          zone +
                          "')\n"
                          "w = datetime.datetime.fromisoformat('" +
                          wallTime + "').replace(tzinfo=z, fold=" + std::to_string(fold) +
                          ")\n"
                          "e = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)\n"
                          "print(int((w - e).total_seconds()))\n");
  EXPECT_EQ(peer.exitCode, 0) << peer.errors;
  return std::stod(peer.output);
}

// Counts seconds from the start of 1904 on the local clock, with no regard to zones or clock
// changes. The second day of 1904 at 00:01:00 gives 86400 + 60 = 86460. The last time that fits in
// 32 bits is 2040-02-06 06:28:15: 49710 days and 23295 seconds make 4294967295.
uint32_t localSeconds(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                      unsigned second) {
  return static_cast<uint32_t>((dayNumberFromCivil(year, month, day) - 695056) * 86400 +
                               hour * 3600 + minute * 60 + second);
}

TEST(ClassicTime, LocalSecondsFollowTheTimeZone) {
  struct Case {
    const char *zone;
    const char *wallTime;
    uint32_t seconds;
    int fold;
  };
  // The first two cases are the ends of the 32-bit range. The Berlin ones cover winter, summer and
  // the edges of both clock changes.
  const Case cases[] = {
      {"UTC", "1904-01-01T00:00:00", 0, 0},
      {"UTC", "2040-02-06T06:28:15", 0xFFFFFFFFu, 0},
      {"Europe/Berlin", "1904-01-01T00:00:00", 0, 0},
      {"Europe/Berlin", "2021-07-01T12:00:00", localSeconds(2021, 7, 1, 12, 0, 0), 0},
      {"Europe/Berlin", "2021-01-15T23:59:59", localSeconds(2021, 1, 15, 23, 59, 59), 0},
      // The repeated hour of the autumn change takes its first occurrence (summer time).
      {"Europe/Berlin", "2021-10-31T02:30:00", localSeconds(2021, 10, 31, 2, 30, 0), 0},
      {"Europe/Berlin", "2021-10-31T03:00:00", localSeconds(2021, 10, 31, 3, 0, 0), 0},
      {"Europe/Berlin", "2021-03-28T01:59:59", localSeconds(2021, 3, 28, 1, 59, 59), 0},
      {"Europe/Berlin", "2021-03-28T03:00:00", localSeconds(2021, 3, 28, 3, 0, 0), 0},
  };
  for (const auto &c : cases) {
    // The conversions take no zone argument, so the environment has to be in place before they
    // run, and each case gets its own.
    tbx_test::ScratchEnvironment environment(std::string(c.zone));
    AbsoluteTime absolute = 0;
    ASSERT_EQ(localSecondsToAbsoluteTime(c.seconds, &absolute), 0);
    // Exact comparison works here because whole seconds of this size are exact in a double.
    EXPECT_EQ(absolute, pythonAbsoluteTime(c.zone, c.wallTime, c.fold))
        << c.zone << " " << c.wallTime;
    uint32_t back = 0;
    ASSERT_EQ(absoluteTimeToLocalSeconds(absolute, &back), 0);
    EXPECT_EQ(back, c.seconds) << c.zone << " " << c.wallTime;
  }
}

TEST(ClassicTime, SkippedWallTimeMovesForward) {
  tbx_test::ScratchEnvironment environment(std::string("Europe/Berlin"));
  AbsoluteTime absolute = 0;
  // Berlin's clocks went from 02:00 straight to 03:00 that night, so 02:30 did not exist. It is
  // read as 03:30, moved on by the length of the gap.
  ASSERT_EQ(localSecondsToAbsoluteTime(localSeconds(2021, 3, 28, 2, 30, 0), &absolute), 0);
  const WallClock clock = absoluteTimeToWallClock(absolute);
  EXPECT_EQ(clock.hour, 3u);
  EXPECT_EQ(clock.minute, 30u);
  EXPECT_EQ(absolute, pythonAbsoluteTime("Europe/Berlin", "2021-03-28T03:30:00", 0));
}

TEST(ClassicTime, AbsoluteTimeOutsideTheRangeIsReported) {
  tbx_test::ScratchEnvironment environment(std::string("UTC"));
  uint32_t seconds = 7;
  // One second before 1904 is the first whole second too early; 2^32 seconds after it, tested
  // next, is the first too late, as the largest count is 2^32 - 1.
  EXPECT_EQ(absoluteTimeToLocalSeconds(-kAbsoluteTimeIntervalSince1904 - 1, &seconds),
            kUTCUnderflowError);
  EXPECT_EQ(absoluteTimeToLocalSeconds(-kAbsoluteTimeIntervalSince1904 + 4294967296.0, &seconds),
            kUTCOverflowError);
  // The value set at the start is still there, since a failed conversion leaves its output alone.
  EXPECT_EQ(seconds, 7u);
  // Values this large need a check before any conversion to an integer, which would be undefined
  // for them.
  EXPECT_EQ(absoluteTimeToLocalSeconds(1e300, &seconds), kUTCOverflowError);
  EXPECT_EQ(absoluteTimeToLocalSeconds(-1e300, &seconds), kUTCUnderflowError);
}

TEST(ClassicTime, UTCDateRecord) {
  UTCDateTime utc{};
  ASSERT_EQ(absoluteTimeToUTCDateTime(0.5, &utc), 0);
  // The unary plus passes a copy of the field, because EXPECT_EQ binds its arguments by reference.
  EXPECT_EQ(+utc.highSeconds, 0);
  // From 1904 to 2001 there are 35430 days, which make 3061152000 seconds. The fraction counts
  // 65536ths, so half a second is 32768.
  EXPECT_EQ(+utc.lowSeconds, 3061152000u);
  EXPECT_EQ(+utc.fraction, 32768);
  // This record goes on where the 32-bit count overflows: 2^32 seconds carry into the high part
  // and leave the low part at 0.
  ASSERT_EQ(absoluteTimeToUTCDateTime(4294967296.0 - kAbsoluteTimeIntervalSince1904, &utc), 0);
  EXPECT_EQ(+utc.highSeconds, 1);
  EXPECT_EQ(+utc.lowSeconds, 0u);
  EXPECT_EQ(absoluteTimeToUTCDateTime(-kAbsoluteTimeIntervalSince1904 - 1, &utc),
            kUTCUnderflowError);
}

TEST(ClassicTime, WallClockOfAbsoluteTime) {
  tbx_test::ScratchEnvironment environment(std::string("America/New_York"));
  // 2001-01-01 00:00:00 UTC is 2000-12-31 19:00 in New York.
  const WallClock clock = absoluteTimeToWallClock(0.25);
  // Five hours back from midnight crosses the day, the month and the year at once.
  EXPECT_EQ(clock.year, 2000);
  EXPECT_EQ(clock.month, 12u);
  EXPECT_EQ(clock.day, 31u);
  EXPECT_EQ(clock.hour, 19u);
  EXPECT_EQ(clock.minute, 0u);
  // The fraction stays in the seconds and is not rounded away.
  EXPECT_DOUBLE_EQ(clock.second, 0.25);
}

} // namespace
