// CFRunLoop: sources on descriptors and by signal, timers, modes, nested runs, stop and blocks.
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using cf_test::Owned;

namespace {

// Nothing here adds this mode to the common modes, so an item added for the common modes is not
// served in it.
const CFStringRef privateMode = CFSTR("com.example.PrivateMode");

// Owns both ends. They start as -1, so after a failed pipe call the destructor closes no
// descriptor that belongs to someone else.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe(fds) != 0)
      ADD_FAILURE() << "pipe failed";
  }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

// One entry in received stands for one read call-out. modeSeen is a reference the record owns, and
// whoever owns the record must release it.
struct ReadRecord {
  std::vector<std::string> received;
  CFRunLoopMode modeSeen = nullptr;
};

// Takes at most 64 bytes in one read; the end of the data or an error is recorded as an empty
// string. It does not enable the call-back again, so a test that wants another one must do so
// itself.
void readWhatArrived(CFFileDescriptorRef descriptor, CFOptionFlags types, void *info) {
  auto *record = static_cast<ReadRecord *>(info);
  if (types & kCFFileDescriptorReadCallBack) {
    char buffer[64];
    ssize_t length = read(CFFileDescriptorGetNativeDescriptor(descriptor), buffer, sizeof buffer);
    record->received.emplace_back(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    // The copy below hands over a new reference, so the one from an earlier call-out has to go
    // first.
    if (record->modeSeen)
      CFRelease(record->modeSeen);
    record->modeSeen = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
  }
}

// A pipe's read end as a source of the current loop in a mode.
struct PipeSource {
  // Declared first and so destroyed last: the destructor's body detaches the source and the
  // descriptor while the pipe's ends are still open.
  Pipe pipe;
  ReadRecord record;
  CFFileDescriptorRef descriptor;
  CFRunLoopSourceRef source;
  CFRunLoopMode mode;
  // The context holds the address of record, so the object must stay where it was made. It must
  // also end on the thread that made it, because both constructor and destructor work on the
  // current thread's loop.
  explicit PipeSource(CFRunLoopMode mode) : mode(mode) {
    CFFileDescriptorContext context{0, &record, nullptr, nullptr, nullptr};
    // The false leaves closing the read end to Pipe; otherwise the same number would be closed
    // twice.
    descriptor = CFFileDescriptorCreate(nullptr, pipe.fds[0], false, readWhatArrived, &context);
    CFFileDescriptorEnableCallBacks(descriptor, kCFFileDescriptorReadCallBack);
    source = CFFileDescriptorCreateRunLoopSource(nullptr, descriptor, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, mode);
  }
  ~PipeSource() {
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, mode);
    CFFileDescriptorInvalidate(descriptor);
    CFRelease(source);
    CFRelease(descriptor);
    if (record.modeSeen)
      CFRelease(record.modeSeen);
  }
  // A failed assertion returns from this function only, so the test is marked as failed but goes
  // on.
  void send(const std::string &text) const {
    ASSERT_EQ(write(pipe.fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
};

// With nothing to wait for, the run answers finished instead of using up its 5 seconds.
TEST(CFRunLoop, AnEmptyModeFinishesAtOnce) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CFRunLoopRunInMode(CFSTR("com.example.Empty"), 5, false), kCFRunLoopRunFinished);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(CFRunLoop, APipeWritingFromAnotherThreadWakesTheLoopAndEndsARunAfterOneSource) {
  PipeSource reader(kCFRunLoopDefaultMode);
  // The delay gives the loop time to fall asleep first, so that the write has to wake it. The 10
  // seconds of the run are only an upper bound; the check against 5 tells a wake-up from a run
  // that waited to its end.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reader.send("hello");
  });
  auto start = std::chrono::steady_clock::now();
  CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true);
  writer.join();
  EXPECT_EQ(result, kCFRunLoopRunHandledSource);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(reader.record.received.size(), 1u);
  EXPECT_EQ(reader.record.received[0], "hello");
  EXPECT_TRUE(CFEqual(reader.record.modeSeen, kCFRunLoopDefaultMode));

  // Call-backs are one-shot: without enabling again, more data is not reported.
  reader.send("again");
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true), kCFRunLoopRunTimedOut);
  // "again" still lies unread in the pipe, so enabling the call-back is enough to have it
  // reported, with no further write.
  CFFileDescriptorEnableCallBacks(reader.descriptor, kCFFileDescriptorReadCallBack);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(reader.record.received.back(), "again");
}

TEST(CFRunLoop, ZeroSecondsLooksOnceWithoutWaiting) {
  PipeSource reader(kCFRunLoopDefaultMode);
  // The mode has a source, so the answer is timed out and not finished, as it would be for an
  // empty mode.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunTimedOut);
  reader.send("x");
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
}

struct SignalledRecord {
  int performed = 0;
  CFRunLoopSourceRef pipeSource = nullptr;
  CFRunLoopRunResult nestedResult = 0;
  size_t pipeReadsDuringNestedRun = 0;
  ReadRecord *pipeRecord = nullptr;
};

void performNested(void *info) {
  auto *record = static_cast<SignalledRecord *>(info);
  ++record->performed;
  // A private-mode run inside a default-mode call-out must not serve default-mode sources,
  // even though the pipe has data waiting.
  record->nestedResult = CFRunLoopRunInMode(privateMode, 0.2, false);
  record->pipeReadsDuringNestedRun = record->pipeRecord->received.size();
}

TEST(CFRunLoop, ANestedRunInAPrivateModeDoesNotServeDefaultModeSources) {
  PipeSource reader(kCFRunLoopDefaultMode);
  SignalledRecord record;
  record.pipeRecord = &reader.record;
  CFRunLoopSourceContext context{};
  context.info = &record;
  context.perform = performNested;
  Owned trigger(CFRunLoopSourceCreate(nullptr, 0, &context));
  CFRunLoopAddSource(CFRunLoopGetCurrent(), trigger.get(), kCFRunLoopDefaultMode);
  // The private mode needs something of its own to run at all.
  Pipe idle;
  ReadRecord idleRecord;
  CFFileDescriptorContext idleContext{0, &idleRecord, nullptr, nullptr, nullptr};
  Owned idleDescriptor(
      CFFileDescriptorCreate(nullptr, idle.fds[0], false, readWhatArrived, &idleContext));
  CFFileDescriptorEnableCallBacks(idleDescriptor.get(), kCFFileDescriptorReadCallBack);
  Owned idleSource(CFFileDescriptorCreateRunLoopSource(nullptr, idleDescriptor.get(), 0));
  CFRunLoopAddSource(CFRunLoopGetCurrent(), idleSource.get(), privateMode);

  // The pipe and the trigger are both ready before the run starts, and the run ends after one
  // source. The expectations need the signalled source to go first: performed is 1 while the
  // pipe's data is left for the second run.
  reader.send("waiting");
  CFRunLoopSourceSignal(trigger.get());
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(record.performed, 1);
  EXPECT_EQ(record.nestedResult, kCFRunLoopRunTimedOut);
  EXPECT_EQ(record.pipeReadsDuringNestedRun, 0u);
  // Back in the default mode the pipe is served.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(reader.record.received.size(), 1u);

  // The thread's loop outlives this test, while both contexts point to records on its stack, so
  // the sources must be taken out before those go.
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), trigger.get(), kCFRunLoopDefaultMode);
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), idleSource.get(), privateMode);
  CFFileDescriptorInvalidate(idleDescriptor.get());
}

// Runs on the thread of the loop that fired the timer, so the current loop is the one to stop.
void stopCurrentLoop(CFRunLoopTimerRef, void *) {
  CFRunLoopStop(CFRunLoopGetCurrent());
}

TEST(CFRunLoop, TimersFireInTheirModeAndStopEndsTheRun) {
  // An interval of 0 makes the timer fire once, 50 milliseconds from now.
  Owned timer(CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 0.05, 0, 0, 0,
                                   stopCurrentLoop, nullptr));
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), privateMode);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CFRunLoopRunInMode(privateMode, 10, false), kCFRunLoopRunStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(CFRunLoopTimerIsValid(timer.get())) << "a one-shot timer is done after firing";
  // The spent timer no longer counts as something to wait for, so the mode is empty and the run
  // finishes at once.
  EXPECT_EQ(CFRunLoopRunInMode(privateMode, 1, false), kCFRunLoopRunFinished);
}

TEST(CFRunLoop, RepeatingTimersCatchUpAndStopFromAnotherThreadEndsTheRun) {
  // One firing each 20 milliseconds over 200 milliseconds makes about ten. Asking for only 3
  // leaves room for a slow machine.
  std::atomic<int> fired{0};
  Owned timer(CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent(), 0.02, 0, 0,
                                              [&](CFRunLoopTimerRef) { ++fired; }));
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), kCFRunLoopCommonModes);
  // Taken here because the current loop inside the stopper thread would be that thread's own.
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  std::thread stopper([loop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CFRunLoopStop(loop);
  });
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunStopped);
  stopper.join();
  EXPECT_GE(fired.load(), 3);
  // The handler refers to a local variable, so the timer must leave the loop before the test
  // returns.
  CFRunLoopTimerInvalidate(timer.get());
  EXPECT_FALSE(CFRunLoopContainsTimer(loop, timer.get(), kCFRunLoopCommonModes));
}

// Fills the process's descriptor table (under a lowered limit) for its lifetime, so that the next
// descriptor anyone asks for fails with EMFILE.
class FullDescriptorTable {
public:
  // Lowers only the soft limit, and never raises it, so a process allowed a huge number of
  // descriptors needs about a thousand duplicates at most. The loop ends at the first dup that
  // fails, when the table is full.
  FullDescriptorTable() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 1024);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int descriptor; (descriptor = dup(STDERR_FILENO)) >= 0;)
      fillers_.push_back(descriptor);
  }
  // The hard limit was left as it was, so the old soft limit can be set again without privileges.
  ~FullDescriptorTable() {
    for (int descriptor : fillers_)
      close(descriptor);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }

private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

// A loop made while no descriptor could be had still notices a signal sent from another thread
// (by looking again at short intervals) instead of sleeping through it until the run times out.
TEST(CFRunLoop, ALoopWithoutAWakeDescriptorStillNoticesSignals) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's own checks open pipes, which fail with the descriptor table full.
  GTEST_SKIP() << "needs free file descriptors under the address sanitizer";
#endif
  std::atomic<int> performed{0};
  CFRunLoopSourceContext context{};
  context.info = &performed;
  // A lambda that captures nothing converts to the plain function pointer the context wants; the
  // counter arrives through info.
  context.perform = [](void *info) { ++*static_cast<std::atomic<int> *>(info); };
  Owned trigger(CFRunLoopSourceCreate(nullptr, 0, &context));

  // The first promise hands over the loop once its source is in place, the second the result of
  // the run.
  std::promise<CFRunLoopRef> loopMade;
  std::promise<CFRunLoopRunResult> finished;
  // A thread gets its loop at its first request, so a new thread is needed to have one made while
  // the table is full.
  std::thread looper([&] {
    CFRunLoopRef loop;
    {
      // The table must be full before the loop is asked for, and stays full during the run, so no
      // descriptor can be had later either. It is shared by the whole process, so the test's own
      // thread can open nothing meanwhile.
      FullDescriptorTable full;
      loop = CFRunLoopGetCurrent();
      CFRunLoopAddSource(loop, trigger.get(), kCFRunLoopDefaultMode);
      // A sound loop may end and its thread exit before the wake-up below reaches it: the test
      // keeps the loop alive until then.
      CFRetain(loop);
      loopMade.set_value(loop);
      // Sleeping past the signal below cannot make a sound loop fail; it lets an unsound one
      // show itself by waiting for the whole run.
      finished.set_value(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60, true));
    }
    CFRunLoopRemoveSource(loop, trigger.get(), kCFRunLoopDefaultMode);
  });
  CFRunLoopRef loop = loopMade.get_future().get();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Signalling only marks the source as ready; the wake-up is what asks a sleeping loop to look.
  CFRunLoopSourceSignal(trigger.get());
  CFRunLoopWakeUp(loop);
  std::future<CFRunLoopRunResult> result = finished.get_future();
  // 30 seconds lie well beyond a short polling interval and well before the 60 of the run. A loop
  // that misses the signal is reported here, and the join below still returns once its run has
  // timed out.
  bool endedEarly = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  looper.join();
  // Balances the retain made on the looper thread.
  CFRelease(loop);
  EXPECT_TRUE(endedEarly) << "the loop slept through the signal";
  EXPECT_EQ(result.get(), kCFRunLoopRunHandledSource);
  EXPECT_EQ(performed.load(), 1);
}

TEST(CFRunLoop, TimesOutWhenNothingHappens) {
  PipeSource reader(kCFRunLoopDefaultMode);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false), kCFRunLoopRunTimedOut);
  // Asks for 90 milliseconds and not the full 100, to allow for small differences between clocks.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST(CFRunLoop, BlocksRunInTheirModeOnTheLoopsThread) {
  // Nothing is ever sent through this pipe; it only gives the private mode a source.
  PipeSource keepAlive(privateMode);
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  std::thread::id ranOn;
  std::thread poster([&] {
    CFRunLoopPerformBlock(loop, privateMode, [&] {
      ranOn = std::this_thread::get_id();
      CFRunLoopStop(CFRunLoopGetCurrent());
    });
  });
  // The block is queued for certain once the thread has ended, so the first run cannot miss it by
  // being early. The block writes to ranOn by reference and runs only inside the later run, while
  // ranOn still exists.
  poster.join();
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished)
      << "the default mode has nothing; the block waits for its own mode";
  // The block itself stops the loop, so a stopped result well within 5 seconds shows that it ran.
  EXPECT_EQ(CFRunLoopRunInMode(privateMode, 5, false), kCFRunLoopRunStopped);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(CFRunLoop, EachThreadHasItsOwnLoopAndTheMainLoopIsShared) {
  CFRunLoopRef here = CFRunLoopGetCurrent();
  CFRunLoopRef there = nullptr;
  CFRunLoopRef mainSeenThere = nullptr;
  std::thread other([&] {
    there = CFRunLoopGetCurrent();
    mainSeenThere = CFRunLoopGetMain();
  });
  // The thread has ended by the time the loops are compared, so there serves as an address only
  // and must not be used as a loop.
  other.join();
  EXPECT_NE(here, there);
  EXPECT_EQ(mainSeenThere, CFRunLoopGetMain());
  EXPECT_EQ(CFRunLoopGetMain(), here) << "tests run on the main thread";
  // No run is going on in this loop, so it has no current mode.
  EXPECT_EQ(CFRunLoopCopyCurrentMode(here), nullptr);
}

TEST(CFRunLoop, SourcesAreReleasedWhenRemovedOrInvalidated) {
  CFRunLoopSourceContext context{};
  CFRunLoopSourceRef source = CFRunLoopSourceCreate(nullptr, 0, &context);
  // Adding for the common modes makes the source appear in the default mode, which is one of them.
  // The private mode is not, so it takes a call of its own.
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, privateMode);
  EXPECT_TRUE(CFRunLoopContainsSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode));
  // The loop holds references of its own. How many is left open, so the check asks only for more
  // than the creator's one.
  EXPECT_GT(CFGetRetainCount(source), 1);
  // Leaves the source in the private mode; only the invalidation below takes it out of there.
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  EXPECT_FALSE(CFRunLoopContainsSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode));
  CFRunLoopSourceInvalidate(source);
  EXPECT_FALSE(CFRunLoopContainsSource(CFRunLoopGetCurrent(), source, privateMode));
  // Only the creator's reference is left, and the release below gives it up.
  EXPECT_EQ(CFGetRetainCount(source), 1);
  CFRelease(source);
}

} // namespace
