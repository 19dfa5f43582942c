// Slides and bounces: the layers they build under the owning host view, their animations and
// durations, and the visibility they leave.
#include "AnimationTestSupport.h"

#include "views/animation/AnimationDelegate.h"

#include "host/support/Debug.h"

#include <QuartzCore/CAShapeLayer.h>

namespace {

// Checks slides and bounces by walking the layers they build: a clip layer under the window's
// layer, with an image layer inside for a view that moves. A request hides the real views at once,
// the next commit adds the layers, and the clock carries the images to their end. Then the
// incoming view is shown, a commit removes the clip layer, and one more lets the Animation go. The
// duration tests skip the views and put animations straight on bare layers, so they need no window
// or commit.
CGPoint pointOf(const CAAnimationValue &value) {
  // std::get throws when the value holds another type, so an animation of sizes or numbers fails
  // the test instead of passing as a point.
  return std::get<CGPoint>(value);
}

using SlideTest = SlideSceneTest;

TEST_F(SlideTest, ASlideHidesBothViewsAndMovesTheirImagesOneWidthInsideAMaskedClipLayer) {
  Animation::SlideData data;
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, data));
  Animation *animation = container->GetAnimation();
  ASSERT_NE(animation, nullptr);
  // Both views are hidden as soon as the request is accepted, because their images stand in for
  // them until the end.
  EXPECT_FALSE(from->IsVisible());
  EXPECT_FALSE(to->IsVisible());
  EXPECT_EQ(animation->GetDelegate()->viewToUpdateVisibleID().lock().get(), to.get());
  // Nothing shows until the host commits.
  EXPECT_TRUE(windowLayer()->sublayers().empty());

  commit();
  ASSERT_EQ(windowLayer()->sublayers().size(), 1u);
  CALayer *clip = windowLayer()->sublayers()[0].get();
  EXPECT_TRUE(clip->masksToBounds());
  EXPECT_TRUE(CGRectEqualToRect(clip->frame(), CGRectMake(50, 20, 300, 100)));
  ASSERT_NE(dynamic_cast<CAShapeLayer *>(clip->mask()), nullptr);
  EXPECT_EQ(animation->GetDelegate()->layerWithAnimation(), clip);
  ASSERT_EQ(clip->sublayers().size(), 2u);

  struct Expected {
    const char *name;
    CGPoint from, to;
    bool hasDelegate;
  };
  // The order follows the clip layer's sublayers, outgoing first. Both images travel by the
  // container's width of 300, so they stay edge to edge throughout.
  const Expected expected[] = {{"outgoing", {0, 0}, {-300, 0}, false},
                               {"incoming", {300, 0}, {0, 0}, true}};
  for (size_t index = 0; index < 2; ++index) {
    SCOPED_TRACE(expected[index].name);
    CALayer *image = clip->sublayers()[index].get();
    EXPECT_NE(image->contents(), nullptr);
    EXPECT_EQ(image->animationKeys(), std::vector<std::string>{"AnimationPosition"});
    auto *slide = dynamic_cast<CABasicAnimation *>(image->animationForKey("AnimationPosition"));
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->keyPath(), "position");
    EXPECT_TRUE(CGPointEqualToPoint(pointOf(slide->fromValue()), expected[index].from));
    EXPECT_TRUE(CGPointEqualToPoint(pointOf(slide->toValue()), expected[index].to));
    // A width of 300 gives 0.1 + 300 / 4000 = 0.175 seconds; the SlideDuration cases below pin the
    // other points.
    EXPECT_DOUBLE_EQ(slide->duration(), 0.175);
    // With the delegate on the incoming image alone, the end of the slide is reported once and not
    // per image.
    EXPECT_EQ(slide->delegate() != nullptr, expected[index].hasDelegate);
    // The model already stands where the slide ends.
    EXPECT_TRUE(CGPointEqualToPoint(image->position(), expected[index].to));
  }
}

TEST_F(SlideTest, TheOtherDirectionMirrorsTheSlide) {
  Animation::SlideData data;
  // The default direction moves the images towards negative x. With false the signs flip: outgoing
  // goes from 0 to 300, incoming from -300 to 0.
  data.direction = false;
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, data));
  commit();
  CALayer *clip = windowLayer()->sublayers()[0].get();
  auto *outgoing =
      dynamic_cast<CABasicAnimation *>(clip->sublayers()[0]->animationForKey("AnimationPosition"));
  auto *incoming =
      dynamic_cast<CABasicAnimation *>(clip->sublayers()[1]->animationForKey("AnimationPosition"));
  ASSERT_TRUE(outgoing && incoming);
  // The outgoing image starts one width to the right and leaves to the right.
  EXPECT_TRUE(CGPointEqualToPoint(pointOf(outgoing->fromValue()), CGPointMake(0, 0)));
  EXPECT_TRUE(CGPointEqualToPoint(pointOf(outgoing->toValue()), CGPointMake(300, 0)));
  EXPECT_TRUE(CGPointEqualToPoint(pointOf(incoming->fromValue()), CGPointMake(-300, 0)));
  EXPECT_TRUE(CGPointEqualToPoint(pointOf(incoming->toValue()), CGPointMake(0, 0)));
}

TEST_F(SlideTest, ASlideWithoutASecondViewIsABounce) {
  struct Case {
    bool direction;
    CGPoint values[3];
  };
  // The bounce goes out by a fifth of the width, 300 / 5 = 60, and comes back to where it started.
  const Case cases[] = {{true, {{0, 0}, {-60, 0}, {0, 0}}}, {false, {{0, 0}, {60, 0}, {0, 0}}}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.direction);
    Animation::SlideData data;
    data.direction = test.direction;
    ASSERT_TRUE(Animation::SlideViewsBounce(from.get(), true, data));
    // A bounce brings back the view it moved, so the view to show at the end is the outgoing one
    // itself.
    EXPECT_EQ(container->GetAnimation()->GetDelegate()->viewToUpdateVisibleID().lock().get(),
              from.get());
    commit();
    // Both cases share the window, so the second relies on the first having emptied the sublayers
    // and released its Animation at the end of the loop body.
    CALayer *clip = windowLayer()->sublayers().back().get();
    ASSERT_EQ(clip->sublayers().size(), 1u);
    CALayer *image = clip->sublayers()[0].get();
    EXPECT_EQ(image->animationKeys(), std::vector<std::string>{"positionBounce"});
    auto *bounce = dynamic_cast<CAKeyframeAnimation *>(image->animationForKey("positionBounce"));
    ASSERT_NE(bounce, nullptr);
    EXPECT_EQ(bounce->keyPath(), "position");
    ASSERT_EQ(bounce->values().size(), 3u);
    for (int index = 0; index < 3; ++index)
      EXPECT_TRUE(CGPointEqualToPoint(pointOf(bounce->values()[index]), test.values[index]));
    EXPECT_EQ(bounce->keyTimes(), (std::vector<CGFloat>{0, 0.5, 1}));
    EXPECT_EQ(bounce->fillMode(), kCAFillModeForwards);
    EXPECT_DOUBLE_EQ(bounce->duration(), static_cast<double>(0.28f));
    EXPECT_NE(bounce->delegate(), nullptr);

    // 0.28f widens to slightly more than 0.28, so the clock goes a millisecond past it.
    advance(0.281);
    EXPECT_TRUE(from->IsVisible());
    commit();
    commit();
    EXPECT_TRUE(windowLayer()->sublayers().empty());
    EXPECT_EQ(container->GetAnimation(), nullptr);
  }
}

TEST(SlideDuration, GrowsWithTheWidthAndTheFactorUpToAThirdOfASecond) {
  struct Case {
    double width;
    float factor;
    double seconds;
  };
  // The rows fit 0.1 + width * factor / 4000 seconds, capped at 0.3. A width of 200 at factor 2
  // gives 0.1 + 0.1 = 0.2, a width of 1000 would give 0.35 and is cut to 0.3, and a width of 0
  // leaves the base of 0.1.
  const Case cases[] = {{300, 1, 0.175}, {1000, 1, 0.3}, {200, 2, 0.2}, {0, 1, 0.1}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.width);
    NSRef<CALayer *> layer = NSObject::make<CALayer>();
    layer->setFrame(CGRectMake(0, 0, test.width, 50));
    // The slide takes its width from the layer's frame, so the frame must be set first. The
    // delegate may be null.
    Animation::AddSlideAnimationFromLayer(layer.get(), nullptr, true, test.factor);
    EXPECT_NEAR(layer->animationForKey("AnimationPosition")->duration(), test.seconds, 1e-6);
  }
}

TEST(SlowAnimationSwitch, MakesEverySlideBouncePopoverAndDismissPhaseLastTwoSeconds) {
  // The bit is global, so it has to be cleared again before other tests run.
  Zenth::gDebugger.SetBit(30, true);
  NSRef<AnimationDelegate *> delegate = NSObject::make<AnimationDelegate>();
  NSRef<CALayer *> slide = NSObject::make<CALayer>();
  slide->setFrame(CGRectMake(0, 0, 300, 50));
  Animation::AddSlideAnimationFromLayer(slide.get(), delegate.get(), true, 1);
  NSRef<CALayer *> bounce = NSObject::make<CALayer>();
  Animation::AddSlideBounceAnimationFromLayer(bounce.get(), delegate.get(), true, 1);
  NSRef<CALayer *> show = NSObject::make<CALayer>();
  Animation::AddPopoverShowAnimationToLayer(show.get(), delegate.get(), CGPointMake(0.5, 0.5));
  NSRef<CALayer *> dismiss = NSObject::make<CALayer>();
  Animation::AddPopoverDismissAnimationToLayer(dismiss.get(), delegate.get());
  // Clearing the bit before the checks does no harm, because the durations were fixed when the
  // animations were added.
  Zenth::gDebugger.SetBit(30, false);

  for (CALayer *layer : {slide.get(), bounce.get(), show.get(), dismiss.get()}) {
    for (const std::string &key : layer->animationKeys()) {
      SCOPED_TRACE(key);
      EXPECT_EQ(layer->animationForKey(key)->duration(), 2.0);
    }
  }
  // The inner loop would pass on a layer with no animations at all; this makes sure the show
  // contributed its four.
  EXPECT_EQ(show->animationKeys().size(), 4u);
}

TEST_F(SlideTest, TheSlideEndsWithTheIncomingViewShownThenItsLayersGoThenTheAnimation) {
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  commit();
  // 0.174 and then 0.001 add up to exactly the 0.175 second duration, so the two checks bracket
  // the end to within a millisecond.
  advance(0.174);
  EXPECT_FALSE(to->IsVisible());
  advance(0.001);
  // The end: the view's visibility at once, the layers at the next commit, the animation after
  // the commit that follows.
  EXPECT_TRUE(to->IsVisible());
  EXPECT_FALSE(from->IsVisible());
  EXPECT_EQ(windowLayer()->sublayers().size(), 1u);
  commit();
  EXPECT_TRUE(windowLayer()->sublayers().empty());
  // The Animation outlives its layers by one commit, so GetAnimation() is not a sign that anything
  // is still on screen.
  EXPECT_NE(container->GetAnimation(), nullptr);
  commit();
  EXPECT_EQ(container->GetAnimation(), nullptr);
}

TEST_F(SlideTest, WithoutAnimateTheRunningSlideIsAbortedAndNothingStarts) {
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  commit();
  // The views are swapped, but with animate false nothing is set up for them; the call merely
  // aborts the slide under way and answers false.
  EXPECT_FALSE(Animation::SlideViews(to.get(), from.get(), false, {}));
  EXPECT_EQ(container->GetAnimation(), nullptr);
  commit();
  // The clip layer is still there after this commit. Its images have lost their animations, but
  // the clean-up waits for the main loop to deliver their end.
  CALayer *clip = windowLayer()->sublayers()[0].get();
  for (const NSRef<CALayer *> &image : clip->sublayers())
    EXPECT_FALSE(image->hasAnimations());
  // The removals end the slide the usual way: no revert, so the incoming view shows.
  runMainLoop();
  EXPECT_TRUE(to->IsVisible());
  commit();
  EXPECT_TRUE(windowLayer()->sublayers().empty());
}

TEST_F(SlideTest, NoContainerNoHostViewOrNothingVisibleStartsNothing) {
  std::shared_ptr<DrawnView> loose = Drawn({0, 0, 10, 10}, igColor(0, 0, 0, 1));
  // The view has no parent and so no container to slide in; that is refused with or without
  // animate.
  EXPECT_FALSE(Animation::SlideViews(loose.get(), nullptr, true, {}));
  EXPECT_FALSE(Animation::SlideViews(loose.get(), nullptr, false, {}));

  // A tree in no window: its views are orphaned, so nothing is visible.
  std::shared_ptr<DrawnView> outside = Drawn({0, 0, 100, 100}, igColor(1, 1, 1, 1));
  std::shared_ptr<DrawnView> child = Drawn({0, 0, 50, 50}, igColor(1, 0, 0, 1));
  outside->AddChild(child);
  EXPECT_FALSE(Animation::SlideViews(child.get(), nullptr, true, {}));
  EXPECT_EQ(outside->GetAnimation(), nullptr);

  // A container scrolled wholly out of its clipping parent.
  container->SetClippedByParent(true);
  // The window is 400 wide and the container now spans 500 to 800, so no part of it can be seen.
  container->SetFrame({500, 20, 300, 100}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  EXPECT_FALSE(Animation::SlideViews(from.get(), to.get(), true, {}));
  EXPECT_EQ(container->GetAnimation(), nullptr);
  // A refused request must not hide the views, since no images would stand in for them and nothing
  // would show them again.
  EXPECT_TRUE(from->IsVisible());
  commit();
  EXPECT_TRUE(windowLayer()->sublayers().empty());
}

} // namespace
