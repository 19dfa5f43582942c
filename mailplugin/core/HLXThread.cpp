// The command-and-state worker thread and the owner's waits for it.
#include "mailplugin/core/HLXThread.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

#include <CoreFoundation/CoreFoundation.h>

namespace {

struct timespec deadlineAfter(int32_t milliseconds) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec;
  deadline.tv_nsec = now.tv_usec * 1000L + static_cast<long>(milliseconds) * 1000000L;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  return deadline;
}

} // namespace

void runCurrentRunLoopOnce() {
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
}

HLXThread::HLXThread() {
  pthread_cond_init(&commandCondition_, nullptr);
  pthread_cond_init(&stateCondition_, nullptr);
  pthread_mutex_init(&commandMutex_, nullptr);
  pthread_mutex_init(&stateMutex_, nullptr);
}

HLXThread::~HLXThread() {
  pthread_cond_destroy(&commandCondition_);
  pthread_cond_destroy(&stateCondition_);
  pthread_mutex_destroy(&commandMutex_);
  pthread_mutex_destroy(&stateMutex_);
}

void HLXThread::setThread(pthread_t thread) {
  thread_ = thread;
}
pthread_t HLXThread::thread() const {
  return thread_;
}
void HLXThread::setCommand(HLXThreadCommand command) {
  command_ = command;
}
HLXThreadCommand HLXThread::command() const {
  return command_;
}
void HLXThread::setState(HLXThreadState state) {
  state_ = state;
}
HLXThreadState HLXThread::state() const {
  return state_;
}

void HLXThread::clear() {
  setCommand(threadCommandNone);
  setState(threadStateIdle);
}

void HLXThread::threadMain() {}

void *HLXThread::hlxThreadStartCallback(void *threadObject) {
  if (threadObject != nullptr) {
    auto *worker = static_cast<HLXThread *>(threadObject);
    worker->threadMain();
    worker->markEnded();
  }
  return nullptr;
}

void HLXThread::markEnded() {
  pthread_mutex_lock(&stateMutex_);
  ended_ = true;
  pthread_cond_broadcast(&stateCondition_);
  pthread_mutex_unlock(&stateMutex_);
}

bool HLXThread::hasEnded() {
  pthread_mutex_lock(&stateMutex_);
  const bool ended = ended_;
  pthread_mutex_unlock(&stateMutex_);
  return ended;
}

HLXThreadState HLXThread::startThread() {
  pthread_mutex_lock(&stateMutex_);
  clear();
  setState(threadStateBusy);
  pthread_mutex_unlock(&stateMutex_);

  pthread_t created;
  if (pthread_create(&created, nullptr, &HLXThread::hlxThreadStartCallback, this) != 0)
    return threadStateFailed;
  setThread(created);
  threadCreated_ = true;

  const time_t started = time(nullptr);
  for (;;) {
    const HLXThreadState result = waitForThreadStateChange(250);
    if (result != threadStateTimedOut)
      return result;
    if (time(nullptr) > started + 10)
      return threadStateTimedOut;
    runCurrentRunLoopOnce();
  }
}

void HLXThread::runThread() {
  pthread_mutex_lock(&stateMutex_);
  setState(threadStateBusy);
  pthread_mutex_unlock(&stateMutex_);
  setThreadCommandAndWake(threadCommandRun, true);
}

bool HLXThread::shutdownThread(int32_t waitMilliseconds) {
  setThreadCommandAndWake(threadCommandShutdown, true);
  if (!threadCreated_)
    return true;
  const int32_t slice = 150;
  for (int32_t waited = 0;; waited += slice) {
    pthread_mutex_lock(&stateMutex_);
    if (!ended_) {
      struct timespec deadline = deadlineAfter(slice);
      pthread_cond_timedwait(&stateCondition_, &stateMutex_, &deadline);
    }
    const bool ended = ended_;
    pthread_mutex_unlock(&stateMutex_);
    if (ended)
      break;
    if (waited >= waitMilliseconds)
      return false;
    runCurrentRunLoopOnce();
  }
  if (!joined_) {
    pthread_join(thread(), nullptr);
    joined_ = true;
  }
  return true;
}

void HLXThread::setThreadCommandAndWake(HLXThreadCommand command, bool takeLock) {
  if (takeLock)
    pthread_mutex_lock(&commandMutex_);
  setCommand(command);
  pthread_cond_signal(&commandCondition_);
  if (takeLock)
    pthread_mutex_unlock(&commandMutex_);
}

void HLXThread::setThreadStateAndWake(HLXThreadState state, bool takeLock) {
  if (takeLock)
    pthread_mutex_lock(&stateMutex_);
  setState(state);
  pthread_cond_signal(&stateCondition_);
  if (takeLock)
    pthread_mutex_unlock(&stateMutex_);
}

void HLXThread::clearThreadCommand() {
  pthread_mutex_lock(&commandMutex_);
  setCommand(threadCommandNone);
  pthread_mutex_unlock(&commandMutex_);
}

int32_t HLXThread::waitForThreadCommandChange() {
  pthread_mutex_lock(&commandMutex_);
  while (command() == threadCommandNone) {
    if (pthread_cond_wait(&commandCondition_, &commandMutex_) != 0) {
      pthread_mutex_unlock(&commandMutex_);
      return -1;
    }
  }
  const HLXThreadCommand current = command();
  pthread_mutex_unlock(&commandMutex_);
  return current;
}

HLXThreadState HLXThread::waitForThreadStateChange(int32_t milliseconds) {
  const struct timespec deadline = deadlineAfter(milliseconds);
  pthread_mutex_lock(&stateMutex_);
  while (state() == threadStateBusy) {
    const int result = pthread_cond_timedwait(&stateCondition_, &stateMutex_, &deadline);
    if (result == ETIMEDOUT) {
      if (state() != threadStateBusy)
        break;
      pthread_mutex_unlock(&stateMutex_);
      return threadStateTimedOut;
    }
    if (result != 0) {
      pthread_mutex_unlock(&stateMutex_);
      return threadStateFailed;
    }
  }
  const HLXThreadState current = state();
  pthread_mutex_unlock(&stateMutex_);
  return current;
}
