// The dispatch queue object shared by the queue, main-queue and delayed-block calls, and the
// record of which queues are running the calling thread.
#pragma once

#include <dispatch/queue.h>

#include <CoreFoundation/CFRuntime.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace dispatch_internal {

// A dispatch_sync caller waiting for its turn of a busy queue; the thread that finishes the
// work before it hands the queue over.
struct SyncTurn {
  std::mutex mutex;
  std::condition_variable granted;
  bool isGranted = false;
};

struct Specific {
  void *context;
  dispatch_function_t destructor;
};

} // namespace dispatch_internal

struct dispatch_queue_s final : CFRuntimeBase {
  dispatch_queue_s(const char *queueLabel, bool mainQueue)
      : label(queueLabel ? queueLabel : ""), isMain(mainQueue) {}
  ~dispatch_queue_s() override;
  CFTypeID typeID() const override;
  std::string description() const override { return "<dispatch_queue " + label + ">"; }

  // One piece of work: a block, or the turn of a waiting dispatch_sync caller.
  struct Work {
    dispatch_block_t block;
    dispatch_internal::SyncTurn *turn = nullptr;
  };

  const std::string label;
  const bool isMain;
  std::mutex mutex;
  std::deque<Work> pending;
  // Set while a thread runs the queue's work: a draining thread or a dispatch_sync caller.
  bool running = false;
  std::map<const void *, dispatch_internal::Specific> specifics;
};

namespace dispatch_internal {

// Marks the queue as running the calling thread for the life of the scope. The scopes of a thread
// link to the ones outside them, on the thread's stack, so that the record owns no memory that the
// thread's end frees: a block dispatched as the thread ends (a view destroyed as the program
// exits) still finds it whole.
class RunningQueueScope {
public:
  explicit RunningQueueScope(dispatch_queue_t queue);
  ~RunningQueueScope();
  RunningQueueScope(const RunningQueueScope &) = delete;
  RunningQueueScope &operator=(const RunningQueueScope &) = delete;

  dispatch_queue_t queue() const { return queue_; }
  const RunningQueueScope *outer() const { return outer_; }

private:
  dispatch_queue_t queue_;
  RunningQueueScope *outer_;
};

// The innermost queue running the calling thread; the main thread counts as running the main
// queue when no other queue runs it.
dispatch_queue_t currentQueue();
// Whether queue runs the calling thread, anywhere in its stack.
bool isRunningCallingThread(dispatch_queue_t queue);

// Runs action on the process's deadline thread once the host clock reaches when. The action runs
// with no lock held and must not wait: it hands work on to a queue.
void runAt(dispatch_time_t when, std::function<void()> action);

// The main queue's ways of running blocks: from the main run loop, or waited for.
void submitToMainQueue(dispatch_block_t block);
void runOnMainQueueAndWait(dispatch_block_t block);

} // namespace dispatch_internal
