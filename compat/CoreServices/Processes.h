// Part of the Core Services stand-in: the current process and the location of its bundle.
#pragma once

#include <CoreServices/Files.h>

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};
enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };

OSErr GetCurrentProcess(ProcessSerialNumber *process);
// The folder of the process's bundle: the setting TBX_HOST_BUNDLE when it names one, else the
// main bundle's folder. Other processes are not known (procNotFound).
OSStatus GetProcessBundleLocation(const ProcessSerialNumber *process, FSRef *location);

enum : OSErr { procNotFound = -600 };
