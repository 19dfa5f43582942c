// Host dates, times and timestamps: a day number and a time of day in microseconds.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
// Offers dates and times in two layers: plain functions that take a handle and an ErrorRecord, and
// an inline class whose methods pass themselves as the handle to those functions. Except for
// deletion and !=, each method makes its call through detail::checked, which supplies the record.
// An object begins with Tb_DateTime_Constructor1, is filled by assignment or the setters, and ends
// with a delete expression, which leads to Tb_DateTime_Delete.
class DateTime;
// Used only by pointer and reference here, so a declaration is enough; code that creates or reads
// such numbers needs the full class.
class FixPt;
} // namespace tbx

// Day numbers count from 1 January of year 1 (day 1) in the proleptic Gregorian calendar;
// 1 January 1904 is day 695,056. A new DateTime is day 0 at 00:00:00.
TBX_API tbx::DateTime *Tb_DateTime_Constructor1(tbx::ErrorRecord *error);
// Counterpart of Tb_DateTime_Constructor1; C++ callers reach it through delete.
TBX_API void Tb_DateTime_Delete(tbx::DateTime *dateTime, tbx::ErrorRecord *error);
// Copies into an object that already exists, which is why the class can offer assignment but no
// copy constructor.
TBX_API void Tb_DateTime_operatorAS(tbx::DateTime *dateTime, const tbx::DateTime *source,
                                    tbx::ErrorRecord *error);
TBX_API bool Tb_DateTime_operatorEQ(const tbx::DateTime *dateTime, const tbx::DateTime *other,
                                    tbx::ErrorRecord *error);
// Take the date part, or the time part, of another value.
TBX_API void Tb_DateTime_SetDate(tbx::DateTime *dateTime, const tbx::DateTime *source,
                                 tbx::ErrorRecord *error);
TBX_API void Tb_DateTime_SetTime(tbx::DateTime *dateTime, const tbx::DateTime *source,
                                 tbx::ErrorRecord *error);
// Out-of-range components carry over (month 13 is January of the next year, day 0 the last day
// of the month before).
TBX_API void Tb_DateTime_SetNormalizedDate1(tbx::DateTime *dateTime, int16_t month, int16_t day,
                                            int16_t year, tbx::ErrorRecord *error);
// Sets the time of day; seconds and minutes carry into the hour, which may exceed 23.
TBX_API void Tb_DateTime_SetNormalizedTime1(tbx::DateTime *dateTime, int64_t hour, int16_t minute,
                                            int16_t second, int32_t microsecond,
                                            tbx::ErrorRecord *error);
// Uses the day numbers described above: 1 is 1 January of year 1, and 695,056 is 1 January 1904.
TBX_API void Tb_DateTime_SetDaysSinceEpoch(tbx::DateTime *dateTime, int64_t days,
                                           tbx::ErrorRecord *error);
// The result is narrower than the setter's 64-bit argument, yet ample for years that fit int16_t:
// year 32767 ends on day 11,967,900.
TBX_API int32_t Tb_DateTime_GetDaysSinceEpoch(const tbx::DateTime *dateTime,
                                              tbx::ErrorRecord *error);
TBX_API void Tb_DateTime_SetSecsSinceMidnight(tbx::DateTime *dateTime, const tbx::FixPt *seconds,
                                              tbx::ErrorRecord *error);
// Writes into a number the caller provides, so there is no new object to free.
TBX_API void Tb_DateTime_GetSecsSinceMidnight(const tbx::DateTime *dateTime, tbx::FixPt *result,
                                              tbx::ErrorRecord *error);
// Seconds since 1 January of year 1, 00:00:00 (day 1).
TBX_API void Tb_DateTime_SetSecondsSinceEpoch(tbx::DateTime *dateTime, const tbx::FixPt *seconds,
                                              tbx::ErrorRecord *error);
// Counterpart of Tb_DateTime_SetSecondsSinceEpoch. On that scale day 1 at 00:00:00 is 0 and day 2
// at 00:00:00 is 86,400.
TBX_API void Tb_DateTime_GetSeconds(const tbx::DateTime *dateTime, tbx::FixPt *result,
                                    tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetYear(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetMonth(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetDay(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetDayOfWeek(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetHour(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetMinute(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
TBX_API int16_t Tb_DateTime_GetSec(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);
// Wider than the other parts because microseconds run to 999,999 and int16_t ends at 32,767.
TBX_API int32_t Tb_DateTime_GetUSec(const tbx::DateTime *dateTime, tbx::ErrorRecord *error);

namespace tbx {

// Has no data members: a pointer to it is really the handle of an object laid out elsewhere.
// Adding a field or a virtual method would make callers read memory that does not have that
// layout.
class DateTime {
public:
  // Rules out local variables and plain new, which would yield an object that no entry point has
  // made.
  DateTime() = delete;
  // A copy would have the same trouble; to duplicate a value, create one with
  // Tb_DateTime_Constructor1 and assign to it.
  DateTime(const DateTime &) = delete;
  DateTime &operator=(const DateTime &source) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_operatorAS(this, &source, &e); });
    return *this;
  }
  // Makes an ordinary delete expression hand the memory back to the side that allocated it,
  // instead of to the caller's own heap.
  static void operator delete(void *dateTime) {
    // Bypasses detail::checked on purpose: operator delete is noexcept by default, so an exception
    // leaving it would end the program.
    ErrorRecord ignored; // deleting never raises
    Tb_DateTime_Delete(static_cast<DateTime *>(dateTime), &ignored);
  }

  bool operator==(const DateTime &other) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_DateTime_operatorEQ(this, &other, &e); });
  }
  // Built on ==, so the two operators cannot disagree.
  bool operator!=(const DateTime &other) const { return !(*this == other); }
  void SetDate(const DateTime &source) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_SetDate(this, &source, &e); });
  }
  void SetTime(const DateTime &source) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_SetTime(this, &source, &e); });
  }
  // The order is month, day, year. Month 13, day 1 of 2023 is 1 January 2024, and month 3, day 0
  // of 2024 is 29 February 2024.
  void SetNormalizedDate(int16_t month, int16_t day, int16_t year) {
    detail::checked(
        [&](ErrorRecord &e) { Tb_DateTime_SetNormalizedDate1(this, month, day, year, &e); });
  }
  // Carrying stops at the hour and does not move the date: 23, 59, 60 becomes 24:00:00. That is
  // why the hour has a wide type.
  void SetNormalizedTime(int64_t hour, int16_t minute, int16_t second, int32_t microsecond = 0) {
    detail::checked([&](ErrorRecord &e) {
      Tb_DateTime_SetNormalizedTime1(this, hour, minute, second, microsecond, &e);
    });
  }
  void SetDaysSinceEpoch(int64_t days) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_SetDaysSinceEpoch(this, days, &e); });
  }
  int32_t GetDaysSinceEpoch() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetDaysSinceEpoch(this, &e); });
  }
  void SetSecsSinceMidnight(const FixPt &seconds) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_SetSecsSinceMidnight(this, &seconds, &e); });
  }
  // Const although it delivers a value: only the caller's result changes.
  void GetSecsSinceMidnight(FixPt &result) const {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_GetSecsSinceMidnight(this, &result, &e); });
  }
  void SetSecondsSinceEpoch(const FixPt &seconds) {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_SetSecondsSinceEpoch(this, &seconds, &e); });
  }
  void GetSeconds(FixPt &result) const {
    detail::checked([&](ErrorRecord &e) { Tb_DateTime_GetSeconds(this, &result, &e); });
  }
  int16_t GetYear() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetYear(this, &e); });
  }
  int16_t GetMonth() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetMonth(this, &e); });
  }
  int16_t GetDay() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetDay(this, &e); });
  }
  int16_t GetDayOfWeek() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetDayOfWeek(this, &e); });
  }
  int16_t GetHour() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetHour(this, &e); });
  }
  int16_t GetMinute() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetMinute(this, &e); });
  }
  int16_t GetSec() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetSec(this, &e); });
  }
  int32_t GetUSec() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DateTime_GetUSec(this, &e); });
  }
};

} // namespace tbx
