// Layers' geometry and their animations on the test clock: values in between, ends reported on
// the main run loop once the clock has passed them, removals reported as unfinished.
#include "LayerTestSupport.h"

#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CATransaction.h>

namespace {

// The frame is derived from the other properties: its size is the bounds' size times the scale,
// and its origin is the position less the anchor point's share of that size. Centred, x is 200 -
// 0.5 * 100 = 150 and y is 100 - 0.5 * 40 = 80. Scaled by (2, 0.5), the size is 200 x 20 and the
// origin (200 - 100, 100 - 10).
TEST(LayerGeometry, FrameFollowsPositionAnchorPointAndTransform) {
  struct Case {
    const char *name;
    CGPoint anchorPoint;
    CATransform3D transform;
    CGRect expectedFrame;
  };
  // Bounds 100 x 40 at position (200, 100).
  const Case cases[] = {
      {"centred anchor", {0.5, 0.5}, CATransform3DIdentity, {{150, 80}, {100, 40}}},
      {"anchor at the origin", {0, 0}, CATransform3DIdentity, {{200, 100}, {100, 40}}},
      {"anchor at the far corner", {1, 1}, CATransform3DIdentity, {{100, 60}, {100, 40}}},
      {"scaled about the anchor",
       {0.5, 0.5},
       CATransform3DMakeScale(2, 0.5, 1),
       {{100, 90}, {200, 20}}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    NSRef<CALayer *> layer = NSObject::make<CALayer>();
    // The bounds' origin of (5, 5) must not show in the frame; no expected value contains it.
    layer->setBounds(CGRectMake(5, 5, 100, 40));
    layer->setAnchorPoint(test.anchorPoint);
    layer->setPosition(CGPointMake(200, 100));
    layer->setTransform(test.transform);
    const CGRect frame = layer->frame();
    EXPECT_DOUBLE_EQ(frame.origin.x, test.expectedFrame.origin.x);
    EXPECT_DOUBLE_EQ(frame.origin.y, test.expectedFrame.origin.y);
    EXPECT_DOUBLE_EQ(frame.size.width, test.expectedFrame.size.width);
    EXPECT_DOUBLE_EQ(frame.size.height, test.expectedFrame.size.height);
  }
}

// The reverse of the derivation above: the size goes into the bounds, whose own origin (3, 4)
// stays, and the position becomes the frame's origin plus the anchor point's share of the size,
// here (10 + 30, 20 + 15).
TEST(LayerGeometry, SettingTheFrameSizesTheBoundsAndPlacesTheAnchorPoint) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  layer->setBounds(CGRectMake(3, 4, 1, 1));
  layer->setFrame(CGRectMake(10, 20, 60, 30));
  EXPECT_TRUE(CGRectEqualToRect(layer->bounds(), CGRectMake(3, 4, 60, 30)));
  EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(40, 35)));
  layer->setAnchorPoint(CGPointMake(0, 0));
  // The same frame is set again because the position depends on the anchor point at the time of
  // the call: with the anchor at the origin it is the frame's corner.
  layer->setFrame(CGRectMake(10, 20, 60, 30));
  EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(10, 20)));
  EXPECT_TRUE(CGRectEqualToRect(layer->frame(), CGRectMake(10, 20, 60, 30)));
}

using LayerAnimation = TestClockTest;

TEST_F(LayerAnimation, ABasicAnimationInterpolatesAndEndsOnceTheClockHasPassedItsDuration) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  // The layer's own position is already the animation's end value, so it shows 300 both at the end
  // of the slide and after the animation is gone.
  layer->setPosition(CGPointMake(300, 50));
  NSRef<RecordingDelegate *> delegate = NSObject::make<RecordingDelegate>();
  NSRef<CABasicAnimation *> slide = CABasicAnimation::animationWithKeyPath("position");
  slide->setFromValue(CGPointMake(100, 50));
  slide->setToValue(CGPointMake(300, 50));
  slide->setDuration(0.4);
  slide->setDelegate(delegate.get());
  layer->addAnimation(slide.get(), "slide");

  // The layer holds its own copy, begun now.
  CAAnimation *added = layer->animationForKey("slide");
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, slide.get());
  EXPECT_DOUBLE_EQ(added->beginTime(), CACurrentMediaTime());
  // The begin time is written to the copy alone; the caller's object keeps 0.
  EXPECT_EQ(slide->beginTime(), 0);
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"slide"});
  // At the start the presentation shows the from value, although the layer's own position is 300.
  EXPECT_DOUBLE_EQ(layer->presentationLayer()->position().x, 100);

  // A quarter of 0.4 s has passed: 100 + 0.25 * 200 = 150.
  advance(0.1);
  EXPECT_NEAR(layer->presentationLayer()->position().x, 150, 1e-6);
  // 0.399 s is 0.9975 of the duration, giving 299.5. One millisecond is left, so no end may be
  // reported yet.
  advance(0.299);
  EXPECT_NEAR(layer->presentationLayer()->position().x, 299.5, 1e-6);
  EXPECT_TRUE(delegate->stops.empty());
  EXPECT_TRUE(layer->hasAnimations());

  // Due, but the end is reported by the main run loop.
  TBXAdvanceTestHostClock(kNanosecondsPerSecond / 1000);
  // The clock was moved directly because advance() would also run the main loop. The total is now
  // 0.1 + 0.299 + 0.001 = 0.4 s, the full duration.
  EXPECT_TRUE(delegate->stops.empty());
  runMainLoop();
  // Asserted, since the next lines read the first entry.
  ASSERT_EQ(delegate->stops.size(), 1u);
  EXPECT_EQ(delegate->stops[0].keyPath, "position");
  EXPECT_TRUE(delegate->stops[0].finished);
  EXPECT_TRUE(layer->animationKeys().empty());
  EXPECT_DOUBLE_EQ(layer->presentationLayer()->position().x, 300);
}

// Between two key times the value runs linearly. At 0.4, half way to 0.8, the scale is (0.01 +
// 1.1) / 2 = 0.555; at 0.9, half way from 0.8 to 1, it is (1.1 + 1) / 2 = 1.05.
TEST_F(LayerAnimation, KeyframesPassThroughTheirValuesAtTheirKeyTimes) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  NSRef<CAKeyframeAnimation *> bounce = CAKeyframeAnimation::animationWithKeyPath("transform");
  bounce->setValues({CATransform3DMakeScale(0.01, 0.01, 1), CATransform3DMakeScale(1.1, 1.1, 1),
                     CATransform3DMakeScale(1, 1, 1)});
  // Key times are fractions of the duration, one for each value; with a duration of 1 they read as
  // seconds too.
  bounce->setKeyTimes({0, 0.8, 1});
  bounce->setDuration(1);
  bounce->setFillMode(kCAFillModeForwards);
  bounce->setRemovedOnCompletion(false);
  layer->addAnimation(bounce.get(), "scaleBounce");
  struct Probe {
    double at;
    CGFloat scale;
  };
  const Probe probes[] = {{0, 0.01}, {0.4, 0.555}, {0.8, 1.1}, {0.9, 1.05}, {1.0, 1}, {2.0, 1}};
  double now = 0;
  for (const Probe &probe : probes) {
    SCOPED_TRACE(probe.at);
    // advance() takes a step, not a time, so the last probe's time is subtracted. The probes must
    // stay in ascending order, as the step is converted to an unsigned count.
    advance(probe.at - now);
    now = probe.at;
    EXPECT_NEAR(layer->presentationLayer()->transform().m11, probe.scale, 1e-9);
  }
  // Not removed on completion: it stays after its end.
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"scaleBounce"});
}

TEST_F(LayerAnimation, ForwardsFillHoldsTheEndValueOnlyWhileTheAnimationStays) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  // Differs from both ends of the fade, so a reading tells whether the animation or the layer
  // supplied it.
  layer->setOpacity(0.25);
  NSRef<CABasicAnimation *> fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(CGFloat(0));
  fade->setToValue(CGFloat(1));
  fade->setDuration(1);
  fade->setFillMode(kCAFillModeForwards);
  layer->addAnimation(fade.get(), "fade");
  // Moving the clock without running the main loop keeps the ended animation on the layer, which
  // is the only moment its fill can be seen here.
  TBXAdvanceTestHostClock(2 * kNanosecondsPerSecond);
  // Past its end, not yet removed: the fill holds 1.
  EXPECT_FLOAT_EQ(layer->presentationLayer()->opacity(), 1);
  // This removes the ended animation and its fill with it.
  runMainLoop();
  EXPECT_FLOAT_EQ(layer->presentationLayer()->opacity(), 0.25);
}

TEST_F(LayerAnimation, RemovedAndReplacedAnimationsReportUnfinishedOnTheMainRunLoop) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  NSRef<RecordingDelegate *> delegate = NSObject::make<RecordingDelegate>();
  // All three animations share one delegate, so its list also gives the order of their ends. It
  // notes key paths, not the keys they were added under, hence a different key path for each.
  auto animation = [&](const char *keyPath) {
    NSRef<CABasicAnimation *> made = CABasicAnimation::animationWithKeyPath(keyPath);
    made->setDuration(1);
    made->setDelegate(delegate.get());
    return made;
  };
  layer->addAnimation(animation("opacity").get(), "one");
  layer->addAnimation(animation("position").get(), "two");
  // The same key again replaces (removes) the first.
  layer->addAnimation(animation("anchorPoint").get(), "one");
  // The replacement goes to the end of the list instead of taking the old place of "one".
  EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"two", "one"}));
  EXPECT_TRUE(delegate->stops.empty());
  runMainLoop();
  ASSERT_EQ(delegate->stops.size(), 1u);
  EXPECT_EQ(delegate->stops[0].keyPath, "opacity");
  EXPECT_FALSE(delegate->stops[0].finished);

  // Removal by key and removal of all are both reported, in the order they were made: with the
  // replacement's report that makes three.
  layer->removeAnimationForKey("two");
  layer->removeAllAnimations();
  EXPECT_FALSE(layer->hasAnimations());
  runMainLoop();
  ASSERT_EQ(delegate->stops.size(), 3u);
  EXPECT_EQ(delegate->stops[1].keyPath, "position");
  EXPECT_EQ(delegate->stops[2].keyPath, "anchorPoint");
  EXPECT_FALSE(delegate->stops[1].finished || delegate->stops[2].finished);

  // Their ends, when the clock passes them, report nothing more.
  advance(2);
  EXPECT_EQ(delegate->stops.size(), 3u);
}

// The delegate is created outside the block so that it outlives the layer and could still record
// an end.
TEST_F(LayerAnimation, ADestroyedLayerEndsNothing) {
  NSRef<RecordingDelegate *> delegate = NSObject::make<RecordingDelegate>();
  {
    NSRef<CALayer *> layer = NSObject::make<CALayer>();
    NSRef<CABasicAnimation *> fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setDelegate(delegate.get());
    layer->addAnimation(fade.get(), "fade");
  }
  // Core Animation's default duration is a quarter of a second.
  advance(1);
  EXPECT_TRUE(delegate->stops.empty());
}

TEST(Transaction, TheChangeLogSaysWhetherEachChangeRanWithActions) {
  std::vector<std::string> log;
  TBXCALayerSetChangeLog(&log);
  NSRef<CALayer *> parent = NSObject::make<CALayer>();
  NSRef<CALayer *> child = NSObject::make<CALayer>();
  parent->addSublayer(child.get());
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  child->setOpacity(0.5);
  // The child stays alive without its parent because the test holds its own reference.
  child->removeFromSuperlayer();
  CATransaction::commit();
  // The log is a local vector reached through a pointer, so it is detached before the test ends.
  // The opacity change that follows must not appear in it.
  TBXCALayerSetChangeLog(nullptr);
  child->setOpacity(1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"addSublayer with actions", "setOpacity(0.5) without actions",
                                      "removeFromSuperlayer without actions"}));
}

TEST(Transaction, DisablingActionsHoldsForTheInnermostTransactionAndThoseWithin) {
  // Transaction state is static and outlasts a test, so this expects that earlier tests in the
  // process closed what they began.
  EXPECT_FALSE(CATransaction::disableActions());
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  CATransaction::begin();
  // The inner transaction has set nothing itself and takes the outer one's value.
  EXPECT_TRUE(CATransaction::disableActions());
  CATransaction::setDisableActions(false);
  EXPECT_FALSE(CATransaction::disableActions());
  CATransaction::commit();
  // The inner setting ended with its transaction, and the outer one's shows again.
  EXPECT_TRUE(CATransaction::disableActions());
  EXPECT_EQ(CATransaction::nestingLevel(), 1);
  CATransaction::commit();
  EXPECT_FALSE(CATransaction::disableActions());
  EXPECT_EQ(CATransaction::nestingLevel(), 0);
  // A commit with none open changes nothing.
  CATransaction::commit();
  EXPECT_EQ(CATransaction::nestingLevel(), 0);
}

} // namespace
