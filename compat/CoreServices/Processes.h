// Part of the Core Services stand-in: the current process and the location of its bundle, and a
// process list of this process and, while it runs, the in-process Finder.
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

struct ProcessInfoRec {
  UInt32 processInfoLength;
  StringPtr processName;
  ProcessSerialNumber processNumber;
  UInt32 processType;
  OSType processSignature;
  UInt32 processMode;
  FSRef *processAppRef;
};

// The Finder's process while the in-process Finder runs (type 'FNDR', signature 'MACS').
inline constexpr ProcessSerialNumber kTBXFinderProcess{0, 100};

// The process after the given one ({0, kNoProcess} starts the list); procNotFound after the last.
OSErr GetNextProcess(ProcessSerialNumber *process);
OSErr GetProcessInformation(const ProcessSerialNumber *process, ProcessInfoRec *info);
// Bringing a process to the front is recorded, for tests, as nothing here has windows to order.
OSErr SetFrontProcess(const ProcessSerialNumber *process);
std::vector<ProcessSerialNumber> TBXCopyFrontProcessRequests();
void TBXClearFrontProcessRequests();
