// Serial dispatch queues: a queue with queued work drains it on a thread of its own, which ends
// when the queue is empty, so idle queues hold no thread; dispatch_sync runs its block on the
// calling thread once the queue is its turn, as on the platform.
#include "DispatchQueueInternal.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

using dispatch_internal::RunningQueueScope;
using dispatch_internal::SyncTurn;

namespace {

// The innermost queue running this thread. A plain pointer: no thread_local destructor ends it.
thread_local RunningQueueScope *innermostScope = nullptr;

void grantTurn(SyncTurn *turn) {
  std::lock_guard lock(turn->mutex);
  turn->isGranted = true;
  turn->granted.notify_one();
}

void drain(dispatch_queue_t queue);

// The thread that runs the queue hands it on, with queue->mutex held: to the next waiting
// dispatch_sync caller, to a new draining thread when blocks wait, else to nobody.
void handOver(dispatch_queue_t queue) {
  if (queue->pending.empty()) {
    queue->running = false;
    return;
  }
  if (SyncTurn *turn = queue->pending.front().turn) {
    queue->pending.pop_front();
    grantTurn(turn);
    return;
  }
  // The draining thread keeps the queue alive until it has handed it on.
  queue->retain();
  std::thread(drain, queue).detach();
}

void drain(dispatch_queue_t queue) {
  {
    RunningQueueScope scope(queue);
    for (;;) {
      dispatch_block_t block;
      {
        std::lock_guard lock(queue->mutex);
        if (queue->pending.empty() || queue->pending.front().turn) {
          handOver(queue);
          break;
        }
        block = std::move(queue->pending.front().block);
        queue->pending.pop_front();
      }
      block();
    }
  }
  queue->release();
}

[[noreturn]] void stopOnSyncOntoRunningQueue(dispatch_queue_t queue) {
  std::fprintf(stderr,
               "dispatch_sync onto queue \"%s\", which is running the calling thread: the call "
               "would wait for itself forever\n",
               queue->label.c_str());
  std::fflush(stderr);
  std::abort();
}

} // namespace

dispatch_queue_s::~dispatch_queue_s() {
  for (auto &[key, specific] : specifics)
    if (specific.destructor)
      specific.destructor(specific.context);
}

CFTypeID dispatch_queue_s::typeID() const {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

namespace dispatch_internal {

RunningQueueScope::RunningQueueScope(dispatch_queue_t queue)
    : queue_(queue), outer_(innermostScope) {
  innermostScope = this;
}

RunningQueueScope::~RunningQueueScope() {
  innermostScope = outer_;
}

dispatch_queue_t currentQueue() {
  if (innermostScope)
    return innermostScope->queue();
  dispatch_queue_t main = dispatch_get_main_queue();
  return isRunningCallingThread(main) ? main : nullptr;
}

bool isRunningCallingThread(dispatch_queue_t queue) {
  for (const RunningQueueScope *scope = innermostScope; scope; scope = scope->outer())
    if (scope->queue() == queue)
      return true;
  return queue->isMain && CFRuntimeIsMainThread();
}

} // namespace dispatch_internal

dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t) {
  return new dispatch_queue_s(label, false);
}

const char *dispatch_queue_get_label(dispatch_queue_t queue) {
  return queue ? queue->label.c_str() : "";
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block)
    return;
  if (queue->isMain) {
    dispatch_internal::submitToMainQueue(std::move(block));
    return;
  }
  std::lock_guard lock(queue->mutex);
  queue->pending.push_back({std::move(block), nullptr});
  if (!queue->running) {
    queue->running = true;
    handOver(queue);
  }
}

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block)
    return;
  if (dispatch_internal::isRunningCallingThread(queue))
    stopOnSyncOntoRunningQueue(queue);
  if (queue->isMain) {
    dispatch_internal::runOnMainQueueAndWait(std::move(block));
    return;
  }
  SyncTurn turn;
  bool mustWait = false;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->running) {
      queue->pending.push_back({nullptr, &turn});
      mustWait = true;
    } else {
      queue->running = true;
    }
  }
  if (mustWait) {
    std::unique_lock lock(turn.mutex);
    turn.granted.wait(lock, [&turn] { return turn.isGranted; });
  }
  // The queue passes on also when the block throws.
  struct TurnEnd {
    dispatch_queue_t queue;
    ~TurnEnd() {
      std::lock_guard lock(queue->mutex);
      handOver(queue);
    }
  } turnEnd{queue};
  RunningQueueScope scope(queue);
  block();
}

void dispatch_queue_set_specific(dispatch_queue_t queue, const void *key, void *context,
                                 dispatch_function_t destructor) {
  if (!queue || !key)
    return;
  dispatch_internal::Specific replaced{nullptr, nullptr};
  {
    std::lock_guard lock(queue->mutex);
    auto found = queue->specifics.find(key);
    if (found != queue->specifics.end()) {
      replaced = found->second;
      queue->specifics.erase(found);
    }
    if (context)
      queue->specifics[key] = {context, destructor};
  }
  if (replaced.destructor)
    replaced.destructor(replaced.context);
}

void *dispatch_queue_get_specific(dispatch_queue_t queue, const void *key) {
  if (!queue || !key)
    return nullptr;
  std::lock_guard lock(queue->mutex);
  auto found = queue->specifics.find(key);
  return found == queue->specifics.end() ? nullptr : found->second.context;
}

void *dispatch_get_specific(const void *key) {
  return dispatch_queue_get_specific(dispatch_internal::currentQueue(), key);
}
