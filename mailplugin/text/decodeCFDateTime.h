// Taking a Core Foundation date apart into HLXDateTime components in the user's calendar.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "mailplugin/text/HLXDateTime.h"

// Year to second of the date in the current calendar and time zone, with the milliseconds
// rounded (a date that rounds up to 1000 ms gives the next second with 0 ms). All fields are 0
// for a null date.
HLXDateTimeComponents decodeCFDateTime(CFDateRef date);
