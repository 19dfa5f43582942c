// The system time zone's current offset from GMT, as HLXDateTime reports it.
#include <CoreFoundation/CoreFoundation.h>

#include "mailplugin/text/HLXDateTime.h"

int32_t HLXDateTime::gmtOffset() const {
  CFTimeZoneRef timeZone = CFTimeZoneCopySystem();
  if (timeZone == nullptr)
    return 0;
  const CFTimeInterval offset = CFTimeZoneGetSecondsFromGMT(timeZone, CFAbsoluteTimeGetCurrent());
  CFRelease(timeZone);
  return static_cast<int32_t>(offset);
}
