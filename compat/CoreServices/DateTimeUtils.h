// Part of the Core Services stand-in: conversions between Core Foundation's absolute time and the
// classic 1904-based date forms.
#pragma once

#include <CoreFoundation/CFDate.h>
#include <CoreServices/MacTypes.h>

// Seconds from 1 January 1904 00:00:00 to 1 January 2001 00:00:00.
inline constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

// Classic seconds count local wall time since 1904 in the time zone TZ names; the conversion
// fails with kUTCUnderflowErr or kUTCOverflowErr outside 1904 to 2040. A wall time that a
// daylight-saving change skips is read with the offset in force before the change.
OSStatus UCConvertCFAbsoluteTimeToSeconds(CFAbsoluteTime absolute, UInt32 *seconds);
OSStatus UCConvertSecondsToCFAbsoluteTime(UInt32 seconds, CFAbsoluteTime *absolute);
OSStatus UCConvertCFAbsoluteTimeToUTCDateTime(CFAbsoluteTime absolute, UTCDateTime *utc);
OSStatus UCConvertUTCDateTimeToCFAbsoluteTime(const UTCDateTime *utc, CFAbsoluteTime *absolute);
OSStatus UCConvertCFAbsoluteTimeToLocalDateTime(CFAbsoluteTime absolute, LocalDateTime *local);
OSStatus UCConvertLocalDateTimeToCFAbsoluteTime(const LocalDateTime *local,
                                                CFAbsoluteTime *absolute);
