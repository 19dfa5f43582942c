// HLXDateTime: a local wall-clock moment with microsecond resolution and no time zone.
#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

// Calendar components through which HLXDateTime values are built and taken apart; also used as
// a selection (calculateDateTimeDifference) and as amounts (adjustDateTime).
struct HLXDateTimeComponents {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;

  bool operator==(const HLXDateTimeComponents &) const = default;
};

enum HLXDateTimeStringFormat : int32_t {
  dateTimeStringFormatMDY = 0, // month/day/year
  dateTimeStringFormatYMD = 1, // year-month-day
};

class HLXDateTime {
public:
  // The current local time.
  HLXDateTime();
  HLXDateTime(const HLXDateTime &) = default;
  HLXDateTime &operator=(const HLXDateTime &) = default;

  virtual void setDateTime(const boost::posix_time::ptime &moment);
  virtual boost::posix_time::ptime dateTime() const;
  virtual ~HLXDateTime();

  void setDateTime(const HLXDateTime &other);
  void setToCurrent();

  HLXDateTimeComponents decodeDate() const;
  HLXDateTimeComponents decodeTime() const;
  HLXDateTimeComponents decodeDateTime() const;

  // Out-of-range components are replaced by the current local time's (see the .cpp).
  void encodeDate(const HLXDateTimeComponents &components);
  void encodeTime(const HLXDateTimeComponents &components);
  void encodeDateTime(const HLXDateTimeComponents &components);

  // Days of a month (a negative month: the value's own); a negative leap flag follows the value's
  // year. 0 for a month outside 1 to 12.
  int8_t daysInMonth(int8_t month, int8_t leap) const;
  bool isLeapYear() const;

  // Seconds since 1970-01-01 00:00:00 of the same local clock, modulo 2^32.
  uint32_t seconds() const;
  void setSeconds(uint32_t seconds);

  // Text forms; a format outside 0 and 1 gives an empty text.
  std::string dateString(HLXDateTimeStringFormat format) const;
  std::string timeString(bool withMilliseconds) const;
  std::string dateTimeString(bool withMilliseconds, HLXDateTimeStringFormat format) const;

  // Parsing; an empty or too short text leaves the value unchanged.
  void setDateString(const std::string &text, const std::string &pattern = std::string());
  void setTimeString(const std::string &text, const std::string &pattern = std::string());
  void setDateTimeString(const std::string &text, const std::string &pattern = std::string());

  // 0 (Sunday) to 6 (Saturday).
  uint8_t dayOfWeek() const;
  // The system time zone's offset from GMT now, in seconds (the value plays no part).
  int32_t gmtOffset() const;

  // This value minus the other, in the fields selected by a non-zero field of selection.
  HLXDateTimeComponents calculateDateTimeDifference(const HLXDateTime &other,
                                                    const HLXDateTimeComponents &selection) const;
  // Moves the value forward by the amounts.
  void adjustDateTime(const HLXDateTimeComponents &amounts);

private:
  boost::posix_time::ptime _moment;
};
