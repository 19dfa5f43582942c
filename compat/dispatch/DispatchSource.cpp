// Timer sources: a resumed source is armed on the deadline thread, which submits its handler to
// its queue at each deadline and arms it again for the next one.
#include <dispatch/source.h>

#include "DispatchQueueInternal.h"

#include <mach/mach_time.h>

#include <mutex>
#include <utility>

struct dispatch_source_type_s {};
const dispatch_source_type_s _dispatch_source_type_timer{};

struct dispatch_source_s final : CFRuntimeBase {
  explicit dispatch_source_s(dispatch_queue_t targetQueue) : queue(targetQueue) {
    dispatch_retain(queue);
  }
  ~dispatch_source_s() override { dispatch_release(queue); }
  CFTypeID typeID() const override {
    static const CFTypeID identifier = CFRuntimeRegisterTypeID();
    return identifier;
  }
  std::string description() const override { return "<dispatch_source timer>"; }

  const dispatch_queue_t queue;
  std::mutex mutex;
  dispatch_block_t handler;
  dispatch_time_t start = DISPATCH_TIME_FOREVER;
  uint64_t interval = DISPATCH_TIME_FOREVER;
  uint64_t leeway = 0;
  int suspensions = 1;
  bool cancelled = false;
  bool handlerPending = false;
  // Counts the times the timer was armed: a deadline of an earlier arming is stale.
  uint64_t arming = 0;
};

namespace {

void arm(dispatch_source_t source, dispatch_time_t deadline, uint64_t arming);

// Runs one handler on the source's queue, unless the source was cancelled meanwhile.
void submitHandler(dispatch_source_t source) {
  source->retain();
  dispatch_async(source->queue, [source] {
    dispatch_block_t handler;
    {
      std::lock_guard lock(source->mutex);
      source->handlerPending = false;
      if (!source->cancelled)
        handler = source->handler;
    }
    if (handler)
      handler();
    source->release();
  });
}

// On the deadline thread, with the source retained by its arming.
void fire(dispatch_source_t source, dispatch_time_t deadline, uint64_t arming) {
  std::unique_lock lock(source->mutex);
  if (source->cancelled || source->arming != arming) {
    lock.unlock();
    source->release();
    return;
  }
  if (!source->handlerPending && source->handler) {
    source->handlerPending = true;
    submitHandler(source);
  }
  if (source->interval == DISPATCH_TIME_FOREVER) {
    lock.unlock();
    source->release();
    return;
  }
  // The next deadline after now on the timer's grid: deadlines the clock jumped over are merged
  // into this firing.
  const dispatch_time_t now = mach_absolute_time();
  dispatch_time_t next = deadline + source->interval;
  if (next <= now)
    next += (now - next) / source->interval * source->interval + source->interval;
  lock.unlock();
  arm(source, next, arming);
}

void arm(dispatch_source_t source, dispatch_time_t deadline, uint64_t arming) {
  dispatch_internal::runAt(deadline,
                           [source, deadline, arming] { fire(source, deadline, arming); });
}

// With the source's mutex held: arms a resumed timer afresh, retaining it for the arming.
void armIfRunning(dispatch_source_t source) {
  if (source->cancelled || source->suspensions > 0 || source->start == DISPATCH_TIME_FOREVER)
    return;
  const uint64_t arming = ++source->arming;
  const dispatch_time_t first =
      source->start == DISPATCH_TIME_NOW ? mach_absolute_time() : source->start;
  source->retain();
  arm(source, first, arming);
}

} // namespace

dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t, unsigned long,
                                         dispatch_queue_t queue) {
  if (type != DISPATCH_SOURCE_TYPE_TIMER || !queue)
    return nullptr;
  return new dispatch_source_s(queue);
}

void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval,
                               uint64_t leeway) {
  if (!source)
    return;
  std::lock_guard lock(source->mutex);
  source->start = start;
  source->interval = interval == 0 ? 1 : interval;
  source->leeway = leeway;
  armIfRunning(source);
}

void dispatch_source_set_event_handler(dispatch_source_t source, dispatch_block_t handler) {
  if (!source)
    return;
  std::lock_guard lock(source->mutex);
  source->handler = std::move(handler);
}

void dispatch_source_cancel(dispatch_source_t source) {
  if (!source)
    return;
  std::lock_guard lock(source->mutex);
  source->cancelled = true;
}

long dispatch_source_testcancel(dispatch_source_t source) {
  if (!source)
    return 0;
  std::lock_guard lock(source->mutex);
  return source->cancelled ? 1 : 0;
}

void dispatch_resume(dispatch_object_t object) {
  auto *source = dynamic_cast<dispatch_source_s *>(static_cast<CFRuntimeBase *>(object));
  if (!source)
    return;
  std::lock_guard lock(source->mutex);
  if (source->suspensions == 0)
    return;
  if (--source->suspensions == 0)
    armIfRunning(source);
}

void TBXDispatchSourceGetTimer(dispatch_source_t source, dispatch_time_t *start, uint64_t *interval,
                               uint64_t *leeway) {
  if (!source)
    return;
  std::lock_guard lock(source->mutex);
  *start = source->start;
  *interval = source->interval;
  *leeway = source->leeway;
}
