// A worker thread driven by a command that its owner sets and a state that the worker reports.
#pragma once

#include <pthread.h>

#include <cstdint>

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

class HLXThread {
public:
  HLXThread();
  HLXThread(const HLXThread &) = delete;
  HLXThread &operator=(const HLXThread &) = delete;

  virtual void setThread(pthread_t thread);
  virtual pthread_t thread() const;
  virtual void setCommand(HLXThreadCommand command);
  virtual HLXThreadCommand command() const;
  virtual void setState(HLXThreadState state);
  virtual HLXThreadState state() const;
  virtual ~HLXThread();
  // Command none, state idle.
  virtual void clear();
  virtual void threadMain();

  // Starts the thread and waits until it reports ready: 0 ready, 2 not within the start limit
  // (the thread keeps starting), -1 when the thread cannot be created.
  HLXThreadState startThread();
  // Hands the worker a run command.
  void runThread();
  // Asks the worker to leave its command loop; waits for it to end at most the given time,
  // letting the calling thread's run loop work in between. True when the thread has ended.
  bool shutdownThread(int32_t waitMilliseconds);
  bool hasEnded();

  void setThreadCommandAndWake(HLXThreadCommand command, bool takeLock);
  void setThreadStateAndWake(HLXThreadState state, bool takeLock);
  void clearThreadCommand();
  // The next command, or -1 when the wait fails.
  int32_t waitForThreadCommandChange();
  // The state once it is no longer busy, 2 at the time limit, -1 on failure.
  HLXThreadState waitForThreadStateChange(int32_t milliseconds);

  // Entry of the thread: runs threadMain, then reports the end.
  static void *hlxThreadStartCallback(void *threadObject);

private:
  void markEnded();

  pthread_t thread_{};
  bool threadCreated_ = false;
  bool joined_ = false;
  bool ended_ = false;
  HLXThreadCommand command_ = threadCommandNone;
  HLXThreadState state_ = threadStateIdle;
  pthread_cond_t commandCondition_;
  pthread_cond_t stateCondition_;
  pthread_mutex_t commandMutex_;
  pthread_mutex_t stateMutex_;
};

// Lets the calling thread's run loop handle one event without waiting.
void runCurrentRunLoopOnce();
