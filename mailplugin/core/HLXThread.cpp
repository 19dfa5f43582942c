// The command-and-state worker thread and the owner's waits for it.
#include "mailplugin/core/HLXThread.h"

#include <chrono>
#include <string>

#include <CoreFoundation/CoreFoundation.h>

#include "mailplugin/core/Debug.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a started thread may take to report ready before the start gives up on it.
constexpr auto kStartLimit = std::chrono::seconds(10);

const char *stateName(HLXThreadState state) {
  switch (state) {
  case threadStateFailed:
    return "Failed";
  case threadStateIdle:
    return "Idle";
  case threadStateBusy:
    return "Busy";
  case threadStateTimedOut:
    return "Timed Out";
  }
  // Reached only by a value outside the enumeration; the switch has no default case.
  return "Unknown";
}

const char *commandName(HLXThreadCommand command) {
  switch (command) {
  case threadCommandNone:
    return "None";
  case threadCommandRun:
    return "Run";
  case threadCommandShutdown:
    return "Shutdown";
  }
  return "Unknown";
}

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

} // namespace

void runCurrentRunLoopOnce() {
  // Zero seconds means one pass without waiting, and true makes it return after one handled
  // source. The owner's waits call this between slices so that its run loop is still served.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
}

HLXThread::HLXThread() = default;
// Destruction neither stops nor joins the thread, so a started worker has to be ended with
// shutdownThread first.
HLXThread::~HLXThread() = default;

pthread_t HLXThread::thread() const {
  return thread_;
}

HLXThreadCommand HLXThread::command() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return command_;
}

HLXThreadState HLXThread::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// An override has to report a state other than busy once it is ready. This empty body never does,
// so startThread would wait until its limit: markEnded leaves the state alone.
void HLXThread::threadMain() {}

void HLXThread::changeState(HLXThreadState state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
  }
  // Signalled and logged after the mutex is released, so a woken waiter can take it at once and no
  // debug output runs under it.
  stateChanged_.notify_all();
  logLine(__LINE__, std::string("Thread state: ") + stateName(state));
}

void HLXThread::changeCommand(HLXThreadCommand command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    command_ = command;
  }
  commandChanged_.notify_all();
  logLine(__LINE__, std::string("Thread command: ") + commandName(command));
}

void *HLXThread::hlxThreadStartCallback(void *threadObject) {
  if (threadObject != nullptr) {
    auto *worker = static_cast<HLXThread *>(threadObject);
    worker->threadMain();
    worker->markEnded();
  }
  return nullptr;
}

void HLXThread::markEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  // The end shares the condition variable of the state; shutdownThread waits on it for ended_, not
  // for a state.
  stateChanged_.notify_all();
}

bool HLXThread::hasEnded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

HLXThreadState HLXThread::startThread() {
  changeCommand(threadCommandNone);
  // Busy is set before the thread exists. Set later, it could overwrite the worker's first report,
  // and the wait below would miss it.
  changeState(threadStateBusy);
  pthread_t created;
  if (pthread_create(&created, nullptr, &HLXThread::hlxThreadStartCallback, this) != 0)
    return threadStateFailed;
  thread_ = created;
  threadCreated_ = true;

  const SteadyClock::time_point giveUp = SteadyClock::now() + kStartLimit;
  for (;;) {
    // Waits in slices of 250 ms to serve the run loop in between. A failure that the worker itself
    // reports also ends the wait and is returned.
    const HLXThreadState result = waitForThreadStateChange(250);
    if (result != threadStateTimedOut)
      return result;
    if (SteadyClock::now() > giveUp)
      return threadStateTimedOut;
    runCurrentRunLoopOnce();
  }
}

void HLXThread::runThread() {
  // Busy comes before the command. The other way round, a quick worker could finish and report
  // idle first, and busy would then stay set; a waiter could also take the previous idle for the
  // new result.
  changeState(threadStateBusy);
  changeCommand(threadCommandRun);
}

bool HLXThread::shutdownThread(int32_t waitMilliseconds) {
  changeCommand(threadCommandShutdown);
  if (!threadCreated_)
    return true;
  const auto slice = std::chrono::milliseconds(150);
  for (int32_t waited = 0;; waited += static_cast<int32_t>(slice.count())) {
    bool ended;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ended = stateChanged_.wait_until(lock, SteadyClock::now() + slice, [this] { return ended_; });
    }
    if (ended)
      break;
    // The limit is checked only after a slice, so even a limit of 0 waits up to 150 ms. After
    // false the thread is still unjoined and the call can be repeated.
    if (waited >= waitMilliseconds)
      return false;
    runCurrentRunLoopOnce();
  }
  // ended_ is set by the thread shortly before it returns; the join waits until it has really left
  // this object. The flag keeps a repeated call from joining twice, which is undefined.
  if (!joined_) {
    pthread_join(thread_, nullptr);
    joined_ = true;
  }
  return true;
}

void HLXThread::setThreadStateAndWake(HLXThreadState state) {
  changeState(state);
}

void HLXThread::clearThreadCommand() {
  changeCommand(threadCommandNone);
}

int32_t HLXThread::waitForThreadCommandChange() {
  std::unique_lock<std::mutex> lock(mutex_);
  // There is no time limit, and the command stays set after the return. Without clearThreadCommand
  // the next call would return the same command at once.
  commandChanged_.wait(lock, [this] { return command_ != threadCommandNone; });
  return command_;
}

HLXThreadState HLXThread::waitForThreadStateChange(int32_t milliseconds) {
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stateChanged_.wait_until(lock, deadline, [this] { return state_ != threadStateBusy; }))
    return threadStateTimedOut;
  return state_;
}
