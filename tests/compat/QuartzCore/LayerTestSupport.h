// The Quartz Core tests' clock and delegate: the test clock of the host, and a delegate that
// notes every end it hears of.
#pragma once

#include <QuartzCore/CAAnimation.h>

#include <CoreFoundation/CFRunLoop.h>
#include <gtest/gtest.h>
#include <mach/mach_time.h>

#include <cmath>
#include <string>
#include <vector>

constexpr uint64_t kNanosecondsPerSecond = 1000000000;

// Each test starts at 500 s on the test clock; the clock moves only when the test moves it.
class TestClockTest : public ::testing::Test {
protected:
  static constexpr uint64_t kStart = 500 * kNanosecondsPerSecond;
  void SetUp() override { TBXUseTestHostClock(kStart); }
  void TearDown() override { TBXDriveHostClock(nullptr, nullptr); }
  // Moves the clock on, then lets the main run loop perform what became due.
  static void advance(double seconds) {
    TBXAdvanceTestHostClock(static_cast<uint64_t>(std::llround(seconds * kNanosecondsPerSecond)));
    runMainLoop();
  }
  static void runMainLoop() {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  }
};

class RecordingDelegate : public NSObject, public CAAnimationDelegate {
public:
  struct Stop {
    std::string keyPath;
    bool finished;
  };
  void animationDidStop(CAAnimation *animation, bool finished) override {
    auto *property = dynamic_cast<CAPropertyAnimation *>(animation);
    stops.push_back({property ? property->keyPath() : std::string(), finished});
  }
  std::vector<Stop> stops;
};
