// Tests of HLXDateTime: components, encoding fallbacks, text forms, parsing and arithmetic.
#include "mailplugin/text/HLXDateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Checks date and time values by building them from components and comparing either the decoded
// components or a fixed year-first text. Cases in which a field falls back on the present moment
// take one snapshot of now and expect its fields in the result, so they run inside a helper that
// keeps away from the end of a second. Calendar figures and the local clock are compared with
// Python run as a peer process. The parsing tables start from a known value, so a refused text
// shows up as that value unchanged.
HLXDateTimeComponents components(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0,
                                 uint16_t minute = 0, uint16_t second = 0,
                                 uint16_t millisecond = 0) {
  HLXDateTimeComponents result;
  result.year = year;
  result.month = month;
  result.day = day;
  result.hour = hour;
  result.minute = minute;
  result.second = second;
  result.millisecond = millisecond;
  return result;
}

// Starts as the current time, which encodeDateTime then replaces. Month and day have no default
// because 0 is out of range for both and would be swapped for the current month or day, making the
// value depend on when the test runs.
HLXDateTime at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
               uint16_t second = 0, uint16_t millisecond = 0) {
  HLXDateTime value;
  value.encodeDateTime(components(year, month, day, hour, minute, second, millisecond));
  return value;
}

// Includes the milliseconds, so a single string comparison covers all seven fields.
std::string text(const HLXDateTime &value) {
  return value.dateTimeString(true, dateTimeStringFormatYMD);
}

// Runs a check that compares against the current local time with the current components, away
// from the end of a second so that no result depends on the moment the test runs.
void withSteadyNow(const std::function<void(const HLXDateTimeComponents &now)> &check) {
  // A default-constructed value holds the current local time.
  HLXDateTimeComponents now = HLXDateTime().decodeDateTime();
  // At 750 ms the sleep lasts 260 ms and ends 10 ms into the next second. At 700 ms or less the
  // check still has at least 300 ms before the second changes.
  if (now.millisecond > 700) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1010 - now.millisecond));
    // The first reading names the second that has just ended, so it has to be taken again after
    // the sleep.
    now = HLXDateTime().decodeDateTime();
  }
  check(now);
}

TEST(HLXDateTimeComponents, EncodeAndDecodeEveryField) {
  // Every field has a different value, so two fields swapped in encoding or decoding would show.
  const HLXDateTime value = at(2024, 3, 5, 7, 8, 9, 10);
  EXPECT_EQ(value.decodeDateTime(), components(2024, 3, 5, 7, 8, 9, 10));
  // The half that is not asked for comes back as zeros, which the comparison of whole structures
  // checks too.
  EXPECT_EQ(value.decodeDate(), components(2024, 3, 5));
  EXPECT_EQ(value.decodeTime(), components(0, 0, 0, 7, 8, 9, 10));
  EXPECT_EQ(value.dateTime(), boost::posix_time::ptime(boost::gregorian::date(2024, 3, 5),
                                                       boost::posix_time::time_duration(7, 8, 9) +
                                                           boost::posix_time::milliseconds(10)));
  // Milliseconds are the microseconds of the second divided by 1000, truncated.
  HLXDateTime fine;
  // 1999 / 1000 truncates to 1, where rounding would give 2.
  fine.setDateTime(boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1),
                                            boost::posix_time::microseconds(1999)));
  EXPECT_EQ(fine.decodeTime().millisecond, 1);
  HLXDateTime copy;
  copy.setDateTime(value);
  EXPECT_EQ(copy.dateTime(), value.dateTime());

  HLXDateTime dateOnly = value;
  // The time fields passed here are ignored: encodeDate sets the value to midnight.
  dateOnly.encodeDate(components(2024, 2, 29, 13, 14, 15, 16));
  EXPECT_EQ(text(dateOnly), "2024-02-29 00:00:00.000");
  // 9999 and 1900 are the outermost years taken as given. The next test shows 10000 and 1899
  // falling back to the current year.
  dateOnly.encodeDate(components(9999, 12, 31));
  EXPECT_EQ(text(dateOnly), "9999-12-31 00:00:00.000");
  dateOnly.encodeDate(components(1900, 1, 1));
  EXPECT_EQ(text(dateOnly), "1900-01-01 00:00:00.000");
}

TEST(HLXDateTimeComponents, OutOfRangeFieldsTakeTheCurrentTimesFields) {
  withSteadyNow([](const HLXDateTimeComponents &now) {
    HLXDateTime value = at(2020, 6, 15);
    // The year lies just below the range and 0 is no month or day, so all three come from now
    // while the time becomes midnight.
    value.encodeDate(components(1899, 0, 0));
    EXPECT_EQ(value.decodeDateTime(), components(now.year, now.month, now.day));
    // Each field is judged by itself: the year and month are replaced, but the valid day 10 is
    // kept.
    value.encodeDate(components(10000, 13, 10));
    EXPECT_EQ(value.decodeDate(), components(now.year, now.month, 10));

    // 29 February 2025 does not exist: the day is now's, kept within February.
    value.encodeDate(components(2025, 2, 29));
    // On the 31st of a month this expects min(31, 28) = 28, on the 12th it expects 12.
    EXPECT_EQ(value.decodeDate(), components(2025, 2, std::min<uint16_t>(now.day, 28)));
    value.encodeDate(components(2023, 4, 31));
    EXPECT_EQ(value.decodeDate(), components(2023, 4, std::min<uint16_t>(now.day, 30)));

    // encodeTime uses neither the date passed in nor the one the value held; it takes today's.
    // Hour 25 becomes the current hour, while the zero minute, second and millisecond are valid
    // and stay.
    value.encodeTime(components(1990, 1, 1, 25, 0, 0, 0));
    EXPECT_EQ(value.decodeDateTime(), components(now.year, now.month, now.day, now.hour, 0, 0, 0));
    value.encodeTime(components(0, 0, 0, 1, 60, 61, 1000));
    const HLXDateTimeComponents decoded = value.decodeTime();
    EXPECT_EQ(decoded.hour, 1);
    EXPECT_EQ(decoded.minute, now.minute);
    EXPECT_EQ(decoded.second, now.second);
    // The rejected 1000 is replaced by the millisecond of a later clock reading than the snapshot,
    // so only its range can be checked.
    EXPECT_LE(decoded.millisecond, 999);

    // Hour 24 is already out of range. Unlike encodeTime, encodeDateTime keeps the date it is
    // given.
    value.encodeDateTime(components(2021, 7, 4, 24, 30, 0, 500));
    EXPECT_EQ(value.decodeDateTime(), components(2021, 7, 4, now.hour, 30, 0, 500));
  });
}

TEST(HLXDateTimeCalendar, MonthLengthsAndLeapYears) {
  // An askedMonth of -1 means the month of the value itself. A leap of -1 means the value's own
  // year decides, while 0 or 1 forces a common or a leap year.
  struct Case {
    uint16_t year, month;
    int8_t askedMonth, leap, expected;
  };
  // 2000 is a leap year and 1900 is not, because a century must be divisible by 400. Forcing the
  // leap flag gives February 29 days even in 2023 and 28 in 2024. The months 0 and 13 give 0 days.
  const Case cases[] = {
      {2000, 1, 2, -1, 29}, {1900, 1, 2, -1, 28},  {2024, 1, 2, -1, 29}, {2023, 1, 2, -1, 28},
      {2023, 1, 2, 1, 29},  {2024, 1, 2, 0, 28},   {2024, 1, 13, 0, 0},  {2024, 1, 0, 0, 0},
      {2024, 4, -1, 0, 30}, {2024, 2, -1, -1, 29}, {2024, 1, 12, 0, 31}, {2024, 1, 11, 0, 30},
  };
  for (const Case &testCase : cases) {
    const HLXDateTime value = at(testCase.year, testCase.month, 1);
    // The message casts askedMonth to int because an int8_t would be streamed as a character.
    EXPECT_EQ(value.daysInMonth(testCase.askedMonth, testCase.leap), testCase.expected)
        << testCase.year << "-" << testCase.month << " asked " << int(testCase.askedMonth);
  }
}

// Weekdays, leap years and seconds since 1970 as Python's datetime and calendar compute them.
TEST(HLXDateTimeCalendar, AgreesWithPythonDatetime) {
  // The fixed seed repeats the same 300 moments on each run, and days stop at 28 so that every
  // month accepts them. Python counts weekdays from Monday as 0, so (6 + 1) % 7 turns its Sunday
  // into 0. The modulus 2**32 wraps moments before 1970 and after early 2106 the way a 32-bit
  // count does.
  const tbx_test::PeerResult peer = tbx_test::runPython(R"(
import calendar, datetime, random
random.seed(11)
for _ in range(300):
    d = datetime.datetime(random.randint(1900, 2200), random.randint(1, 12), random.randint(1, 28),
                          random.randint(0, 23), random.randint(0, 59), random.randint(0, 59))
    print(d.year, d.month, d.day, d.hour, d.minute, d.second,
          (d.weekday() + 1) % 7, int(calendar.isleap(d.year)),
          calendar.monthrange(d.year, d.month)[1], calendar.timegm(d.timetuple()) % 2**32)
)");
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  int year, month, day, hour, minute, second, weekday, leap, monthDays;
  uint64_t seconds;
  int compared = 0;
  while (lines >> year >> month >> day >> hour >> minute >> second >> weekday >> leap >>
         monthDays >> seconds) {
    const HLXDateTime value = at(year, month, day, hour, minute, second);
    ASSERT_EQ(value.dayOfWeek(), weekday) << text(value);
    ASSERT_EQ(value.isLeapYear(), leap == 1) << text(value);
    ASSERT_EQ(value.daysInMonth(-1, -1), monthDays) << text(value);
    ASSERT_EQ(value.seconds(), seconds) << text(value);
    HLXDateTime back;
    back.setSeconds(static_cast<uint32_t>(seconds));
    // Outside these years the wrapped count stands for another moment, so the way back cannot
    // return the original. 2106 is left out because 32 bits reach only into its February.
    if (year >= 1970 && year < 2106) {
      ASSERT_EQ(text(back), text(value));
    }
    ++compared;
  }
  // The loop also ends on empty or malformed output, so without this count a broken peer script
  // could pass unnoticed.
  EXPECT_EQ(compared, 300);
}

TEST(HLXDateTimeCalendar, SecondsWrapBefore1970) {
  EXPECT_EQ(at(1970, 1, 1, 0, 0, 1).seconds(), 1u);
  EXPECT_EQ(at(1970, 1, 1).seconds(), 0u);
  // One second before 1970 is -1, which as an unsigned 32-bit number is 4294967296 - 1. Half a
  // second later the difference is -0.5, which truncates to 0.
  EXPECT_EQ(at(1969, 12, 31, 23, 59, 59).seconds(), 4294967295u);
  EXPECT_EQ(at(1969, 12, 31, 23, 59, 59, 500).seconds(), 0u) << "truncated toward zero";
  HLXDateTime value;
  value.setSeconds(0);
  EXPECT_EQ(text(value), "1970-01-01 00:00:00.000");
  // The largest 32-bit count is read as unsigned, so it lands in 2106 and not before 1970.
  value.setSeconds(4294967295u);
  EXPECT_EQ(text(value), "2106-02-07 06:28:15.000");
}

TEST(HLXDateTimeText, WritesTheFixedForms) {
  const HLXDateTime value = at(2024, 3, 5, 7, 8, 9, 10);
  EXPECT_EQ(value.dateString(dateTimeStringFormatMDY), "03/05/2024");
  EXPECT_EQ(value.dateString(dateTimeStringFormatYMD), "2024-03-05");
  // A format value that is neither of the two named ones gives an empty text, here and in the
  // combined form below.
  EXPECT_EQ(value.dateString(static_cast<HLXDateTimeStringFormat>(2)), "");
  EXPECT_EQ(value.timeString(false), "07:08:09");
  EXPECT_EQ(value.timeString(true), "07:08:09.010");
  EXPECT_EQ(value.dateTimeString(true, dateTimeStringFormatMDY), "03/05/2024 07:08:09.010");
  EXPECT_EQ(value.dateTimeString(false, dateTimeStringFormatMDY), "03/05/2024 07:08:09");
  EXPECT_EQ(value.dateTimeString(false, dateTimeStringFormatYMD), "2024-03-05 07:08:09");
  EXPECT_EQ(value.dateTimeString(true, static_cast<HLXDateTimeStringFormat>(-1)), "");
  // Ten characters of date, one space and twelve of time with milliseconds make 23.
  EXPECT_EQ(at(9999, 12, 31, 23, 59, 59, 999).dateTimeString(true, dateTimeStringFormatMDY).size(),
            23u);
}

TEST(HLXDateTimeText, ReadsPositionalForms) {
  struct Case {
    const char *text;
    int parts;            // 0 date, 1 time, 2 date and time
    const char *expected; // nullptr: unchanged
  };
  // A date alone sets the time to midnight and a time alone sets the date to 1900-01-01, so an
  // accepted text replaces both halves of the starting value. Months, days and hours may have one
  // digit. The point before the milliseconds is required, but digits after it are not: "09:05:30."
  // is read with 0 milliseconds and "09:05:30" is refused.
  const Case cases[] = {
      {"12/25/2020", 0, "2020-12-25 00:00:00.000"},
      {"1/5/2020", 0, "2020-01-05 00:00:00.000"},
      {"1/25/2020", 0, "2020-01-25 00:00:00.000"},
      {"12/5/2020", 0, "2020-12-05 00:00:00.000"},
      {"12-25-2020", 0, "2020-12-25 00:00:00.000"}, // separators are not examined
      {"12/25/20", 0, nullptr},                     // too short: two-digit years need a pattern
      {"", 0, nullptr},
      {"09:05:30.250", 1, "1900-01-01 09:05:30.250"},
      {"9:05:30.250", 1, "1900-01-01 09:05:30.250"},
      {"09:05:30.5", 1, "1900-01-01 09:05:30.005"}, // read as a whole number of milliseconds
      {"09:05:30.", 1, "1900-01-01 09:05:30.000"},
      {"09:05:30", 1, nullptr},
      {"12/25/2020 09:05:30.250", 2, "2020-12-25 09:05:30.250"},
      {"1/5/2020 9:05:30.1", 2, "2020-01-05 09:05:30.001"},
      {"1/5/2020 9:05:30", 2, nullptr},
  };
  for (const Case &testCase : cases) {
    // No field of this start is zero or a default of the parsers, so a partial write would be
    // visible.
    HLXDateTime value = at(2001, 2, 3, 4, 5, 6, 7);
    if (testCase.parts == 0)
      value.setDateString(testCase.text);
    else if (testCase.parts == 1)
      value.setTimeString(testCase.text);
    else
      value.setDateTimeString(testCase.text);
    EXPECT_EQ(text(value), testCase.expected ? testCase.expected : "2001-02-03 04:05:06.007")
        << testCase.text;
  }
  withSteadyNow([](const HLXDateTimeComponents &now) {
    HLXDateTime value;
    // The parsed numbers go through the same fallback as encoded components. 30 February does not
    // exist, so the day is today's, limited to 29 because 2024 is a leap year.
    value.setDateTimeString("2/30/2024 10:00:00.000");
    EXPECT_EQ(value.decodeDateTime(),
              components(2024, 2, std::min<uint16_t>(now.day, 29), 10, 0, 0, 0));
    // The month comes first in this form, so 13 is an invalid month and gives way to the current
    // one, while day 1 is kept.
    value.setDateString("13/01/2024");
    EXPECT_EQ(value.decodeDate(), components(2024, now.month, 1));
  });
}

TEST(HLXDateTimeText, ReadsThroughPatterns) {
  struct Case {
    const char *text, *pattern;
    int parts;
    const char *expected;
  };
  // Pattern letters work in either case, and each field is read from the place its letters have in
  // the pattern. Two-digit years up to 49 belong to 2000 and those from 50 to 1900. In the last
  // pattern NN is the minute and CCC the millisecond, which leaves MM for the month.
  const Case cases[] = {
      {"49-12-31", "yy-mm-dd", 0, "2049-12-31 00:00:00.000"},
      {"50-12-31", "yy-mm-dd", 0, "1950-12-31 00:00:00.000"},
      {"31.12.1999", "DD.MM.YYYY", 0, "1999-12-31 00:00:00.000"},
      {"20240229T235958123", "YYYYMMDDTHHNNSSCCC", 2, "2024-02-29 23:59:58.123"},
  };
  for (const Case &testCase : cases) {
    HLXDateTime value = at(2001, 2, 3, 4, 5, 6, 7);
    if (testCase.parts == 0)
      value.setDateString(testCase.text, testCase.pattern);
    else
      value.setDateTimeString(testCase.text, testCase.pattern);
    EXPECT_EQ(text(value), testCase.expected) << testCase.text << " / " << testCase.pattern;
  }
  withSteadyNow([](const HLXDateTimeComponents &now) {
    HLXDateTime value = at(2001, 2, 3, 4, 5, 6, 7);
    // A field the pattern does not name is filled in: the second from now, the millisecond with 0
    // and the date with 1900-01-01.
    value.setTimeString("07:45", "HH:NN");
    EXPECT_EQ(value.decodeDateTime(), components(1900, 1, 1, 7, 45, now.second, 0));
    value.setTimeString("07:45", "hh:mm");
    EXPECT_EQ(value.decodeDateTime(), components(1900, 1, 1, 7, 45, now.second, 0))
        << "MM is the minute of a time pattern without NN";
    // The text ends before the minute and second named by the pattern, and they are filled from
    // now as if the pattern had left them out.
    value.setTimeString("07", "HH:NN:SS");
    EXPECT_EQ(value.decodeDateTime(), components(1900, 1, 1, 7, now.minute, now.second, 0));

    // The date and time form fills the missing day and the whole missing time from now, where
    // setDateString below sets midnight.
    value.setDateTimeString("1999/07", "YYYY/MM/DD");
    EXPECT_EQ(value.decodeDateTime(),
              components(1999, 7, now.day, now.hour, now.minute, now.second, 0));
    // The pattern decides the order, so 07-08 is 7 August here.
    value.setDateTimeString("07-08-2023 14:15", "DD-MM-YYYY HH:NN");
    EXPECT_EQ(value.decodeDateTime(), components(2023, 8, 7, 14, 15, now.second, 0));
    value.setDateString("2023", "YYYY");
    EXPECT_EQ(value.decodeDateTime(), components(2023, now.month, now.day));
    // The year is read as 0, which is below 1900 and so becomes the current year.
    value.setDateString("x", "YYYY");
    EXPECT_EQ(value.decodeDate(), components(now.year, now.month, now.day)) << "no digits: 0";
  });
  // An empty text leaves the value alone, unlike the unreadable "x" above, which still replaces
  // the date.
  HLXDateTime unchanged = at(2001, 2, 3);
  unchanged.setDateString("", "YYYY");
  EXPECT_EQ(text(unchanged), "2001-02-03 00:00:00.000");
}

TEST(HLXDateTimeArithmetic, DifferencesAreSelectedTotals) {
  const HLXDateTime later = at(2024, 3, 1);
  const HLXDateTime earlier = at(2024, 1, 31);
  // A nonzero member asks for that unit; the numbers themselves do not matter.
  const HLXDateTimeComponents all = components(1, 1, 1, 1, 1, 1, 1);
  const HLXDateTimeComponents difference = later.calculateDateTimeDifference(earlier, all);
  // Each member is the whole difference in its own unit, not a remainder: 30 days are also 720
  // hours and 43200 minutes. The month compares calendar months only, so 31 January to 1 March
  // counts 2. The 2592000 seconds do not fit in 16 bits and come back as 36096.
  EXPECT_EQ(difference, components(0, 2, 30, 720, 43200, static_cast<uint16_t>(2592000), 0));
  EXPECT_EQ(later.calculateDateTimeDifference(earlier, components(0, 1, 0)), components(0, 2, 0));
  const HLXDateTimeComponents backwards = earlier.calculateDateTimeDifference(later, all);
  // Negative totals wrap in the unsigned 16-bit members, so -2 months reads as 65534. A caller has
  // to cast to a signed type to see the direction.
  EXPECT_EQ(backwards.month, static_cast<uint16_t>(-2));
  EXPECT_EQ(backwards.day, static_cast<uint16_t>(-30));
  EXPECT_EQ(backwards.hour, static_cast<uint16_t>(-720));
  // Hours, minutes and seconds are truncated toward zero.
  const HLXDateTimeComponents partial =
      at(2024, 1, 1, 1, 59, 59, 999).calculateDateTimeDifference(at(2024, 1, 1), all);
  // 1:59:59.999 holds 1 full hour, 119 full minutes and 7199 full seconds. The millisecond member
  // stays 0 although it was asked for.
  EXPECT_EQ(partial, components(0, 0, 0, 1, 119, 7199, 0));
  const HLXDateTimeComponents negativePartial =
      at(2024, 1, 1).calculateDateTimeDifference(at(2024, 1, 1, 1, 59, 59, 999), all);
  // Rounding down instead would give -2 hours and -7200 seconds.
  EXPECT_EQ(negativePartial.hour, static_cast<uint16_t>(-1));
  EXPECT_EQ(negativePartial.second, static_cast<uint16_t>(-7199));
}

TEST(HLXDateTimeArithmetic, AdjustmentsMoveForwardWithMonthEndRules) {
  struct Case {
    HLXDateTime start;
    HLXDateTimeComponents amounts;
    const char *expected;
  };
  // A day missing from the target month becomes that month's last day, and a start on the last day
  // of a month stays on the last day, so 30 April plus a month is 31 May. In the mixed case 28
  // February 22:00 plus a day, 3 hours, 60 minutes and 3600 seconds is 29 February 22:00 plus 5
  // hours, or 1 March 03:00.
  const Case cases[] = {
      {at(2024, 1, 31), components(0, 1, 0), "2024-02-29 00:00:00.000"},
      {at(2024, 4, 30), components(0, 1, 0), "2024-05-31 00:00:00.000"},
      {at(2024, 2, 29), components(1, 0, 0), "2025-02-28 00:00:00.000"},
      {at(2024, 1, 30), components(0, 1, 0), "2024-02-29 00:00:00.000"},
      {at(2023, 1, 15), components(0, 13, 0), "2024-02-15 00:00:00.000"},
      {at(2024, 12, 31, 23, 59, 59, 999), components(0, 0, 0, 0, 0, 0, 1),
       "2025-01-01 00:00:00.000"},
      {at(2024, 2, 28, 22), components(0, 0, 1, 3, 60, 3600, 0), "2024-03-01 03:00:00.000"},
      {at(2024, 1, 1), components(0, 0, 0), "2024-01-01 00:00:00.000"},
      // Beyond the year 9999 the value stays as it was.
      {at(9999, 12, 31), components(0, 0, 1), "9999-12-31 00:00:00.000"},
      {at(9999, 12, 31), components(0, 0, 0, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
      {at(9999, 11, 30), components(0, 1, 0), "9999-12-31 00:00:00.000"},
      {at(9999, 12, 1), components(0, 1, 0), "9999-12-01 00:00:00.000"},
      {at(2024, 1, 1), components(65535, 65535, 65535, 65535, 65535, 65535, 65535),
       "2024-01-01 00:00:00.000"},
  };
  for (const Case &testCase : cases) {
    HLXDateTime value = testCase.start;
    value.adjustDateTime(testCase.amounts);
    EXPECT_EQ(text(value), testCase.expected) << text(testCase.start);
  }
}

// The local clock follows TZ: the naive local seconds agree with Python's localtime.
TEST(HLXDateTimeClock, NowIsTheLocalWallClockUnderEveryTimeZone) {
  // Three of these zones differ from UTC by a part of an hour, so code that handled whole hours
  // only would fail.
  for (const char *zone : {"UTC", "Asia/Kathmandu", "America/St_Johns", "Pacific/Chatham"}) {
    tbx_test::ScratchEnvironment environment{std::string(zone)};
    const HLXDateTime now;
    // Starting far in the past shows that setToCurrent replaces the old value.
    HLXDateTime reset = at(2001, 2, 3);
    reset.setToCurrent();
    // Applying timegm to the fields of localtime treats local time as if it were UTC, which is the
    // same count that seconds() gives for a local value.
    const tbx_test::PeerResult peer =
        tbx_test::runPython("import calendar, time\nprint(calendar.timegm(time.localtime()))\n");
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    const long long pythonSeconds = std::stoll(peer.output);
    // Python starts a little after the values were taken. Five seconds allow for that, yet remain
    // far below any error in the zone offset.
    EXPECT_NEAR(static_cast<double>(now.seconds()), static_cast<double>(pythonSeconds), 5.0)
        << zone;
    EXPECT_NEAR(static_cast<double>(reset.seconds()), static_cast<double>(pythonSeconds), 5.0)
        << zone;
  }
}

} // namespace
