// File dates between 1904-based local seconds and host dates, times and timestamps.
#include "fileplugin/core/Dates.h"

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace varnel;

// Read as 64 bits because the host counts from the year 1: even the start of 1904 is 60052752000,
// beyond 32 bits.
int64_t hostSeconds(const tbx::DateTime &dateTime) {
  tbx::FixPtUniquePtr seconds(0, 16);
  dateTime.GetSeconds(*seconds);
  return seconds->AsLong64();
}

// A day has at most 86399 as its last second, so the 32-bit read is enough.
int32_t secondOfDay(const tbx::DateTime &dateTime) {
  tbx::FixPtUniquePtr seconds(0, 16);
  dateTime.GetSecsSinceMidnight(*seconds);
  return seconds->AsLong();
}

// Sets the date by day number and the time by seconds since midnight, so the cases can be written
// as plain numbers.
void setTimestamp(tbx::DateTime &dateTime, int64_t day, int32_t second) {
  dateTime.SetDaysSinceEpoch(day);
  tbx::FixPtUniquePtr time(second, 16);
  dateTime.SetSecsSinceMidnight(*time);
}

// Day 695056 is 1 January 1904, second 0. Since the seconds are already local time, both zones
// must give the same answers. The largest value, 4294967295, is 49710 days of 86400 seconds and
// 23295 more, hence day 744766.
TEST(Dates, SecondsToHostDateAndTime) {
  for (const char *zone : {"UTC", "Europe/Berlin"}) {
    tbx_test::ScratchEnvironment environment{std::string(zone)};
    struct Case {
      uint32_t seconds;
      int32_t day;
      int32_t time;
    };
    const Case cases[] = {
        {0, 695056, 0},
        {86399, 695056, 86399},
        {86400, 695057, 0},
        {4294857599u, 744764, 86399},
        {4294967295u, 744766, 23295},
    };
    for (const auto &c : cases) {
      tbx::DateTimeUniquePtr dateTime;
      EXPECT_EQ(secondsToHostDateTime(&c.seconds, *dateTime), 0);
      EXPECT_EQ(dateTime->GetDaysSinceEpoch(), c.day) << zone << " " << c.seconds;
      EXPECT_EQ(secondOfDay(*dateTime), c.time) << zone << " " << c.seconds;
    }
  }
}

// The seconds are the days since day 695056 times 86400, plus 9000 for 02:30. The clock goes
// forward by an hour that night, so 12600 is expected.
TEST(Dates, SkippedHourOfTheSpringChange) {
  tbx_test::ScratchEnvironment environment{std::string("Europe/Berlin")};
  // 2021-03-28 02:30 does not exist in Berlin: the time of day reads 03:30.
  const uint32_t seconds =
      static_cast<uint32_t>((dayNumberFromCivil(2021, 3, 28) - 695056) * 86400 + 2 * 3600 + 1800);
  tbx::DateTimeUniquePtr dateTime;
  secondsToHostTime(&seconds, *dateTime);
  EXPECT_EQ(secondOfDay(*dateTime), 3 * 3600 + 1800);
}

TEST(Dates, HostTimestampsToSeconds) {
  struct Case {
    int64_t day;
    int32_t second;
    int32_t status;
    uint32_t seconds;
  };
  // The accepted range ends with a whole day. Day 744765 would begin at 4294857600, which still
  // fits 32 bits, yet it gives -4241; a day before 1904 gives -4245. In the last case 4944 days
  // and 3723 seconds make 427165323.
  const Case cases[] = {
      {695056, 0, 0, 0},
      {744764, 86399, 0, 4294857599u},
      {744765, 0, -4241, 7},
      {695055, 86399, -4245, 7},
      {700000, 3723, 0, (700000 - 695056) * 86400u + 3723},
  };
  for (const auto &c : cases) {
    tbx::DateTimeUniquePtr dateTime;
    setTimestamp(*dateTime, c.day, c.second);
    // On failure the output must keep this 7, which is the value the two refused cases expect.
    uint32_t seconds = 7;
    EXPECT_EQ(hostTimestampToSeconds(*dateTime, &seconds), c.status) << c.day;
    EXPECT_EQ(seconds, c.seconds) << c.day;
  }
}

// The July date falls in New York's summer time, so an hour added or lost in one direction would
// break the round trip.
TEST(Dates, RoundTripAndTimestamps) {
  tbx_test::ScratchEnvironment environment{std::string("America/New_York")};
  tbx::DateTimeUniquePtr original;
  setTimestamp(*original, dayNumberFromCivil(2023, 7, 4), 13 * 3600 + 5 * 60 + 9);
  uint32_t seconds = 0;
  ASSERT_EQ(hostTimestampToSeconds(*original, &seconds), 0);
  tbx::DateTimeUniquePtr back;
  secondsToHostDateTime(&seconds, *back);
  EXPECT_EQ(back->GetDaysSinceEpoch(), original->GetDaysSinceEpoch());
  EXPECT_EQ(secondOfDay(*back), secondOfDay(*original));

  // The host's count is the plug-in's plus 60052752000, which is 695055 days of 86400 seconds.
  // Values above 2147483647 are included because a signed 32-bit step on the way would make them
  // negative.
  const std::pair<uint32_t, int64_t> stamps[] = {
      {0, 60052752000},
      {4000000000u, 64052752000},
      {2147483647u, 60052752000 + 2147483647},
      {4294967295u, 60052752000 + 4294967295},
  };
  for (const auto &[plugin, host] : stamps) {
    tbx::DateTimeUniquePtr dateTime;
    secondsToHostTimestamp(plugin, *dateTime);
    EXPECT_EQ(hostSeconds(*dateTime), host) << plugin;
  }
}

TEST(Dates, UTCRecordsAndTheCurrentTime) {
  tbx_test::ScratchEnvironment environment{std::string("Europe/Berlin")};
  // Local midnight of 1 January 1904 in Berlin (UTC+1) is 23:00 UTC the day before.
  const LocalDateTime local{0, 3600, 0};
  UTCDateTime utc{};
  EXPECT_EQ(secondsToUTCDateTime(&local, &utc), 0);
  // The unary plus passes the macro a copied value, where the bare field would be bound by
  // reference, which a packed record's field does not allow.
  EXPECT_EQ(+utc.lowSeconds, 0u);
  EXPECT_EQ(+utc.highSeconds, 0);
  uint32_t now = 0;
  EXPECT_EQ(currentMacSeconds(&now), 0);
  EXPECT_GT(now, 3786825600u); // later than 2024-01-01
}

} // namespace
