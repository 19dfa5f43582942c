// The library's timer provider: one dispatch timer source per timer, on the render queue's
// dispatch queue when it has one, else on the main queue.
#pragma once

#include "views/core/IPictorTimerProvider.h"

#include <dispatch/source.h>

#include <map>
#include <vector>

class MacOSXPictorTimerProvider : public IPictorTimerProvider {
public:
  MacOSXPictorTimerProvider() = default;
  // Cancels and releases the sources still installed.
  ~MacOSXPictorTimerProvider() override;
  MacOSXPictorTimerProvider(const MacOSXPictorTimerProvider &) = delete;
  MacOSXPictorTimerProvider &operator=(const MacOSXPictorTimerProvider &) = delete;

  // Ids run 1, 2, 3, ... for the life of the process, shared by all timers. A timer installed on
  // the main thread calls back from the main run loop, in whatever mode it is running.
  unsigned long long InstallTimer(float seconds, Callback callback, void *data) override;
  void DeInstallTimer(unsigned long long timerID) override;

  // For diagnostics: the source behind an installed timer (null when none), and the ids
  // installed now.
  dispatch_source_t GetTimerSource(unsigned long long timerID) const;
  std::vector<unsigned long long> GetInstalledTimerIDs() const;

  // How far a firing may slip, so that the system can coalesce timers with frame-rate wake-ups:
  // one sixtieth of a second.
  static constexpr unsigned long long kLeewayNanoseconds = 16666666;

private:
  std::map<unsigned long long, dispatch_source_t> m_timers;

  static unsigned long long m_nextTimerID;
};
