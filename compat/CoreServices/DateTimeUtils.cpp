// The 1904-based date conversions, computed from the time zone TZ names.
#include "DateTimeUtils.h"

#include "MacErrors.h"

#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kUnixEpochAbsoluteTime = 978307200; // 2001-01-01 UTC in Unix seconds
constexpr int64_t kUnixSecondsOf1904 = -2082844800;   // 1904-01-01 UTC in Unix seconds
constexpr double kTwoTo48 = 281474976710656.0;

// The UTC offset (east positive) in force at a Unix time.
long utcOffsetAt(time_t unixTime) {
  tm local{};
  localtime_r(&unixTime, &local);
  return local.tm_gmtoff;
}

// Local wall seconds since 1904 (any width) of an absolute time.
OSStatus localSecondsOf(CFAbsoluteTime absolute, double *since1904) {
  tzset();
  const double unixTime = std::floor(absolute) + static_cast<double>(kUnixEpochAbsoluteTime);
  if (!(unixTime > -1e15 && unixTime < 1e15))
    return unixTime < 0 ? kUTCUnderflowErr : kUTCOverflowErr;
  const auto whole = static_cast<time_t>(unixTime);
  const int64_t local = static_cast<int64_t>(whole) + utcOffsetAt(whole);
  *since1904 = static_cast<double>(local - kUnixSecondsOf1904) + (absolute - std::floor(absolute));
  return noErr;
}

// The absolute time of a local wall time given as seconds since 1904.
CFAbsoluteTime absoluteOfLocalSeconds(double since1904) {
  tzset();
  // The wall time read as if it were UTC; the zone's offset before or after a nearby change is the
  // one for which the instant shows that wall time. A repeated wall time takes the first instant.
  const double whole = std::floor(since1904);
  const int64_t wallAsUnix = static_cast<int64_t>(whole) + kUnixSecondsOf1904;
  const long offsetBefore = utcOffsetAt(static_cast<time_t>(wallAsUnix - 86400));
  const long offsetAfter = utcOffsetAt(static_cast<time_t>(wallAsUnix + 86400));
  long offset = offsetBefore;
  if (utcOffsetAt(static_cast<time_t>(wallAsUnix - offsetBefore)) != offsetBefore &&
      utcOffsetAt(static_cast<time_t>(wallAsUnix - offsetAfter)) == offsetAfter)
    offset = offsetAfter;
  return static_cast<double>(wallAsUnix - offset - kUnixEpochAbsoluteTime) + (since1904 - whole);
}

template <typename Record> OSStatus splitSeconds(double since1904, Record *record) {
  if (since1904 < 0)
    return kUTCUnderflowErr;
  if (since1904 >= kTwoTo48)
    return kUTCOverflowErr;
  const double whole = std::floor(since1904);
  const auto wholeSeconds = static_cast<uint64_t>(whole);
  record->highSeconds = static_cast<UInt16>(wholeSeconds >> 32);
  record->lowSeconds = static_cast<UInt32>(wholeSeconds);
  record->fraction = static_cast<UInt16>((since1904 - whole) * 65536.0);
  return noErr;
}

template <typename Record> double joinSeconds(const Record *record) {
  return static_cast<double>((static_cast<uint64_t>(record->highSeconds) << 32) |
                             record->lowSeconds) +
         record->fraction / 65536.0;
}

} // namespace

OSStatus UCConvertCFAbsoluteTimeToSeconds(CFAbsoluteTime absolute, UInt32 *seconds) {
  if (!seconds)
    return paramErr;
  double since1904 = 0;
  if (OSStatus status = localSecondsOf(absolute, &since1904); status != noErr)
    return status;
  if (since1904 < 0)
    return kUTCUnderflowErr;
  if (since1904 >= 4294967296.0)
    return kUTCOverflowErr;
  *seconds = static_cast<UInt32>(since1904);
  return noErr;
}

OSStatus UCConvertSecondsToCFAbsoluteTime(UInt32 seconds, CFAbsoluteTime *absolute) {
  if (!absolute)
    return paramErr;
  *absolute = absoluteOfLocalSeconds(seconds);
  return noErr;
}

OSStatus UCConvertCFAbsoluteTimeToUTCDateTime(CFAbsoluteTime absolute, UTCDateTime *utc) {
  if (!utc)
    return paramErr;
  return splitSeconds(absolute + kCFAbsoluteTimeIntervalSince1904, utc);
}

OSStatus UCConvertUTCDateTimeToCFAbsoluteTime(const UTCDateTime *utc, CFAbsoluteTime *absolute) {
  if (!utc || !absolute)
    return paramErr;
  *absolute = joinSeconds(utc) - kCFAbsoluteTimeIntervalSince1904;
  return noErr;
}

OSStatus UCConvertCFAbsoluteTimeToLocalDateTime(CFAbsoluteTime absolute, LocalDateTime *local) {
  if (!local)
    return paramErr;
  double since1904 = 0;
  if (OSStatus status = localSecondsOf(absolute, &since1904); status != noErr)
    return status;
  return splitSeconds(since1904, local);
}

OSStatus UCConvertLocalDateTimeToCFAbsoluteTime(const LocalDateTime *local,
                                                CFAbsoluteTime *absolute) {
  if (!local || !absolute)
    return paramErr;
  *absolute = absoluteOfLocalSeconds(joinSeconds(local));
  return noErr;
}
