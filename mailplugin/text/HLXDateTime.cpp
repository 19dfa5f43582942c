// HLXDateTime: building, taking apart, writing, parsing and moving local wall-clock moments.
#include "mailplugin/text/HLXDateTime.h"

#include <cstdio>
#include <cstring>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "mailplugin/text/StringHelpers.h"

namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

// Holds one local wall-clock moment and converts it to and from calendar components, text and a
// seconds count. The setters end in the virtual setDateTime and the readers start from the virtual
// dateTime, so a subclass that overrides the pair redirects them all. Parsed text passes through
// readPattern or the positional readers into components, then through encodeDateTime, where
// validComponents swaps bad fields for the current time's before momentOf builds the Boost value.
// That repair has to come before momentOf, because Boost's date type throws on an impossible year,
// month or day.
const int64_t microsecondsPerMillisecond = 1000;

ptime epoch() {
  return ptime(date(1970, 1, 1));
}

// Splits a moment into fields. Anything finer than a millisecond is cut off, so a moment taken
// apart and encoded again can come back up to 999 microseconds earlier.
HLXDateTimeComponents componentsOf(const ptime &moment) {
  HLXDateTimeComponents components;
  const date day = moment.date();
  const time_duration time = moment.time_of_day();
  components.year = static_cast<uint16_t>(day.year());
  components.month = static_cast<uint16_t>(day.month());
  components.day = static_cast<uint16_t>(day.day());
  components.hour = static_cast<uint16_t>(time.hours());
  components.minute = static_cast<uint16_t>(time.minutes());
  components.second = static_cast<uint16_t>(time.seconds());
  // Scaling by ticks_per_second keeps the result independent of Boost's tick size: at a million
  // ticks per second, 123456 ticks become 123, truncated and not rounded.
  components.millisecond =
      static_cast<uint16_t>(time.fractional_seconds() * 1000 / time_duration::ticks_per_second());
  return components;
}

HLXDateTimeComponents currentComponents() {
  return componentsOf(boost::posix_time::microsec_clock::local_time());
}

// Needs a year and month that Boost accepts, so validComponents calls it after both have been
// repaired.
int monthLength(int year, int month) {
  return boost::gregorian::gregorian_calendar::end_of_month_day(static_cast<unsigned short>(year),
                                                                static_cast<unsigned short>(month));
}

// Replaces every out-of-range component by now's. A replacement day beyond the month's length
// (now's 31st in a 30-day month) becomes the month's last day.
HLXDateTimeComponents validComponents(HLXDateTimeComponents components,
                                      const HLXDateTimeComponents &now) {
  // The lower bound also admits 1900-01-01, the date setTimeString gives to values that carry a
  // time alone.
  if (components.year < 1900 || components.year > 9999)
    components.year = now.year;
  if (components.month < 1 || components.month > 12)
    components.month = now.month;
  // The length depends on the repaired year and month, so this has to follow both checks: February
  // gives 29 for 2024 and 28 for 2023.
  const int length = monthLength(components.year, components.month);
  // An invalid day takes today's number and is not clamped directly: February 30 of 2023 becomes
  // the 17th when today is the 17th, and the 28th when today is the 31st.
  if (components.day == 0 || components.day > length) {
    components.day = now.day;
    if (components.day > length)
      components.day = static_cast<uint16_t>(length);
  }
  if (components.hour > 23)
    components.hour = now.hour;
  if (components.minute > 59)
    components.minute = now.minute;
  if (components.second > 59)
    components.second = now.second;
  if (components.millisecond > 999)
    components.millisecond = now.millisecond;
  return components;
}

ptime momentOf(const HLXDateTimeComponents &components) {
  return ptime(
      date(components.year, components.month, components.day),
      time_duration(components.hour, components.minute, components.second) +
          boost::posix_time::microseconds(components.millisecond * microsecondsPerMillisecond));
}

// A field read by stringToInteger and kept to 16 bits.
uint16_t fieldValue(const std::string &text, size_t start, size_t length) {
  // substr throws when start lies past the end of the text, so the positional readers check the
  // text's size first. Narrowing keeps the low 16 bits; range checks come later, in
  // validComponents.
  return static_cast<uint16_t>(stringToInteger(text.substr(start, length), 10));
}

// Tells readPattern which tokens to look for, and whether MM may stand for minutes.
enum class ParsedParts { date, time, dateAndTime };

// Reads the field a pattern token marks; false when the token is absent or lies beyond the text.
bool patternField(const std::string &text, const std::string &pattern, const char *token,
                  int64_t &value) {
  // The token's offset in the pattern is used directly as the field's offset in the text, so both
  // must line up character by character. The first occurrence counts.
  const size_t position = pattern.find(token);
  if (position == std::string::npos || position >= text.size())
    return false;
  // substr stops at the end of the text, so a last field shorter than its token is still read:
  // "2024-03-7" against "YYYY-MM-DD" hands over "7" as the day.
  const std::string field = text.substr(position, std::strlen(token));
  if (field.empty())
    return false;
  value = stringToInteger(field, 10);
  return true;
}

// Overwrites the components whose tokens are found and leaves the others as the caller filled
// them, which is with the current time.
void readPattern(const std::string &text, const std::string &rawPattern, ParsedParts parts,
                 HLXDateTimeComponents &components) {
  // Upper-casing makes tokens case-insensitive, so "mm" and "MM" cannot tell minutes from months;
  // NN exists for that.
  const std::string pattern = stringUpperCase(rawPattern);
  int64_t value = 0;
  const bool hasDate = parts != ParsedParts::time;
  const bool hasTime = parts != ParsedParts::date;
  if (hasDate) {
    // YYYY is tested first because a search for YY would also match inside it and read just the
    // century digits.
    if (pattern.find("YYYY") != std::string::npos) {
      if (patternField(text, pattern, "YYYY", value))
        components.year = static_cast<uint16_t>(value);
    } else if (patternField(text, pattern, "YY", value)) {
      // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
      if (value >= 50 && value <= 99)
        value += 1900;
      else if (value >= 0 && value <= 49)
        value += 2000;
      components.year = static_cast<uint16_t>(value);
    }
    if (patternField(text, pattern, "MM", value))
      components.month = static_cast<uint16_t>(value);
    if (patternField(text, pattern, "DD", value))
      components.day = static_cast<uint16_t>(value);
  }
  if (hasTime) {
    if (patternField(text, pattern, "HH", value))
      components.hour = static_cast<uint16_t>(value);
    // NN takes precedence for minutes. MM serves as minutes when no date is being read, as in
    // "HH:MM:SS"; in a combined pattern it is already the month.
    if (pattern.find("NN") != std::string::npos) {
      if (patternField(text, pattern, "NN", value))
        components.minute = static_cast<uint16_t>(value);
    } else if (!hasDate && patternField(text, pattern, "MM", value)) {
      components.minute = static_cast<uint16_t>(value);
    }
    if (patternField(text, pattern, "SS", value))
      components.second = static_cast<uint16_t>(value);
    if (patternField(text, pattern, "CCC", value))
      components.millisecond = static_cast<uint16_t>(value);
  }
}

// month/day/year from position 0; false when the text does not reach the year's third character.
bool readPositionalDate(const std::string &text, HLXDateTimeComponents &components, size_t &end) {
  // A slash as the second character marks a one-digit month; otherwise two digits are assumed. For
  // "3/7/2024" the day starts at 2, the year at 4 and end becomes 8; for "12/31/2024" these are 3,
  // 6 and 10.
  const size_t monthLength = (text.size() > 1 && text[1] == '/') ? 1 : 2;
  const size_t dayStart = monthLength + 1;
  const size_t dayLength = (text.size() > dayStart + 1 && text[dayStart + 1] == '/') ? 1 : 2;
  const size_t yearStart = dayStart + dayLength + 1;
  // This rejects two-digit years: "3/7/24" has 6 characters where at least 7 are needed. Nothing
  // has been written to components by then.
  if (text.size() < yearStart + 3)
    return false;
  components.month = fieldValue(text, 0, monthLength);
  components.day = fieldValue(text, dayStart, dayLength);
  components.year = fieldValue(text, yearStart, 4);
  // One past a four-character year, which is where the separator before a time is expected.
  end = yearStart + 4;
  return true;
}

// hour:minute:second.millisecond from start; false when the text does not reach the position of
// the milliseconds.
bool readPositionalTime(const std::string &text, size_t start, HLXDateTimeComponents &components) {
  // Same width test as for dates, with a colon. "9:05:07.250" from 0 gives minutes at 2, seconds
  // at 5 and milliseconds at 8. Minutes and seconds must have two digits, as their offsets are
  // fixed.
  const size_t hourLength = (text.size() > start + 1 && text[start + 1] == ':') ? 1 : 2;
  const size_t minuteStart = start + hourLength + 1;
  const size_t secondStart = minuteStart + 3;
  const size_t millisecondStart = secondStart + 3;
  if (text.size() < millisecondStart)
    return false;
  components.hour = fieldValue(text, start, hourLength);
  components.minute = fieldValue(text, minuteStart, 2);
  components.second = fieldValue(text, secondStart, 2);
  // A text that ends exactly at the milliseconds position, just after the separator, gives 0.
  components.millisecond =
      millisecondStart < text.size() ? fieldValue(text, millisecondStart, 3) : 0;
  return true;
}

} // namespace

HLXDateTime::HLXDateTime() : _moment(boost::posix_time::microsec_clock::local_time()) {}

HLXDateTime::~HLXDateTime() = default;

// The one place that writes _moment after construction.
void HLXDateTime::setDateTime(const boost::posix_time::ptime &moment) {
  _moment = moment;
}

boost::posix_time::ptime HLXDateTime::dateTime() const {
  return _moment;
}

void HLXDateTime::setDateTime(const HLXDateTime &other) {
  setDateTime(other.dateTime());
}

void HLXDateTime::setToCurrent() {
  setDateTime(boost::posix_time::microsec_clock::local_time());
}

// The time fields stay at their default of 0.
HLXDateTimeComponents HLXDateTime::decodeDate() const {
  const HLXDateTimeComponents all = componentsOf(dateTime());
  HLXDateTimeComponents components;
  components.year = all.year;
  components.month = all.month;
  components.day = all.day;
  return components;
}

HLXDateTimeComponents HLXDateTime::decodeTime() const {
  HLXDateTimeComponents components = componentsOf(dateTime());
  components.year = 0;
  components.month = 0;
  components.day = 0;
  return components;
}

HLXDateTimeComponents HLXDateTime::decodeDateTime() const {
  return componentsOf(dateTime());
}

// The result is midnight of the given day: the cleared time fields are in range, so validation
// keeps them.
void HLXDateTime::encodeDate(const HLXDateTimeComponents &components) {
  HLXDateTimeComponents valid = components;
  valid.hour = valid.minute = valid.second = valid.millisecond = 0;
  setDateTime(momentOf(validComponents(valid, currentComponents())));
}

void HLXDateTime::encodeTime(const HLXDateTimeComponents &components) {
  // One clock reading supplies both the date and any replacement fields, so the two cannot fall on
  // different sides of midnight.
  const HLXDateTimeComponents now = currentComponents();
  HLXDateTimeComponents valid = components;
  valid.year = now.year;
  valid.month = now.month;
  valid.day = now.day;
  setDateTime(momentOf(validComponents(valid, now)));
}

void HLXDateTime::encodeDateTime(const HLXDateTimeComponents &components) {
  setDateTime(momentOf(validComponents(components, currentComponents())));
}

// For February a positive leap flag forces 29 and zero forces 28, whatever the stored year. With
// month and leap both -1 and a moment in February 2024, the result is 29.
int8_t HLXDateTime::daysInMonth(int8_t month, int8_t leap) const {
  if (month < 0)
    month = static_cast<int8_t>(dateTime().date().month());
  switch (month) {
  case 1:
  case 3:
  case 5:
  case 7:
  case 8:
  case 10:
  case 12:
    return 31;
  case 4:
  case 6:
  case 9:
  case 11:
    return 30;
  case 2:
    if (leap > 0)
      return 29;
    if (leap == 0)
      return 28;
    return isLeapYear() ? 29 : 28;
  default:
    return 0;
  }
}

bool HLXDateTime::isLeapYear() const {
  const int year = dateTime().date().year();
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Fractions of a second are dropped, and moments before 1970 wrap around: one second before the
// epoch gives 4294967295.
uint32_t HLXDateTime::seconds() const {
  return static_cast<uint32_t>((dateTime() - epoch()).total_seconds());
}

void HLXDateTime::setSeconds(uint32_t seconds) {
  setDateTime(epoch() + boost::posix_time::seconds(static_cast<long>(seconds)));
}

std::string HLXDateTime::dateString(HLXDateTimeStringFormat format) const {
  const HLXDateTimeComponents c = decodeDate();
  // Large enough for any field values, since a 16-bit number prints at most five digits.
  char buffer[32];
  switch (format) {
  case dateTimeStringFormatMDY:
    std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04u", c.month, c.day, c.year);
    return buffer;
  case dateTimeStringFormatYMD:
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", c.year, c.month, c.day);
    return buffer;
  }
  return std::string();
}

std::string HLXDateTime::timeString(bool withMilliseconds) const {
  const HLXDateTimeComponents c = decodeTime();
  char buffer[32];
  if (withMilliseconds)
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u", c.hour, c.minute, c.second,
                  c.millisecond);
  else
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", c.hour, c.minute, c.second);
  return buffer;
}

std::string HLXDateTime::dateTimeString(bool withMilliseconds,
                                        HLXDateTimeStringFormat format) const {
  const std::string datePart = dateString(format);
  // An empty date part means an unknown format; the time is then left out too.
  if (datePart.empty())
    return datePart;
  return datePart + " " + timeString(withMilliseconds);
}

void HLXDateTime::setDateString(const std::string &text, const std::string &pattern) {
  if (text.empty())
    return;
  // Starting from the current time gives fields absent from the pattern a valid value: "MM/DD"
  // yields a day in the current year.
  HLXDateTimeComponents components = currentComponents();
  components.millisecond = 0;
  if (pattern.empty()) {
    size_t end = 0;
    if (!readPositionalDate(text, components, end))
      return;
  } else {
    readPattern(text, pattern, ParsedParts::date, components);
  }
  // A date-only value is set to midnight.
  components.hour = components.minute = components.second = components.millisecond = 0;
  encodeDateTime(components);
}

void HLXDateTime::setTimeString(const std::string &text, const std::string &pattern) {
  if (text.empty())
    return;
  HLXDateTimeComponents components = currentComponents();
  components.millisecond = 0;
  if (pattern.empty()) {
    if (!readPositionalTime(text, 0, components))
      return;
  } else {
    readPattern(text, pattern, ParsedParts::time, components);
  }
  // Parsed times sit on this fixed date, so they compare by time of day alone. encodeTime differs:
  // it uses today's date.
  components.year = 1900;
  components.month = 1;
  components.day = 1;
  encodeDateTime(components);
}

void HLXDateTime::setDateTimeString(const std::string &text, const std::string &pattern) {
  if (text.empty())
    return;
  HLXDateTimeComponents components = currentComponents();
  components.millisecond = 0;
  if (pattern.empty()) {
    size_t dateEnd = 0;
    // The time begins one character after the date, whatever that separator is. If either part
    // fails, the return comes before encodeDateTime and the stored moment is kept.
    if (!readPositionalDate(text, components, dateEnd) ||
        !readPositionalTime(text, dateEnd + 1, components))
      return;
  } else {
    readPattern(text, pattern, ParsedParts::dateAndTime, components);
  }
  encodeDateTime(components);
}

uint8_t HLXDateTime::dayOfWeek() const {
  return static_cast<uint8_t>(dateTime().date().day_of_week().as_number());
}

HLXDateTimeComponents
HLXDateTime::calculateDateTimeDifference(const HLXDateTime &other,
                                         const HLXDateTimeComponents &selection) const {
  // The date fields compare calendar numbers, with every month counted as 30 days, while the time
  // fields use real elapsed time. March 1 minus February 28 therefore gives 30 + 1 - 28 = 3 days.
  const HLXDateTimeComponents mine = decodeDateTime();
  const HLXDateTimeComponents theirs = other.decodeDateTime();
  const int64_t years = static_cast<int64_t>(mine.year) - theirs.year;
  const int64_t months = years * 12 + mine.month - theirs.month;
  const int64_t days = months * 30 + mine.day - theirs.day;
  const time_duration difference = dateTime() - other.dateTime();
  const int64_t totalSeconds = difference.total_seconds();
  HLXDateTimeComponents result;
  if (selection.year != 0)
    result.year = static_cast<uint16_t>(years);
  if (selection.month != 0)
    result.month = static_cast<uint16_t>(months);
  if (selection.day != 0)
    result.day = static_cast<uint16_t>(days);
  // Each selected field holds the whole difference in its unit, not a remainder: 25 hours apart
  // gives 25 hours and 1500 minutes. Results keep their low 16 bits, so -1 is stored as 65535.
  if (selection.hour != 0)
    result.hour = static_cast<uint16_t>(totalSeconds / 3600);
  if (selection.minute != 0)
    result.minute = static_cast<uint16_t>(totalSeconds / 60);
  if (selection.second != 0)
    result.second = static_cast<uint16_t>(totalSeconds);
  return result;
}

void HLXDateTime::adjustDateTime(const HLXDateTimeComponents &amounts) {
  // Amounts that would carry the value beyond the year 9999 leave it as it was.
  const ptime start = dateTime();
  const date startDate = start.date();
  // Months are counted from year 0 with January as 0, so dividing by 12 gives the year: November
  // 2024 plus 3 months is 24298 + 3 = 24301, in 2025. Checking this first keeps Boost from
  // throwing on a year past 9999.
  const int64_t targetMonth = static_cast<int64_t>(startDate.year()) * 12 + startDate.month() - 1 +
                              static_cast<int64_t>(amounts.year) * 12 + amounts.month;
  if (targetMonth / 12 > 9999)
    return;
  // Boost keeps month ends: January 31 plus one month is the last day of February, and February
  // 28, 2023 plus one month is March 31.
  const date movedDate = startDate + boost::gregorian::months(static_cast<int>(amounts.year) * 12) +
                         boost::gregorian::months(amounts.month);
  // Days and smaller units are exact durations, added after the calendar move. The order matters:
  // January 30, 2023 plus one month and one day is March 1, but adding the day first would give
  // February 28.
  const time_duration forward =
      boost::posix_time::hours(static_cast<int64_t>(amounts.day) * 24 + amounts.hour) +
      boost::posix_time::minutes(amounts.minute) + boost::posix_time::seconds(amounts.second) +
      boost::posix_time::microseconds(static_cast<int64_t>(amounts.millisecond) *
                                      microsecondsPerMillisecond);
  const ptime moved(movedDate, start.time_of_day());
  const ptime lastMoment(date(9999, 12, 31),
                         boost::posix_time::hours(24) - boost::posix_time::microseconds(1));
  // Comparing against the span that is left avoids forming a sum beyond Boost's range.
  if (forward > lastMoment - moved)
    return;
  setDateTime(moved + forward);
}
