// A worker thread driven by a command that its owner sets and a state that the worker reports.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

enum HLXThreadCommand : int32_t {
  threadCommandNone = 0,
  threadCommandRun = 1,
  threadCommandShutdown = 2,
};

enum HLXThreadState : int32_t {
  threadStateFailed = -1,
  threadStateIdle = 0,
  threadStateBusy = 1,
  threadStateTimedOut = 2,
};

// Command and state are guarded by one mutex and change only through the private functions that
// signal the waiters; every wait ends by the steady clock, which a change of the system time
// neither stretches nor cuts.
class HLXThread {
public:
  HLXThread();
  HLXThread(const HLXThread &) = delete;
  HLXThread &operator=(const HLXThread &) = delete;
  virtual ~HLXThread();

  pthread_t thread() const;
  HLXThreadCommand command() const;
  HLXThreadState state() const;
  virtual void threadMain();

  // Starts the thread and waits until it reports ready: 0 ready, 2 not within the start limit
  // (the thread keeps starting), -1 when the thread cannot be created.
  HLXThreadState startThread();
  // Hands the worker a run command.
  void runThread();
  // Asks the worker to leave its command loop; waits for it to end at most the given time,
  // letting the calling thread's run loop work in between. True when the thread has ended.
  bool shutdownThread(int32_t waitMilliseconds);
  bool hasEnded() const;
  // The state once it is no longer busy, 2 at the time limit.
  HLXThreadState waitForThreadStateChange(int32_t milliseconds);

  // Entry of the thread: runs threadMain, then reports the end.
  static void *hlxThreadStartCallback(void *threadObject);

protected:
  // For the worker's own loop: reports its state, waits for and answers the next command, and
  // marks the command done.
  void setThreadStateAndWake(HLXThreadState state);
  int32_t waitForThreadCommandChange();
  void clearThreadCommand();

private:
  void changeState(HLXThreadState state);
  void changeCommand(HLXThreadCommand command);
  void markEnded();

  mutable std::mutex mutex_;
  std::condition_variable commandChanged_;
  std::condition_variable stateChanged_;
  HLXThreadCommand command_ = threadCommandNone;
  HLXThreadState state_ = threadStateIdle;
  bool ended_ = false;
  // Set and read only by the owner's thread.
  pthread_t thread_{};
  bool threadCreated_ = false;
  bool joined_ = false;
};

// Lets the calling thread's run loop handle one event without waiting.
void runCurrentRunLoopOnce();
