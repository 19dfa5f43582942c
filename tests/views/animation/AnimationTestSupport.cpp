// The view-animation tests' window and clock.
#include "AnimationTestSupport.h"

#include "views/queues/PTPerformQueue.h"

#include "host/support/Debug.h"

#include <CoreFoundation/CFRunLoop.h>
#include <mach/mach_time.h>

#include <cmath>

// Gives the animation tests a layer-backed 400 by 200 top-level view and a test clock started at
// kStart. A commit sends queued UI work out, while advancing the clock and running the main loop
// delivers what has come due, so tests alternate the two. Tear-down drains both before and after
// releasing the view, then puts the debug bit, the animation switch and the clock back for the
// next test.
void AnimationTest::SetUp() {
  TBXUseTestHostClock(kStart);
  top = HostedTopLevelView::Make(400, 200);
  top->ContentView()->setWantsLayer(true);
}

void AnimationTest::TearDown() {
  finishEverything();
  top.reset();
  finishEverything();
  Zenth::gDebugger.SetBit(30, false);
  Animation::SetAllowAnimation(true);
  TBXDriveHostClock(nullptr, nullptr);
}

void AnimationTest::commit() {
  PTPerformQueue::nativeUIQueue()->commit();
}

void AnimationTest::runMainLoop() {
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
}

void AnimationTest::advance(double seconds) {
  // Rounding, not truncating, keeps a product such as 0.331 * 1e9 from losing a nanosecond and
  // stopping just short of a deadline.
  TBXAdvanceTestHostClock(static_cast<uint64_t>(std::llround(seconds * 1e9)));
  runMainLoop();
}

void AnimationTest::finishEverything() {
  // Four rounds of 3 seconds move the clock 12 seconds on; the commits around an advance send out
  // what the previous callbacks queued.
  for (int round = 0; round < 4; ++round) {
    commit();
    advance(3);
    commit();
  }
}

CALayer *AnimationTest::windowLayer() const {
  return top->ContentView()->layer();
}

std::shared_ptr<DrawnView> AnimationTest::Drawn(const Zenth::CoordRect &frame, const igColor &fill,
                                                bool hostView) {
  return DrawnView::Make(frame, fill, hostView);
}

void SlideSceneTest::SetUp() {
  AnimationTest::SetUp();
  container = Drawn({50, 20, 300, 100}, igColor(1, 1, 1, 1));
  from = Drawn({0, 0, 300, 100}, igColor(1, 0, 0, 1));
  to = Drawn({0, 0, 300, 100}, igColor(0, 0, 1, 1));
  container->AddChild(from);
  container->AddChild(to);
  top->AddChild(container);
  to->SetVisible(false);
  commit();
}
