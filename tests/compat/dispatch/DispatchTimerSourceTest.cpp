// Timer sources on the host clock: with the test clock they fire when a test advances the clock
// past their deadlines, not before, not once cancelled, and on their queue.
#include <dispatch/dispatch.h>
#include <mach/mach_time.h>

#include <CoreFoundation/CFRunLoop.h>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kStart = 1000 * NSEC_PER_SEC;
// A quarter of a second; the tests state clock positions as multiples of it from the moment the
// timer was set.
constexpr uint64_t kTick = 250 * NSEC_PER_MSEC;

// Each test gets a test clock at kStart and a timer with a handler but no times, still suspended.
// A test must set the times and resume it before anything fires.
class DispatchTimerSource : public ::testing::Test {
protected:
  void SetUp() override {
    TBXUseTestHostClock(kStart);
    queue = dispatch_queue_create("timers", DISPATCH_QUEUE_SERIAL);
    timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
    dispatch_source_set_event_handler(timer, [this] { ++firings; });
  }
  void TearDown() override {
    // Cancelled before anything is released, because the handler holds this and must not be called
    // for a fixture that is gone.
    dispatch_source_cancel(timer);
    dispatch_release(timer);
    dispatch_release(queue);
    TBXDriveHostClock(nullptr, nullptr);
  }
  // The firings the queue has run so far.
  int Firings() {
    int count = 0;
    // Queues behind firings already handed over, so the count includes all that the last advance
    // caused.
    dispatch_sync(queue, [&] { count = firings; });
    return count;
  }

  dispatch_queue_t queue = nullptr;
  dispatch_source_t timer = nullptr;
  int firings = 0; // touched on the queue only
};

TEST_F(DispatchTimerSource, FiresAtItsStartThenEveryIntervalOnceResumed) {
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 1000);
  TBXAdvanceTestHostClock(2 * kTick);
  EXPECT_EQ(Firings(), 0); // still suspended
  // The clock has moved two ticks, so this start lies at kStart plus three ticks. The deadlines
  // that passed while suspended are dropped with the old setting.
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 1000);
  dispatch_resume(timer);
  TBXAdvanceTestHostClock(kTick - 1);
  EXPECT_EQ(Firings(), 0);
  TBXAdvanceTestHostClock(1);
  EXPECT_EQ(Firings(), 1);
  TBXAdvanceTestHostClock(kTick);
  EXPECT_EQ(Firings(), 2);
  TBXAdvanceTestHostClock(kTick / 2);
  EXPECT_EQ(Firings(), 2);

  dispatch_time_t start = 0;
  uint64_t interval = 0, leeway = 0;
  // Reports the start as it was set, three ticks after kStart, although the clock is at four and a
  // half and two firings have passed.
  TBXDispatchSourceGetTimer(timer, &start, &interval, &leeway);
  EXPECT_EQ(start, kStart + 3 * kTick);
  EXPECT_EQ(interval, kTick);
  EXPECT_EQ(leeway, 1000u);
}

TEST_F(DispatchTimerSource, DeadlinesTheClockJumpedOverFireOnceAndTheGridIsKept) {
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 0);
  dispatch_resume(timer);
  // Ten deadlines, at ticks 1 to 10, fall in this jump and are merged into one firing.
  TBXAdvanceTestHostClock(10 * kTick + kTick / 2);
  EXPECT_EQ(Firings(), 1);
  TBXAdvanceTestHostClock(kTick / 2 - 1);
  EXPECT_EQ(Firings(), 1);
  // Reaches tick 11 exactly. Had the interval been counted from the late firing at 10.5, the next
  // one would be due at 11.5.
  TBXAdvanceTestHostClock(1);
  EXPECT_EQ(Firings(), 2);
}

TEST_F(DispatchTimerSource, CancellingAndResettingStopTheOldDeadlines) {
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 0);
  dispatch_resume(timer);
  // Replaces the repeating setting on a running timer. An interval of forever makes it fire once,
  // at tick 3, and the old deadlines at ticks 1 and 2 must stay silent.
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 3 * kTick),
                            DISPATCH_TIME_FOREVER, 0);
  TBXAdvanceTestHostClock(2 * kTick);
  EXPECT_EQ(Firings(), 0);
  TBXAdvanceTestHostClock(kTick);
  EXPECT_EQ(Firings(), 1);
  TBXAdvanceTestHostClock(10 * kTick); // only once
  EXPECT_EQ(Firings(), 1);

  // Armed again so that the cancellation has pending deadlines to stop; without this the silence
  // afterwards would prove nothing.
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 0);
  EXPECT_EQ(dispatch_source_testcancel(timer), 0);
  dispatch_source_cancel(timer);
  EXPECT_NE(dispatch_source_testcancel(timer), 0);
  TBXAdvanceTestHostClock(5 * kTick);
  EXPECT_EQ(Firings(), 1);
}

TEST_F(DispatchTimerSource, AMainQueueTimerFiresFromTheMainRunLoop) {
  bool fired = false;
  dispatch_source_t mainTimer =
      dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  dispatch_source_set_event_handler(
      mainTimer, [&fired] { fired = CFRunLoopGetCurrent() == CFRunLoopGetMain(); });
  dispatch_source_set_timer(mainTimer, dispatch_time(DISPATCH_TIME_NOW, kTick), kTick, 0);
  dispatch_resume(mainTimer);
  // The deadline passes, but the handler only waits on the main queue until the run loop pass
  // below.
  TBXAdvanceTestHostClock(kTick);
  EXPECT_FALSE(fired);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_TRUE(fired);
  dispatch_source_cancel(mainTimer);
  dispatch_release(mainTimer);
}

TEST(DispatchTimerSourceCreation, OnlyTimersOnAQueueAreMade) {
  // A timer needs a queue for its handler, and a null type names no kind of source; both give null
  // instead of a source.
  EXPECT_EQ(dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, nullptr), nullptr);
  EXPECT_EQ(dispatch_source_create(nullptr, 0, 0, dispatch_get_main_queue()), nullptr);
}

} // namespace
