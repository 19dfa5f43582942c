// GenericProtocol: registering a wait and waiting for it by running the calling thread's run loop
// in the private mode, one second at a time, until the idle time-out.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>

#include <cerrno>

bool GenericProtocol::getWaitCount(int32_t *count) {
  ScopedLock lock(*this, ProtocolLock::wait);
  if (!lock.held())
    return false;
  setWaitCount(waitCount() + 1);
  if (count)
    *count = waitCount();
  setTimedOut(false);
  return true;
}

void GenericProtocol::enterWaitLoop(int32_t count) {
  CFStringRef mode =
      CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
  bool waitLockObtained = false;
  while (true) {
    bool over = false;
    {
      ScopedLock lock(*this, ProtocolLock::wait, false);
      if (lock.held()) {
        waitLockObtained = true;
        over = waitCount() < count;
      }
    }
    if (over)
      break;
    if (gpTimeoutCountdown() <= 0) {
      setTimedOut(true);
      if (gpErrorString().empty()) {
        // The wait itself is what failed: its number is ETIMEDOUT, not whatever errno holds.
        CFIndex code = CFErrnoToMacErrno(ETIMEDOUT);
        mutableGPErrorString() = waitLockObtained
                                     ? "Timed out waiting for operation to complete. BSD Error:" +
                                           std::string(CFMacErrnoDescription(code)) + " (" +
                                           std::to_string(code) + ")"
                                     : "Timed out waiting to get Wait Lock.";
      }
      break;
    }
    updateStatus();
    setRunLoopRunning(true);
    CFRunLoopRunResult result = CFRunLoopRunInMode(mode, 1.0, false);
    setRunLoopRunning(false);
    if (result == kCFRunLoopRunTimedOut) {
      setGPTimeoutCountdown(gpTimeoutCountdown() - 1);
    } else if (result == kCFRunLoopRunStopped) {
      break;
    } else if (result == kCFRunLoopRunFinished) {
      if (gpErrorString().empty())
        mutableGPErrorString() = "The CFSocket RunLoopSource is not running!";
      break;
    }
  }
  CFRelease(mode);
}

void GenericProtocol::exitWaitLoop() {
  {
    ScopedLock lock(*this, ProtocolLock::wait);
    if (!lock.held())
      return;
    setWaitCount(waitCount() - 1);
  }
  if (runLoopRunning())
    CFRunLoopStop(CFRunLoopGetCurrent());
}

void GenericProtocol::releaseWaitCount(int32_t count) {
  ScopedLock lock(*this, ProtocolLock::wait);
  if (lock.held() && waitCount() >= count)
    setWaitCount(count - 1);
}
