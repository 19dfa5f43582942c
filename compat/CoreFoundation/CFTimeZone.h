// Stands in for Core Foundation's CFTimeZone, backed by the system's zone database and TZ.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>

CFTypeID CFTimeZoneGetTypeID();
// The zone TZ names (or /etc/localtime without TZ), read at the first call and kept until
// CFTimeZoneResetSystem.
CFTimeZoneRef CFTimeZoneCopySystem();
// The default zone, which is always the system zone here.
CFTimeZoneRef CFTimeZoneCopyDefault();
// Forgets the system zone so that the next call reads TZ again.
void CFTimeZoneResetSystem();
// Null when the zone database has no zone of that name.
CFTimeZoneRef CFTimeZoneCreateWithName(CFAllocatorRef allocator, CFStringRef name,
                                       Boolean tryAbbreviations);
CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(CFAllocatorRef allocator,
                                                      CFTimeInterval seconds);
CFStringRef CFTimeZoneGetName(CFTimeZoneRef timeZone);
CFTimeInterval CFTimeZoneGetSecondsFromGMT(CFTimeZoneRef timeZone, CFAbsoluteTime at);
