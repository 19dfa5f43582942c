// GenericProtocol: registering a wait and waiting for it by running the calling thread's run loop
// in the private mode, one second at a time, until the answer is overdue.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

// Blocks a caller until a reply arrives, while the thread's run loop goes on handling socket
// events. getWaitCount raises a shared count and hands it out as the wait's number, enterWaitLoop
// runs until the count drops below that number, and exitWaitLoop lowers it and stops the run loop.
// The number must be taken first, or the loop would find the count already below it. The deadline
// uses the steady clock, so changes to the system time do not move it.
void GenericProtocol::setGPTimeoutCountdown(int32_t seconds) {
  replyDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// Rounds up, so 0.3 seconds left still reads as 1; zero or less means that the deadline has
// passed.
int32_t GenericProtocol::gpTimeoutCountdown() const {
  return static_cast<int32_t>(std::ceil(secondsLeftForReply()));
}

double GenericProtocol::secondsLeftForReply() const {
  return std::chrono::duration<double>(replyDeadline_ - std::chrono::steady_clock::now()).count();
}

void GenericProtocol::expectReply() {
  setGPTimeoutCountdown(gpTimeout());
  replyLines_ = 0;
  replyBytes_ = 0;
}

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

// Waits can nest: with numbers 1 and 2 open, a count of 1 ends the inner wait and 0 the outer one.
void GenericProtocol::enterWaitLoop(int32_t count) {
  CFStringRef mode =
      CFStringCreateWithCString(nullptr, kGenericProtocolRunLoopMode, kCFStringEncodingUTF8);
  bool waitLockObtained = false;
  while (true) {
    bool over = false;
    {
      // The lock is held only for the comparison and let go before the run loop runs, so a handler
      // can take it in exitWaitLoop. A failed attempt is repeated on the next pass.
      ScopedLock lock(*this, ProtocolLock::wait, false);
      if (lock.held()) {
        waitLockObtained = true;
        over = waitCount() < count;
      }
    }
    if (over)
      break;
    // Read afresh on each pass, so expectReply can extend a wait that is already running.
    double secondsLeft = secondsLeftForReply();
    if (secondsLeft <= 0) {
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
    CFRunLoopRunResult result = CFRunLoopRunInMode(mode, std::min(1.0, secondsLeft), false);
    setRunLoopRunning(false);
    if (result == kCFRunLoopRunStopped) {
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

// Withdraws a wait by its number. If the count has already dropped below it, nothing changes, so a
// finished wait is not counted down twice.
void GenericProtocol::releaseWaitCount(int32_t count) {
  ScopedLock lock(*this, ProtocolLock::wait);
  if (lock.held() && waitCount() >= count)
    setWaitCount(count - 1);
}
