// Stands in for the uniform type identifiers of Launch Services that our code names.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

extern const CFStringRef kUTTypeData;
extern const CFStringRef kUTTypeFolder;
