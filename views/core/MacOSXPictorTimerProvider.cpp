// Timers of the view-system object as dispatch timer sources.
#include "views/core/MacOSXPictorTimerProvider.h"

#include "views/queues/PTGCDPerformQueue.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSObject.h>

#include <cstdint>

unsigned long long MacOSXPictorTimerProvider::m_nextTimerID = 1;

IPictorTimerProvider *IPictorTimerProvider::DefaultProvider() {
  static MacOSXPictorTimerProvider provider;
  return &provider;
}

MacOSXPictorTimerProvider::~MacOSXPictorTimerProvider() {
  for (auto &[timerID, source] : m_timers) {
    dispatch_source_cancel(source);
    dispatch_release(source);
  }
}

namespace {

dispatch_queue_t TimerQueue() {
  NSRef<PTPerformQueue *> renderQueue = PTPerformQueue::renderQueue();
  if (auto *gcdQueue = dynamic_cast<PTGCDPerformQueue *>(renderQueue.get()))
    return gcdQueue->gcdQueue();
  return dispatch_get_main_queue();
}

} // namespace

unsigned long long MacOSXPictorTimerProvider::InstallTimer(float seconds, Callback callback,
                                                           void *data) {
  unsigned long long timerID = m_nextTimerID++;
  dispatch_source_t source = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, TimerQueue());
  if (NSObject::isMainThread()) {
    // Each firing is handed to the main run loop in the mode it runs in when the source fires,
    // so that the callback comes from the loop in every mode, modal ones included. A callback
    // already handed on is dropped once the timer is gone.
    dispatch_source_set_event_handler(source, [source, callback, timerID, data] {
      CFRunLoopRef loop = CFRunLoopGetCurrent();
      NSRef<CFStringRef> mode = NSRef<CFStringRef>::adopt(CFRunLoopCopyCurrentMode(loop));
      dispatch_retain(source);
      CFRunLoopPerformBlock(loop, mode ? mode.get() : kCFRunLoopDefaultMode,
                            [source, callback, timerID, data] {
                              if (!dispatch_source_testcancel(source))
                                callback(timerID, data);
                              dispatch_release(source);
                            });
    });
  } else {
    dispatch_source_set_event_handler(source,
                                      [callback, timerID, data] { callback(timerID, data); });
  }
  // The product is taken in single precision, as the interval is given.
  auto nanoseconds = static_cast<std::uint64_t>(seconds * 1e9f);
  dispatch_source_set_timer(source,
                            dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(nanoseconds)),
                            nanoseconds, kLeewayNanoseconds);
  dispatch_resume(source);
  m_timers[timerID] = source;
  return timerID;
}

void MacOSXPictorTimerProvider::DeInstallTimer(unsigned long long timerID) {
  auto found = m_timers.find(timerID);
  if (found == m_timers.end())
    return;
  dispatch_source_cancel(found->second);
  dispatch_release(found->second);
  m_timers.erase(found);
}

dispatch_source_t MacOSXPictorTimerProvider::GetTimerSource(unsigned long long timerID) const {
  auto found = m_timers.find(timerID);
  return found == m_timers.end() ? nullptr : found->second;
}

std::vector<unsigned long long> MacOSXPictorTimerProvider::GetInstalledTimerIDs() const {
  std::vector<unsigned long long> ids;
  for (auto &[timerID, source] : m_timers)
    ids.push_back(timerID);
  return ids;
}
