// The current process and its bundle's folder, and the process list with the Finder in it.
#include "Processes.h"
#include "AppleEventsInternal.h"

#include <CoreFoundation/CoreFoundation.h>

#include <climits>
#include <cstdlib>
#include <mutex>

// Answers process queries from a list worked out afresh at each call: this process as {0, 2} and,
// while tbxevents::finderIsRunning(), the Finder as {0, 100}. The Finder can therefore drop out
// between two calls, and its number is then refused with procNotFound. The one state kept here is
// the record of front requests, which frontMutex guards.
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
  // An empty setting counts as unset. A setting that FSPathMakeRef rejects returns that error,
  // without falling back to the main bundle.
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
  // The Copy call gave us this reference, so it is released before the result is tested; the
  // bundle from the Get call is not ours to release.
  CFRelease(url);
  if (!converted)
    return fnfErr;
  return FSPathMakeRef(path, location, nullptr);
}

namespace {

std::mutex frontMutex;
std::vector<ProcessSerialNumber> frontRequests;

bool isProcess(const ProcessSerialNumber &process, const ProcessSerialNumber &other) {
  return process.highLongOfPSN == other.highLongOfPSN && process.lowLongOfPSN == other.lowLongOfPSN;
}

bool isKnownProcess(const ProcessSerialNumber &process) {
  return isProcess(process, {0, kCurrentProcess}) ||
         (isProcess(process, kTBXFinderProcess) && tbxevents::finderIsRunning());
}

} // namespace

// With the Finder running, a walk goes {0, 0}, {0, 2}, {0, 100}, then back to {0, 0} with
// procNotFound. An unknown number ends the walk the same way.
OSErr GetNextProcess(ProcessSerialNumber *process) {
  if (!process)
    return paramErr;
  if (isProcess(*process, {0, kNoProcess})) {
    *process = {0, kCurrentProcess};
    return noErr;
  }
  if (isProcess(*process, {0, kCurrentProcess}) && tbxevents::finderIsRunning()) {
    *process = kTBXFinderProcess;
    return noErr;
  }
  *process = {0, kNoProcess};
  return procNotFound;
}

OSErr GetProcessInformation(const ProcessSerialNumber *process, ProcessInfoRec *info) {
  if (!process || !info)
    return paramErr;
  if (!isKnownProcess(*process))
    return procNotFound;
  const bool finder = isProcess(*process, kTBXFinderProcess);
  info->processNumber = *process;
  info->processType = finder ? TBXFourCharCode("FNDR") : TBXFourCharCode("APPL");
  info->processSignature = finder ? TBXFourCharCode("MACS") : TBXFourCharCode("????");
  info->processMode = 0;
  // The caller sets processName beforehand, to null or to a buffer; a zero length byte makes an
  // empty Pascal string.
  if (info->processName)
    info->processName[0] = 0;
  return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber *process) {
  if (!process)
    return paramErr;
  if (!isKnownProcess(*process))
    return procNotFound;
  std::lock_guard lock(frontMutex);
  // Repeated requests are kept, in call order.
  frontRequests.push_back(*process);
  return noErr;
}

std::vector<ProcessSerialNumber> TBXCopyFrontProcessRequests() {
  std::lock_guard lock(frontMutex);
  // The copy is made before the lock is released.
  return frontRequests;
}

void TBXClearFrontProcessRequests() {
  std::lock_guard lock(frontMutex);
  frontRequests.clear();
}
