// Shared timers and delayed messages in virtual time: the library's timer provider over dispatch
// timer sources on the main queue, driven by the test clock and served by the main run loop.
#include "ViewTestSupport.h"

#include "views/core/MacOSXPictorTimerProvider.h"
#include "views/core/Pictor.h"

#include <CoreFoundation/CFRunLoop.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kStart = 500 * NSEC_PER_SEC;

MacOSXPictorTimerProvider &Provider() {
  return *static_cast<MacOSXPictorTimerProvider *>(IPictorTimerProvider::DefaultProvider());
}

// One run of the main loop performs what is queued for it: a source's handler hands its
// callback to the loop, which the next run performs.
void ServeMainRunLoop() {
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
}

void AdvanceAndServe(uint64_t nanoseconds) {
  TBXAdvanceTestHostClock(nanoseconds);
  ServeMainRunLoop();
}

class PictorTimersTest : public testing::Test {
protected:
  void SetUp() override {
    TBXUseTestHostClock(kStart);
    top->AddChild(first);
    top->AddChild(second);
  }
  void TearDown() override {
    pictor->ForceRemoveAllTimers();
    TBXDriveHostClock(nullptr, nullptr);
  }

  Pictor *pictor = Pictor::GetDefaultInstance();
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> first = ProbeView::Make();
  std::shared_ptr<ProbeView> second = ProbeView::Make();
};

TEST_F(PictorTimersTest, ViewsSharingAnIntervalShareOneSourceUntilTheLastRelease) {
  std::vector<unsigned long long> installedBefore = Provider().GetInstalledTimerIDs();
  unsigned long long id = first->AcquireTimer(0.25f);
  EXPECT_EQ(second->AcquireTimer(0.25f), id);
  EXPECT_EQ(Provider().GetInstalledTimerIDs().size(), installedBefore.size() + 1);
  dispatch_time_t start = 0;
  uint64_t interval = 0, leeway = 0;
  TBXDispatchSourceGetTimer(Provider().GetTimerSource(id), &start, &interval, &leeway);
  EXPECT_EQ(start, kStart + 250000000u);
  EXPECT_EQ(interval, 250000000u);
  EXPECT_EQ(leeway, 16666666u);

  AdvanceAndServe(250 * NSEC_PER_MSEC - 1);
  EXPECT_TRUE(first->timerFirings.empty());
  AdvanceAndServe(1);
  EXPECT_EQ(first->timerFirings, std::vector<unsigned long long>{id});
  EXPECT_EQ(second->timerFirings, std::vector<unsigned long long>{id});

  second->ReleaseTimer(id);
  AdvanceAndServe(250 * NSEC_PER_MSEC);
  EXPECT_EQ(first->timerFirings.size(), 2u);
  EXPECT_EQ(second->timerFirings.size(), 1u);
  first->ReleaseTimer(id);
  EXPECT_EQ(Provider().GetTimerSource(id), nullptr);
  AdvanceAndServe(NSEC_PER_SEC);
  EXPECT_EQ(first->timerFirings.size(), 2u);
}

TEST_F(PictorTimersTest, ATimerInstalledOnTheMainThreadCallsBackFromTheMainRunLoop) {
  CFRunLoopMode currentMode = nullptr;
  bool handling = false;
  first->onTimer = [&](ProbeView &, unsigned long long) {
    currentMode = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
    handling = Pictor::HandlingTimer();
  };
  first->AcquireTimer(1.0f);
  TBXAdvanceTestHostClock(NSEC_PER_SEC);
  // The source fires from the main queue and hands the call to the loop in the mode it runs in:
  // the same run does not make it, a run in another mode does not either, the next run does.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_TRUE(first->timerFirings.empty());
  CFRunLoopRunInMode(CFSTR("PictorTimersTestOtherMode"), 0, false);
  EXPECT_TRUE(first->timerFirings.empty());
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  ASSERT_EQ(first->timerFirings.size(), 1u);
  ASSERT_NE(currentMode, nullptr);
  EXPECT_TRUE(CFEqual(currentMode, kCFRunLoopDefaultMode));
  CFRelease(currentMode);
  EXPECT_TRUE(handling);
  EXPECT_FALSE(Pictor::HandlingTimer());
}

TEST_F(PictorTimersTest, ADelayedMessageArrivesOnceWhenItsDelayHasPassed) {
  std::vector<unsigned long long> installedBefore = Provider().GetInstalledTimerIDs();
  char bytes[] = "half a second";
  first->PostMessageTo(bytes, sizeof bytes - 1, 21, 0.5);
  EXPECT_EQ(Provider().GetInstalledTimerIDs().size(), installedBefore.size() + 1);
  AdvanceAndServe(500 * NSEC_PER_MSEC - 1);
  EXPECT_TRUE(first->messages.empty());
  AdvanceAndServe(1);
  ASSERT_EQ(first->messages.size(), 1u);
  EXPECT_EQ(first->messages[0].bytes, "half a second");
  EXPECT_EQ(Provider().GetInstalledTimerIDs(), installedBefore);
  AdvanceAndServe(2 * NSEC_PER_SEC);
  EXPECT_EQ(first->messages.size(), 1u);

  // A target that died first gets nothing, and its payload is freed.
  second->PostMessageTo(bytes, sizeof bytes - 1, 22, 0.5);
  top->RemoveAllChildren();
  second.reset();
  AdvanceAndServe(500 * NSEC_PER_MSEC);
  EXPECT_EQ(Provider().GetInstalledTimerIDs(), installedBefore);
}

TEST(PictorTimerProviderDeathTest, ProviderIdsRunFromOneInAProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TBXUseTestHostClock(kStart);
        auto view = ProbeView::Make();
        unsigned long long a = view->AcquireTimer(0.5f);
        unsigned long long b = view->AcquireTimer(1.5f);
        view->PostMessageTo(nullptr, 0, 1, 3.0);
        unsigned long long c = Provider().GetInstalledTimerIDs().back();
        std::fprintf(stderr, "ids %llu %llu %llu\n", a, b, c);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "ids 1 2 3");
}

} // namespace
