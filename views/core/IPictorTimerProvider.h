// Where the view-system object gets its repeating timers from: the seam between the library's
// timer bookkeeping and the platform's timer sources.
#pragma once

class IPictorTimerProvider {
public:
  using Callback = void (*)(unsigned long long timerID, void *data);

  virtual ~IPictorTimerProvider() = default;
  // Installs a timer that calls back with its id and the data every `seconds`, the first time
  // `seconds` from now, until it is de-installed; answers its id.
  virtual unsigned long long InstallTimer(float seconds, Callback callback, void *data) = 0;
  // An id that is not installed is ignored.
  virtual void DeInstallTimer(unsigned long long timerID) = 0;

  // The provider of this library, built on first use and destroyed at exit.
  static IPictorTimerProvider *DefaultProvider();
};
