// CFRunLoop: one loop a thread, waiting in ppoll on an eventfd and the descriptors of its sources.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRunLoop.h>

#include "CFInternal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Runs a thread's event loop: CFRunLoopRunInMode repeats a pass over one named mode, performing
// queued blocks, due timers and signalled version-0 sources, then sleeps in ppoll until a
// descriptor is ready, a timer is due or the deadline passes. Changes to the loop's tables are
// made under loop->mutex; those a sleeping run must notice are followed by a write to the eventfd,
// in that order. Sources and timers list the loops and modes they are in, which is how signalling
// and invalidation find them. Where both locks are needed, the loop's mutex is taken before the
// lock of a source or timer. Blocks, timer call-outs and perform call-outs run with no lock held
// by the pass.
const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

struct __CFRunLoopSource final : CFRuntimeBase {
  ~__CFRunLoopSource() override {
    // The version decides which context is live, so just that one's info is given back; it
    // balances the retain made in CFRunLoopSourceCreate.
    if (version == 0 && context0.release)
      context0.release(context0.info);
    if (version == 1 && context1.release)
      context1.release(context1.info);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDRunLoopSource; }
  void *info() const { return version == 0 ? context0.info : context1.info; }

  // Sources of a mode are kept in ascending order; equal values keep the order in which they were
  // added.
  CFIndex order = 0;
  CFIndex version = 0;
  CFRunLoopSourceContext context0{};
  CFRunLoopSourceContext1 context1{};
  // Goes from true to false once. The exchange in CFRunLoopSourceInvalidate lets a single caller
  // do the removal.
  std::atomic<bool> valid{true};
  // A flag, not a count: several signals before the next pass lead to one perform.
  std::atomic<bool> signalled{false};
  // The loops and modes the source is in, for waking, cancel call-outs and invalidation.
  std::mutex placesMutex;
  // One entry for each loop and mode. The loop pointers hold no reference; a dying loop erases its
  // own entries.
  std::vector<std::pair<CFRunLoopRef, std::u16string>> places;
};

struct __CFRunLoopTimer final : CFRuntimeBase {
  ~__CFRunLoopTimer() override {
    if (context.release)
      context.release(context.info);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDRunLoopTimer; }

  CFIndex order = 0;
  // Zero or less means the timer fires once and is then invalidated.
  CFTimeInterval interval = 0;
  CFRunLoopTimerCallBack callout = nullptr;
  std::function<void(CFRunLoopTimerRef)> block;
  CFRunLoopTimerContext context{};
  // Taken after the loop's mutex when both are needed, never the other way round.
  std::mutex stateMutex;
  // Absolute time in seconds. For a repeating timer fireTimers moves it forward by whole
  // intervals, before the call-out runs.
  CFAbsoluteTime fireDate = 0;
  std::atomic<bool> valid{true};
  std::vector<std::pair<CFRunLoopRef, std::u16string>> places;
};

struct __CFRunLoop final : CFRuntimeBase {
  // The descriptor must be non-blocking, since drainWake reads until a read fails. The default
  // mode counts as common from the start.
  __CFRunLoop() : wakeDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    commonModes.insert(cfinternal::unitsOf(kCFRunLoopDefaultMode));
  }
  ~__CFRunLoop() override;
  CFTypeID typeID() const override { return kCFRuntimeTypeIDRunLoop; }

  struct Mode {
    std::vector<CFRunLoopSourceRef> sources;
    std::vector<CFRunLoopTimerRef> timers;
  };
  // One call of CFRunLoopRunInMode. Calls can nest, and a stop flag for each keeps stopping an
  // inner run from ending the outer one.
  struct Run {
    std::u16string mode;
    bool stopped = false;
  };
  struct Block {
    std::vector<std::u16string> modes; // empty: the common modes
    std::function<void()> function;
  };

  // The loop's eventfd; -1 while none could be made (the descriptor table was full), when the
  // loop looks again at every wait and, until it has one, polls instead of sleeping.
  std::atomic<int> wakeDescriptor;
  // Recursive because the schedule, cancel and getFileDescriptor call-outs run with it held and
  // may call back into the loop on the same thread.
  std::recursive_mutex mutex;
  std::map<std::u16string, Mode> modes;
  std::set<std::u16string> commonModes;
  // These references are separate from those of the modes: an item added to the common modes while
  // just the default mode is common is retained twice, once here and once in that mode.
  std::vector<CFTypeRef> commonItems; // sources and timers added to the common modes
  std::vector<Run> runs;              // the running runs, innermost last
  std::list<Block> blocks;
};

// Sources and timers outlive the loop only without it: their lists of places forget it.
__CFRunLoop::~__CFRunLoop() {
  for (auto &[name, mode] : modes) {
    for (CFRunLoopSourceRef source : mode.sources) {
      {
        // The source may live on through other references, so its entries for this loop must go
        // before the loop's memory does. The lock ends before CFRelease, which may destroy the
        // source and this mutex with it.
        std::lock_guard lock(source->placesMutex);
        auto &places = source->places;
        places.erase(std::remove_if(places.begin(), places.end(),
                                    [this](const auto &place) { return place.first == this; }),
                     places.end());
      }
      CFRelease(source);
    }
    for (CFRunLoopTimerRef timer : mode.timers) {
      {
        std::lock_guard lock(timer->stateMutex);
        auto &places = timer->places;
        places.erase(std::remove_if(places.begin(), places.end(),
                                    [this](const auto &place) { return place.first == this; }),
                     places.end());
      }
      CFRelease(timer);
    }
  }
  for (CFTypeRef item : commonItems)
    CFRelease(item);
  if (wakeDescriptor >= 0)
    close(wakeDescriptor.load());
}

namespace {

using ModeName = std::u16string;

// Guards mainLoop and loopsByThread.
std::mutex loopsMutex;
// Allocated without a matching delete, so static destruction leaves the map usable for a thread
// that ends late.
std::map<pthread_t, CFRunLoopRef> &loopsByThread = *new std::map<pthread_t, CFRunLoopRef>;
CFRunLoopRef mainLoop = nullptr;

// Releases the thread's loop when the thread ends.
struct ThreadLoop {
  CFRunLoopRef loop = nullptr;
  ~ThreadLoop() {
    if (!loop)
      return;
    {
      // The lock covers the map and the mainLoop test but not the CFRelease below: destroying a
      // loop can run the release call-outs of its sources and timers, and one that asked for the
      // main loop would deadlock on this non-recursive mutex.
      std::lock_guard lock(loopsMutex);
      loopsByThread.erase(pthread_self());
      if (loop == mainLoop)
        return; // the main loop stays for CFRunLoopGetMain
    }
    CFRelease(loop);
  }
};
thread_local ThreadLoop threadLoop;

ModeName nameOf(CFStringRef mode) {
  return cfinternal::unitsOf(mode);
}

bool isCommon(CFStringRef mode) {
  return CFEqual(mode, kCFRunLoopCommonModes);
}

// Adds one to the eventfd's counter, which stays readable until drained, so a wake-up sent while
// the loop is busy ends its next ppoll at once. A null loop or a missing descriptor is ignored.
void wake(CFRunLoopRef loop) {
  uint64_t one = 1;
  int descriptor = loop ? loop->wakeDescriptor.load() : -1;
  if (descriptor >= 0)
    (void)!write(descriptor, &one, sizeof one);
}

void drainWake(CFRunLoopRef loop) {
  uint64_t count;
  // The first read takes the whole count and resets it, so three wake-ups go in one read; the next
  // read finds zero, fails and ends the loop.
  while (read(loop->wakeDescriptor, &count, sizeof count) > 0) {
  }
}

// Makes the loop's eventfd when the loop has none yet; true when it was made now. Only the loop's
// own thread calls this, before it looks at what is pending, so a wake-up sent before the
// descriptor existed is seen as pending state and one sent after reaches the descriptor.
bool makeMissingWakeDescriptor(CFRunLoopRef loop) {
  if (loop->wakeDescriptor >= 0)
    return false;
  int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0)
    return false;
  loop->wakeDescriptor = descriptor;
  return true;
}

// How long a loop without a wake descriptor sleeps before it looks again.
constexpr double kPollingIntervalWithoutWakeDescriptor = 0.01;

// The mode's table, made on first use.
__CFRunLoop::Mode &modeOf(CFRunLoopRef loop, const ModeName &name) {
  return loop->modes[name];
}

// The caller holds loop->mutex. Adding a source the mode already has changes nothing: no second
// reference, place or schedule call.
void addSourceToMode(CFRunLoopRef loop, CFRunLoopSourceRef source, const ModeName &name) {
  auto &sources = modeOf(loop, name).sources;
  if (std::find(sources.begin(), sources.end(), source) != sources.end())
    return;
  CFRetain(source);
  // upper_bound puts the newcomer behind its equals: with orders 0, 5, 5 in the mode, a new 0 goes
  // to index 1 and a new 5 to the end.
  auto position = std::upper_bound(
      sources.begin(), sources.end(), source,
      [](CFRunLoopSourceRef a, CFRunLoopSourceRef b) { return a->order < b->order; });
  sources.insert(position, source);
  {
    std::lock_guard lock(source->placesMutex);
    source->places.emplace_back(loop, name);
  }
  // Called after the tables are updated, so a schedule call-out that signals the source already
  // finds this loop among its places.
  if (source->version == 0 && source->context0.schedule) {
    CFStringRef modeString = cfinternal::createStringFromUnits(name);
    source->context0.schedule(source->context0.info, loop, modeString);
    CFRelease(modeString);
  }
}

// Undoes addSourceToMode, with loop->mutex held by the caller; a source that is not in the mode is
// left alone. The mode's reference is dropped last because the cancel call-out still needs the
// source.
void removeSourceFromMode(CFRunLoopRef loop, CFRunLoopSourceRef source, const ModeName &name) {
  auto found = loop->modes.find(name);
  if (found == loop->modes.end())
    return;
  auto &sources = found->second.sources;
  auto position = std::find(sources.begin(), sources.end(), source);
  if (position == sources.end())
    return;
  sources.erase(position);
  {
    std::lock_guard lock(source->placesMutex);
    auto &places = source->places;
    places.erase(std::remove(places.begin(), places.end(), std::make_pair(loop, name)),
                 places.end());
  }
  if (source->version == 0 && source->context0.cancel) {
    CFStringRef modeString = cfinternal::createStringFromUnits(name);
    source->context0.cancel(source->context0.info, loop, modeString);
    CFRelease(modeString);
  }
  CFRelease(source);
}

// Timers stay in the order of adding; fireTimers sorts the due ones by date when it needs them.
void addTimerToMode(CFRunLoopRef loop, CFRunLoopTimerRef timer, const ModeName &name) {
  auto &timers = modeOf(loop, name).timers;
  if (std::find(timers.begin(), timers.end(), timer) != timers.end())
    return;
  CFRetain(timer);
  timers.push_back(timer);
  std::lock_guard lock(timer->stateMutex);
  timer->places.emplace_back(loop, name);
}

void removeTimerFromMode(CFRunLoopRef loop, CFRunLoopTimerRef timer, const ModeName &name) {
  auto found = loop->modes.find(name);
  if (found == loop->modes.end())
    return;
  auto &timers = found->second.timers;
  auto position = std::find(timers.begin(), timers.end(), timer);
  if (position == timers.end())
    return;
  timers.erase(position);
  {
    std::lock_guard lock(timer->stateMutex);
    auto &places = timer->places;
    places.erase(std::remove(places.begin(), places.end(), std::make_pair(loop, name)),
                 places.end());
  }
  CFRelease(timer);
}

// Sources and timers are scheduled alike: an item added to the common modes is remembered once,
// holding a reference, and placed in every mode marked common; the caller holds loop->mutex.
template <typename Item, typename AddToMode>
void addToLoop(CFRunLoopRef loop, Item item, CFRunLoopMode mode, AddToMode addToMode) {
  if (!isCommon(mode)) {
    addToMode(loop, item, nameOf(mode));
    return;
  }
  auto &items = loop->commonItems;
  if (std::find(items.begin(), items.end(), static_cast<CFTypeRef>(item)) == items.end()) {
    CFRetain(item);
    items.push_back(item);
  }
  // A mode that already holds the item directly ignores this second add, so it keeps one entry and
  // one reference.
  for (const ModeName &common : loop->commonModes)
    addToMode(loop, item, common);
}

// The caller holds loop->mutex. Removal from the common modes acts just on items in commonItems,
// but then clears them from the common modes even where they had also been added directly, as a
// mode keeps one entry for both.
template <typename Item, typename RemoveFromMode>
void removeFromLoop(CFRunLoopRef loop, Item item, CFRunLoopMode mode,
                    RemoveFromMode removeFromMode) {
  if (!isCommon(mode)) {
    removeFromMode(loop, item, nameOf(mode));
    return;
  }
  auto &items = loop->commonItems;
  auto found = std::find(items.begin(), items.end(), static_cast<CFTypeRef>(item));
  if (found == items.end())
    return;
  // The list's reference is kept until the modes are done, so the item stays alive through their
  // cancel call-outs.
  items.erase(found);
  for (const ModeName &common : loop->commonModes)
    removeFromMode(loop, item, common);
  CFRelease(item);
}

template <typename Item, typename ItemsOfMode>
bool loopContains(CFRunLoopRef loop, Item item, CFRunLoopMode mode, ItemsOfMode itemsOf) {
  // Asks commonItems alone: an item added directly to the default mode is not reported as being in
  // the common modes.
  if (isCommon(mode)) {
    auto &items = loop->commonItems;
    return std::find(items.begin(), items.end(), static_cast<CFTypeRef>(item)) != items.end();
  }
  auto found = loop->modes.find(nameOf(mode));
  if (found == loop->modes.end())
    return false;
  const auto &items = itemsOf(found->second);
  return std::find(items.begin(), items.end(), item) != items.end();
}

// An invalidated item leaves every place it was scheduled in, the common modes included.
template <typename Item, typename RemoveFromMode>
void removeFromEveryPlace(Item item, const std::vector<std::pair<CFRunLoopRef, ModeName>> &places,
                          RemoveFromMode removeFromMode) {
  // The caller passes a copy of the places, since removeFromMode edits the item's own list, and
  // holds a reference, since the releases here may drop all the others. An item in two common
  // modes of a loop has two places, but its commonItems entry goes with the first.
  for (const auto &[loop, mode] : places) {
    std::lock_guard lock(loop->mutex);
    removeFromMode(loop, item, mode);
    auto &items = loop->commonItems;
    auto found = std::find(items.begin(), items.end(), static_cast<CFTypeRef>(item));
    if (found != items.end()) {
      items.erase(found);
      CFRelease(item);
    }
  }
}

bool blockMatches(CFRunLoopRef loop, const __CFRunLoop::Block &block, const ModeName &mode) {
  if (block.modes.empty())
    return loop->commonModes.count(mode) > 0;
  return std::find(block.modes.begin(), block.modes.end(), mode) != block.modes.end();
}

// As on the platform, a block queued for the mode keeps it from being empty, so that a run
// performs it.
bool modeIsEmpty(CFRunLoopRef loop, const ModeName &name) {
  // The caller holds loop->mutex. A source counts whether or not it is signalled, so an idle
  // source is enough to keep a run waiting.
  for (const __CFRunLoop::Block &block : loop->blocks)
    if (blockMatches(loop, block, name))
      return false;
  auto found = loop->modes.find(name);
  return found == loop->modes.end() ||
         (found->second.sources.empty() && found->second.timers.empty());
}

// Runs the queued blocks of the mode; true when one ran.
bool performBlocks(CFRunLoopRef loop, const ModeName &mode) {
  // Blocks are moved out under the lock and run without it, so they may queue more. Those wait for
  // the next pass, which planWait brings on without sleeping by reporting anyBlocks.
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(loop->mutex);
    for (auto it = loop->blocks.begin(); it != loop->blocks.end();) {
      if (blockMatches(loop, *it, mode)) {
        ready.push_back(std::move(it->function));
        it = loop->blocks.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto &function : ready)
    if (function)
      function();
  return !ready.empty();
}

// Fires the timers of the mode that are due.
void fireTimers(CFRunLoopRef loop, const ModeName &mode) {
  // The due timers are retained because a call-out may invalidate or release a timer further down
  // the list.
  std::vector<CFRunLoopTimerRef> due;
  CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
  {
    std::lock_guard lock(loop->mutex);
    auto found = loop->modes.find(mode);
    if (found == loop->modes.end())
      return;
    for (CFRunLoopTimerRef timer : found->second.timers) {
      std::lock_guard timerLock(timer->stateMutex);
      if (timer->valid && timer->fireDate <= now) {
        CFRetain(timer);
        due.push_back(timer);
      }
    }
  }
  std::stable_sort(due.begin(), due.end(), [](CFRunLoopTimerRef a, CFRunLoopTimerRef b) {
    return a->fireDate < b->fireDate;
  });
  for (CFRunLoopTimerRef timer : due) {
    bool fire = false;
    {
      // An earlier call-out in this batch may also have invalidated the timer, so both conditions
      // are tested again.
      std::lock_guard timerLock(timer->stateMutex);
      // Another mode's run may have fired it meanwhile.
      if (timer->valid && timer->fireDate <= CFAbsoluteTimeGetCurrent()) {
        fire = true;
        if (timer->interval > 0) {
          CFAbsoluteTime current = CFAbsoluteTimeGetCurrent();
          // Skips missed firings but keeps the rhythm: with fireDate 100, interval 10 and the time
          // now 125, floor(2.5) + 1 = 3 periods give 130. Exactly on time, 0 + 1 = 1 period gives
          // 110.
          double periods = std::floor((current - timer->fireDate) / timer->interval) + 1;
          timer->fireDate += periods * timer->interval;
        }
      }
    }
    if (fire) {
      // A one-shot timer is invalidated before its call-out, so a run nested in the call-out
      // cannot fire it again. The reference taken above keeps it alive meanwhile.
      if (timer->interval <= 0)
        CFRunLoopTimerInvalidate(timer);
      if (timer->block)
        timer->block(timer);
      else if (timer->callout)
        timer->callout(timer, timer->context.info);
    }
    CFRelease(timer);
  }
}

// Performs signalled version-0 sources of the mode; true when one was performed.
bool performSignalledSources(CFRunLoopRef loop, const ModeName &mode, bool stopAfterOne) {
  // Collected and retained under the lock, then performed without it, so a perform call-out may
  // add, remove or invalidate sources.
  std::vector<CFRunLoopSourceRef> sources;
  {
    std::lock_guard lock(loop->mutex);
    auto found = loop->modes.find(mode);
    if (found == loop->modes.end())
      return false;
    for (CFRunLoopSourceRef source : found->second.sources)
      if (source->version == 0 && source->valid && source->signalled) {
        CFRetain(source);
        sources.push_back(source);
      }
  }
  bool handled = false;
  for (CFRunLoopSourceRef source : sources) {
    // The flag is cleared before perform, so a signal raised during the call-out is kept for
    // another pass. With stopAfterOne, later sources skip the exchange and stay signalled for the
    // next run.
    if (!(handled && stopAfterOne) && source->valid && source->signalled.exchange(false)) {
      if (source->context0.perform)
        source->context0.perform(source->context0.info);
      handled = true;
    }
    CFRelease(source);
  }
  return handled;
}

// What one ppoll needs. descriptors[i] belongs to sources[i - 1] for i from 1 up; planWait retains
// these sources and the run that uses the plan must release them.
struct WaitPlan {
  std::vector<pollfd> descriptors;         // [0] is the loop's eventfd (-1: none, ignored)
  std::vector<CFRunLoopSourceRef> sources; // the source of each further descriptor
  bool wakeDescriptorMissing = false;      // poll: wake-ups cannot interrupt the wait
  bool anySignalled = false;
  bool anyBlocks = false;
  // Infinite while no timer is valid, so the run's deadline then decides the wait.
  CFAbsoluteTime nextTimer = HUGE_VAL;
};

WaitPlan planWait(CFRunLoopRef loop, const ModeName &mode) {
  WaitPlan plan;
  // A descriptor made just now may have missed a wake-up; one more look costs nothing.
  plan.anySignalled = makeMissingWakeDescriptor(loop);
  plan.wakeDescriptorMissing = loop->wakeDescriptor < 0;
  plan.descriptors.push_back(pollfd{loop->wakeDescriptor, POLLIN, 0});
  // The look at pending work comes after the descriptor is in place: a block or signal set earlier
  // is found here, and one set later writes to the eventfd and ends the ppoll, so neither is slept
  // through.
  std::lock_guard lock(loop->mutex);
  for (const auto &block : loop->blocks)
    plan.anyBlocks = plan.anyBlocks || blockMatches(loop, block, mode);
  auto found = loop->modes.find(mode);
  if (found == loop->modes.end())
    return plan;
  for (CFRunLoopSourceRef source : found->second.sources) {
    if (!source->valid)
      continue;
    if (source->version == 0) {
      plan.anySignalled = plan.anySignalled || source->signalled;
      continue;
    }
    int descriptor = source->context1.getFileDescriptor
                         ? source->context1.getFileDescriptor(source->context1.info)
                         : -1;
    short events =
        source->context1.getEvents ? source->context1.getEvents(source->context1.info) : 0;
    // Such a source is left out of this wait alone; its descriptor and events are asked for again
    // on each pass.
    if (descriptor < 0 || events == 0)
      continue;
    // The lock ends with this function, and another thread may remove the source while ppoll
    // sleeps.
    CFRetain(source);
    plan.descriptors.push_back(pollfd{descriptor, events, 0});
    plan.sources.push_back(source);
  }
  for (CFRunLoopTimerRef timer : found->second.timers) {
    std::lock_guard timerLock(timer->stateMutex);
    if (timer->valid)
      plan.nextTimer = std::min(plan.nextTimer, timer->fireDate);
  }
  return plan;
}

// The depth is the caller's own index in runs. It stays right while call-outs start nested runs,
// because those are pushed above it and popped before they return.
bool runStopped(CFRunLoopRef loop, size_t depth) {
  std::lock_guard lock(loop->mutex);
  return loop->runs[depth].stopped;
}

// The main thread adopts the loop CFRunLoopGetMain made for it; deciding that under the same lock
// as making one keeps a second thread's CFRunLoopGetMain from slipping in between, which would
// leave the main thread serving a loop nobody else can reach.
CFRunLoopRef adoptOrCreateLoopForThisThread() {
  std::lock_guard lock(loopsMutex);
  CFRunLoopRef loop;
  if (CFRuntimeIsMainThread()) {
    if (!mainLoop)
      mainLoop = new __CFRunLoop;
    loop = mainLoop;
  } else {
    // The new loop's first reference belongs to threadLoop, which drops it when the thread ends.
    loop = new __CFRunLoop;
  }
  loopsByThread[pthread_self()] = loop;
  threadLoop.loop = loop;
  return loop;
}

} // namespace

CFTypeID CFRunLoopGetTypeID() {
  return kCFRuntimeTypeIDRunLoop;
}

CFRunLoopRef CFRunLoopGetCurrent() {
  if (threadLoop.loop)
    return threadLoop.loop;
  return adoptOrCreateLoopForThisThread();
}

CFRunLoopRef CFRunLoopGetMain() {
  std::lock_guard lock(loopsMutex);
  if (!mainLoop)
    mainLoop = new __CFRunLoop; // adopted by the main thread when it first asks for its loop
  return mainLoop;
}

// Each pass goes blocks, timers, version-0 sources, then a wait that also serves version-1
// sources. A mode with nothing in it returns finished at once, as do null and the common modes,
// which name a set and not a mode to run in.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode modeString, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled) {
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  if (!modeString || isCommon(modeString))
    return kCFRunLoopRunFinished;
  ModeName mode = nameOf(modeString);
  size_t depth;
  {
    std::lock_guard lock(loop->mutex);
    if (modeIsEmpty(loop, mode))
      return kCFRunLoopRunFinished;
    loop->runs.push_back(__CFRunLoop::Run{mode, false});
    depth = loop->runs.size() - 1;
  }
  // Negative seconds count as zero. Since the deadline is tested at the end of a pass, a run of
  // zero seconds still does one full pass without sleeping.
  CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + std::max(0.0, seconds);
  CFRunLoopRunResult result = kCFRunLoopRunTimedOut;
  while (true) {
    performBlocks(loop, mode);
    fireTimers(loop, mode);
    // Tested before the sources so that a stop from a block or timer takes effect first; the stop
    // flag is read again after each group of source call-outs.
    if (runStopped(loop, depth)) {
      result = kCFRunLoopRunStopped;
      break;
    }
    bool handled = performSignalledSources(loop, mode, returnAfterSourceHandled);
    if (handled && returnAfterSourceHandled) {
      result = kCFRunLoopRunHandledSource;
      break;
    }
    if (runStopped(loop, depth)) {
      result = kCFRunLoopRunStopped;
      break;
    }

    WaitPlan plan = planWait(loop, mode);
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    // The nearer of deadline and next timer: at time 100 with deadline 105 and a timer at 102 the
    // wait is 2 seconds. An overdue timer gives a negative value, which becomes 0.
    double wait = std::min(deadline, plan.nextTimer) - now;
    if (plan.anySignalled || plan.anyBlocks || wait < 0)
      wait = 0;
    if (plan.wakeDescriptorMissing)
      wait = std::min(wait, kPollingIntervalWithoutWakeDescriptor);
    // Splits seconds into whole seconds and nanoseconds: 2.25 becomes 2 and 250,000,000.
    timespec timeout{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
    int ready = ppoll(plan.descriptors.data(), plan.descriptors.size(), &timeout, nullptr);
    // Drained before the source call-outs, so a wake-up they cause stays in the eventfd for the
    // next wait.
    if (ready > 0 && plan.descriptors[0].fd >= 0 && (plan.descriptors[0].revents & POLLIN))
      drainWake(loop);
    // Goes through the whole plan even after a timeout or once one source was handled, because
    // planWait's reference on each source has to be dropped. A skipped source whose descriptor is
    // still ready is reported by the next ppoll.
    for (size_t i = 1; i < plan.descriptors.size(); ++i) {
      CFRunLoopSourceRef source = plan.sources[i - 1];
      short events = plan.descriptors[i].revents;
      bool skip = handled && returnAfterSourceHandled;
      if (ready > 0 && events != 0 && !skip && source->valid && source->context1.perform) {
        source->context1.perform(source->context1.info, events);
        handled = true;
      }
      CFRelease(source);
    }
    if (handled && returnAfterSourceHandled) {
      result = kCFRunLoopRunHandledSource;
      break;
    }
    if (runStopped(loop, depth)) {
      result = kCFRunLoopRunStopped;
      break;
    }
    if (CFAbsoluteTimeGetCurrent() >= deadline) {
      result = kCFRunLoopRunTimedOut;
      break;
    }
    // The pass may have used up the mode, for example when its last item was a one-shot timer.
    std::lock_guard lock(loop->mutex);
    if (modeIsEmpty(loop, mode)) {
      result = kCFRunLoopRunFinished;
      break;
    }
  }
  std::lock_guard lock(loop->mutex);
  // Nested runs have popped their own entries by now, so the last one is this run's.
  loop->runs.pop_back();
  return result;
}

// Stops the innermost run alone. With no run in progress no stop is remembered, so a later run
// starts normally; the wake-up makes a sleeping run return from ppoll and read its flag.
void CFRunLoopStop(CFRunLoopRef loop) {
  if (!loop)
    return;
  {
    std::lock_guard lock(loop->mutex);
    if (!loop->runs.empty())
      loop->runs.back().stopped = true;
  }
  wake(loop);
}

void CFRunLoopWakeUp(CFRunLoopRef loop) {
  wake(loop);
}

// Gives the innermost run's mode, or null when the loop is not running. The string is newly
// created and the caller releases it.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef loop) {
  if (!loop)
    return nullptr;
  std::lock_guard lock(loop->mutex);
  if (loop->runs.empty())
    return nullptr;
  return cfinternal::createStringFromUnits(loop->runs.back().mode);
}

void CFRunLoopPerformBlock(CFRunLoopRef loop, CFTypeRef mode, std::function<void()> block) {
  if (!loop || !mode || !block)
    return;
  __CFRunLoop::Block entry;
  entry.function = std::move(block);
  // The mode may be one name or an array of names. For the common modes the list stays empty, and
  // blockMatches compares against commonModes when the block is due, not when it is queued.
  if (CFGetTypeID(mode) == CFArrayGetTypeID()) {
    auto modes = static_cast<CFArrayRef>(mode);
    for (CFIndex i = 0; i < CFArrayGetCount(modes); ++i)
      entry.modes.push_back(nameOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(modes, i))));
  } else if (!isCommon(static_cast<CFStringRef>(mode))) {
    entry.modes.push_back(nameOf(static_cast<CFStringRef>(mode)));
  }
  {
    // Queued before the wake-up, so the woken loop finds the block.
    std::lock_guard lock(loop->mutex);
    loop->blocks.push_back(std::move(entry));
  }
  wake(loop);
}

CFTypeID CFRunLoopSourceGetTypeID() {
  return kCFRuntimeTypeIDRunLoopSource;
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order,
                                         CFRunLoopSourceContext *context) {
  if (!context || (context->version != 0 && context->version != 1))
    return nullptr;
  auto *source = new __CFRunLoopSource;
  source->order = order;
  source->version = context->version;
  if (context->version == 0) {
    source->context0 = *context;
    if (context->retain)
      source->context0.info = const_cast<void *>(context->retain(context->info));
  } else {
    // The version, read through the version-0 type, tells which structure the caller really
    // passed; version 1 is copied whole through its own type.
    source->context1 = *reinterpret_cast<CFRunLoopSourceContext1 *>(context);
    if (source->context1.retain)
      source->context1.info = const_cast<void *>(source->context1.retain(source->context1.info));
  }
  return source;
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
  if (!source || !source->valid)
    return;
  // Set before the loops are woken, so that they see it. No separate CFRunLoopWakeUp is needed
  // here.
  source->signalled = true;
  std::vector<CFRunLoopRef> loops;
  {
    std::lock_guard lock(source->placesMutex);
    for (const auto &[loop, mode] : source->places)
      loops.push_back(loop);
  }
  for (CFRunLoopRef loop : loops)
    wake(loop);
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
  if (!source || !source->valid.exchange(false))
    return;
  // Leaving the modes may drop the last other reference, and the source must outlast the removal.
  CFRetain(source);
  // Copied so that placesMutex is free during the removal, which locks it again for each place
  // after taking the loop's mutex.
  std::vector<std::pair<CFRunLoopRef, std::u16string>> places;
  {
    std::lock_guard lock(source->placesMutex);
    places = source->places;
  }
  removeFromEveryPlace(source, places, removeSourceFromMode);
  CFRelease(source);
}

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (!loop || !source || !mode || !source->valid)
    return;
  {
    std::lock_guard lock(loop->mutex);
    addToLoop(loop, source, mode, addSourceToMode);
  }
  // A sleeping run waits on a plan made without this source; waking it makes it plan again.
  wake(loop);
}

void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (!loop || !source || !mode)
    return;
  std::lock_guard lock(loop->mutex);
  removeFromLoop(loop, source, mode, removeSourceFromMode);
}

Boolean CFRunLoopContainsSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (!loop || !source || !mode)
    return false;
  std::lock_guard lock(loop->mutex);
  return loopContains(
      loop, source, mode, [](const __CFRunLoop::Mode &found) -> auto & { return found.sources; });
}

CFTypeID CFRunLoopTimerGetTypeID() {
  return kCFRuntimeTypeIDRunLoopTimer;
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags, CFIndex order,
                                       CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext *context) {
  auto *timer = new __CFRunLoopTimer;
  timer->fireDate = fireDate;
  timer->interval = interval;
  timer->order = order;
  timer->callout = callout;
  // Without a context, info stays null and the destructor has nothing to release.
  if (context) {
    timer->context = *context;
    if (context->retain)
      timer->context.info = const_cast<void *>(context->retain(context->info));
  }
  return timer;
}

CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                                  CFTimeInterval interval, CFOptionFlags flags,
                                                  CFIndex order,
                                                  std::function<void(CFRunLoopTimerRef)> block) {
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(allocator, fireDate, interval, flags, order, nullptr, nullptr);
  // fireTimers prefers the block to a callout, which is null here anyway.
  timer->block = std::move(block);
  return timer;
}

// Works like CFRunLoopSourceInvalidate: the first call wins, a copy of the places is used and a
// temporary reference spans the removal. Repeated calls and null do nothing.
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  if (!timer || !timer->valid.exchange(false))
    return;
  CFRetain(timer);
  std::vector<std::pair<CFRunLoopRef, std::u16string>> places;
  {
    std::lock_guard lock(timer->stateMutex);
    places = timer->places;
  }
  removeFromEveryPlace(timer, places, removeTimerFromMode);
  CFRelease(timer);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
  return timer && timer->valid;
}

void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (!loop || !timer || !mode || !timer->valid)
    return;
  {
    std::lock_guard lock(loop->mutex);
    addToLoop(loop, timer, mode, addTimerToMode);
  }
  // Makes a sleeping run work out its wait again: one asleep until 110 would otherwise fire a
  // timer due at 103 seven seconds late.
  wake(loop);
}

void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (!loop || !timer || !mode)
    return;
  std::lock_guard lock(loop->mutex);
  removeFromLoop(loop, timer, mode, removeTimerFromMode);
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (!loop || !timer || !mode)
    return false;
  // Held while the mode's list is searched, since another thread may be adding or removing timers.
  std::lock_guard lock(loop->mutex);
  return loopContains(
      loop, timer, mode, [](const __CFRunLoop::Mode &found) -> auto & { return found.timers; });
}
