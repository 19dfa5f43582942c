// Stands in for Core Foundation's CFRunLoop: one loop a thread, modes, sources and timers,
// waiting in poll on an eventfd and the file descriptors of its sources.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFString.h>

#include <functional>

typedef CFStringRef CFRunLoopMode;

extern const CFRunLoopMode kCFRunLoopDefaultMode;
// The common modes: here the default mode, the only mode marked common.
extern const CFRunLoopMode kCFRunLoopCommonModes;

typedef SInt32 CFRunLoopRunResult;
enum : CFRunLoopRunResult {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4,
};

CFTypeID CFRunLoopGetTypeID();
CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();
// Runs the calling thread's loop in a mode until it is stopped, the time passes, the mode has no
// sources or timers (kCFRunLoopRunFinished), or, when asked, one source has been handled. Runs
// nest: a run in another mode from inside a callout sees only that mode's sources.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);
// Makes the innermost running run of that loop return kCFRunLoopRunStopped; a stop sent while
// the loop is not running has no effect, as on the platform.
void CFRunLoopStop(CFRunLoopRef loop);
void CFRunLoopWakeUp(CFRunLoopRef loop);
// The mode of the innermost running run, or null when the loop is not running.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef loop);
// Queues a function to run once in the loop's next pass in the mode, in one of an array of
// modes, or in the common modes; the loop is woken.
void CFRunLoopPerformBlock(CFRunLoopRef loop, CFTypeRef mode, std::function<void()> block);

// Version 0 sources are signalled by hand; version 1 sources wait on a file descriptor.
struct CFRunLoopSourceContext {
  CFIndex version;
  void *info;
  const void *(*retain)(const void *info);
  void (*release)(const void *info);
  CFStringRef (*copyDescription)(const void *info);
  Boolean (*equal)(const void *info1, const void *info2);
  CFHashCode (*hash)(const void *info);
  void (*schedule)(void *info, CFRunLoopRef loop, CFRunLoopMode mode);
  void (*cancel)(void *info, CFRunLoopRef loop, CFRunLoopMode mode);
  void (*perform)(void *info);
};

// A source whose readiness is a file descriptor (the form sockets and CFFileDescriptor take):
// the loop polls the descriptor for the events getEvents asks for and calls perform with the
// events that happened.
struct CFRunLoopSourceContext1 {
  CFIndex version; // 1
  void *info;
  const void *(*retain)(const void *info);
  void (*release)(const void *info);
  CFStringRef (*copyDescription)(const void *info);
  Boolean (*equal)(const void *info1, const void *info2);
  CFHashCode (*hash)(const void *info);
  int (*getFileDescriptor)(void *info);
  // poll events to wait for (POLLIN, POLLOUT); 0 means the source waits for nothing now. A
  // source that starts waiting for new events signals itself (CFRunLoopSourceSignal) so that a
  // sleeping loop polls again.
  short (*getEvents)(void *info);
  void (*perform)(void *info, short returnedEvents);
};

CFTypeID CFRunLoopSourceGetTypeID();
// context points to a CFRunLoopSourceContext (version 0) or a CFRunLoopSourceContext1
// (version 1). Lower order values are served first.
CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order,
                                         CFRunLoopSourceContext *context);
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);

struct CFRunLoopTimerContext {
  CFIndex version;
  void *info;
  const void *(*retain)(const void *info);
  void (*release)(const void *info);
  CFStringRef (*copyDescription)(const void *info);
};
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void *info);

CFTypeID CFRunLoopTimerGetTypeID();
// Fires first at fireDate, then every interval seconds (once when interval is 0).
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                       CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext *context);
CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                                  CFTimeInterval interval, CFOptionFlags flags,
                                                  CFIndex order,
                                                  std::function<void(CFRunLoopTimerRef)> block);
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
Boolean CFRunLoopContainsTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
