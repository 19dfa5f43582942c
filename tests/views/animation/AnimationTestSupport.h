// The view-animation tests' window and clock: a top-level view whose window content view is
// layer-backed, on the test clock, with the native UI queue committed as the host commits it.
#pragma once

#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/animation/Animation.h"

#include <QuartzCore/CALayer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

class AnimationTest : public ::testing::Test {
protected:
  static constexpr uint64_t kStart = 700ull * 1000000000ull;

  void SetUp() override;
  // Lets every animation left run to its end and go, and puts the clock back.
  void TearDown() override;

  // The host commits the native UI queue.
  static void commit();
  // Moves the clock on, then lets the main run loop deliver what became due.
  static void advance(double seconds);
  static void runMainLoop();
  // Commits and lets time pass until no animation can be left.
  static void finishEverything();

  // The content view's layer, under which slides put their layers.
  CALayer *windowLayer() const;
  // A base-backed view drawn in the fill colour, without a host view of its own unless asked.
  static std::shared_ptr<DrawnView> Drawn(const Zenth::CoordRect &frame, const igColor &fill,
                                          bool hostView = false);

  std::shared_ptr<HostedTopLevelView> top;
};

// A slide's scene, committed: a 300 x 100 container at (50, 20) holding two views that fill it,
// red (shown) and blue (hidden).
class SlideSceneTest : public AnimationTest {
protected:
  void SetUp() override;

  std::shared_ptr<DrawnView> container, from, to;
};
