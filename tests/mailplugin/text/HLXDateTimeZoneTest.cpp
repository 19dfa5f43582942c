// Tests of what HLXDateTime takes from the system time zone: the GMT offset and the calendar
// decoding of Core Foundation dates, under several TZ values.
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/decodeCFDateTime.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Runs zone-dependent decoding under several time zones and compares the results with what Python
// computes for the same zone. A scope object sets TZ and clears the zone cached by Core
// Foundation, so both the code under test and the peer process have to run while it is alive. Test
// moments are counted from 1970 and moved to Core Foundation's own epoch before decoding. The
// zones include some whose offset is not a whole number of hours.
const char *const timeZones[] = {"UTC",
                                 "Europe/Berlin",
                                 "America/New_York",
                                 "Asia/Kathmandu",
                                 "Australia/Lord_Howe",
                                 "America/St_Johns"};

// Points TZ at a zone for the lifetime of the object, and makes Core Foundation read it again.
class TimeZoneScope {
public:
  // TZ is already set when the body runs, since members are initialised first. Without the reset
  // Core Foundation could keep using the zone of an earlier scope.
  explicit TimeZoneScope(const char *zone) : environment_{std::string(zone)} {
    CFTimeZoneResetSystem();
  }
  // This only clears the cached zone. It is determined again at the next lookup, after
  // environment_ has been destroyed.
  ~TimeZoneScope() { CFTimeZoneResetSystem(); }

private:
  tbx_test::ScratchEnvironment environment_;
};

TEST(HLXDateTimeZone, GMTOffsetAgreesWithPythonLocaltime) {
  for (const char *zone : timeZones) {
    TimeZoneScope scope(zone);
    const tbx_test::PeerResult peer =
        tbx_test::runPython("import time\nprint(time.localtime().tm_gmtoff)\n");
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    // Both sides count seconds east of UTC, so Kathmandu's 5:45 is 20700.
    EXPECT_EQ(HLXDateTime().gmtOffset(), std::stoi(peer.output)) << zone;
  }
}

// Python's datetime.fromtimestamp gives the local components of the same moments.
TEST(HLXDateTimeZone, DecodesDatesInTheCurrentCalendarAndZone) {
  const double moments[] = {0.0,         1709622489.0104, 1711846799.5,  1730595600.25,
                            951782400.0, -86400.75,       4102444800.999};
  for (const char *zone : timeZones) {
    TimeZoneScope scope(zone);
    std::ostringstream script;
    // Seventeen significant digits are enough for Python to read back exactly the same double.
    script.precision(17);
    // The division t // 1 rounds down, so -86400.75 falls in second -86401 with a fraction of
    // 0.25. Calling int(t) alone would give -86400.
    script << "import datetime\nfor t in [";
    for (double moment : moments)
      script << moment << ',';
    script << "]:\n"
              "    d = datetime.datetime.fromtimestamp(int(t // 1))\n"
              "    print(d.year, d.month, d.day, d.hour, d.minute, d.second)\n";
    const tbx_test::PeerResult peer = tbx_test::runPython(script.str());
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    std::istringstream lines(peer.output);
    for (double moment : moments) {
      int year, month, day, hour, minute, second;
      ASSERT_TRUE(lines >> year >> month >> day >> hour >> minute >> second);
      // Core Foundation counts from the start of 2001, so the seconds between 1970 and 2001 are
      // taken off.
      CFDateRef date = CFDateCreate(kCFAllocatorDefault, moment - kCFAbsoluteTimeIntervalSince1970);
      const HLXDateTimeComponents decoded = decodeCFDateTime(date);
      // CFDateCreate hands over ownership, so the date is released once it is decoded.
      CFRelease(date);
      const double fraction = moment - std::floor(moment);
      const HLXDateTimeComponents expected{static_cast<uint16_t>(year),
                                           static_cast<uint16_t>(month),
                                           static_cast<uint16_t>(day),
                                           static_cast<uint16_t>(hour),
                                           static_cast<uint16_t>(minute),
                                           static_cast<uint16_t>(second),
                                           static_cast<uint16_t>(std::nearbyint(fraction * 1000))};
      // From 0.9995 upwards the milliseconds would round to 1000 and carry into the next second,
      // which Python's rounded-down fields do not show. The next test covers that.
      if (fraction < 0.9995) {
        EXPECT_EQ(decoded, expected) << zone << " " << moment;
      }
    }
  }
}

TEST(HLXDateTimeZone, RoundsMillisecondsAndCarriesIntoTheNextSecond) {
  TimeZoneScope scope("Asia/Kathmandu");
  struct Case {
    double fraction;
    uint16_t second, millisecond;
  };
  // 2024-03-05 07:08:09 local time in Kathmandu (UTC+5:45).
  const double whole = 1709601789.0 - kCFAbsoluteTimeIntervalSince1970;
  // 0.0104 s is 10.4 ms and rounds to 10, while 0.9996 s rounds to 1000 ms and becomes second 10
  // with 0 ms.
  const Case cases[] = {{0.0104, 9, 10}, {0.0106, 9, 11}, {0.9994, 9, 999}, {0.9996, 10, 0}};
  for (const Case &testCase : cases) {
    CFDateRef date = CFDateCreate(kCFAllocatorDefault, whole + testCase.fraction);
    const HLXDateTimeComponents decoded = decodeCFDateTime(date);
    CFRelease(date);
    // The parentheses keep the commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(decoded,
              (HLXDateTimeComponents{2024, 3, 5, 7, 8, testCase.second, testCase.millisecond}))
        << testCase.fraction;
  }
  EXPECT_EQ(decodeCFDateTime(nullptr), HLXDateTimeComponents());
}

} // namespace
