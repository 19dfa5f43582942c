// The current process and its bundle's folder.
#include "Processes.h"

#include <CoreFoundation/CoreFoundation.h>

#include <climits>
#include <cstdlib>

OSErr GetCurrentProcess(ProcessSerialNumber *process) {
  if (!process)
    return paramErr;
  *process = {0, kCurrentProcess};
  return noErr;
}

OSStatus GetProcessBundleLocation(const ProcessSerialNumber *process, FSRef *location) {
  if (!process || !location)
    return paramErr;
  if (process->highLongOfPSN != 0 || process->lowLongOfPSN != kCurrentProcess)
    return procNotFound;
  if (const char *setting = std::getenv("TBX_HOST_BUNDLE"); setting && *setting)
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(setting), location, nullptr);
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (!bundle)
    return fnfErr;
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  if (!url)
    return fnfErr;
  UInt8 path[PATH_MAX];
  const Boolean converted = CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
  CFRelease(url);
  if (!converted)
    return fnfErr;
  return FSPathMakeRef(path, location, nullptr);
}
