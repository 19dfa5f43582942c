// Popovers: the show growing from the anchor and fading in, the dismiss fading out, requests
// while one runs, and a view with no layer of its own.
#include "AnimationTestSupport.h"

#include "views/animation/AnimationDelegate.h"

namespace {

// Checks popover shows and dismisses from the request to the release, by reading the Core
// Animation objects left on the popover's host layer. Set-up commits a visible popover that has a
// layer; a request then gives the view an Animation, and the next commit puts the animations on
// the layer. Advancing the clock past the duration settles the visibility, and later commits clean
// up and let the Animation go. Tests must keep that order, since the layer shows nothing of a
// request before its commit.
class PopoverTest : public AnimationTest {
protected:
  void SetUp() override {
    AnimationTest::SetUp();
    popover = Drawn({100, 50, 80, 40}, igColor(0, 0.5, 0, 1), true);
    // The plain view in the last test also has a host view but not this flag, and its host view
    // ends up without a layer.
    popover->inFront = true;
    top->AddChild(popover);
    commit();
    // The tests use layer() without checking it, so a missing layer has to stop them here.
    ASSERT_NE(layer(), nullptr);
  }
  CALayer *layer() const { return HostViewOf(*popover)->layer(); }
  // The anchor is handed over as a callback in the view's own coordinates: (40, 0) is halfway
  // along the 80-wide view's edge at y = 0.
  bool popoverRequest(bool show, bool animate = true) {
    return Animation::Popover(popover.get(), show, animate,
                              [] { return Zenth::CoordPoint(40, 0); });
  }

  std::shared_ptr<DrawnView> popover;
};

// Gives null both when the key is absent and when the animation is of another kind, so callers
// assert on the result before using it.
template <class Kind> Kind *animationOf(CALayer *layer, const std::string &key) {
  return dynamic_cast<Kind *>(layer->animationForKey(key));
}

TEST_F(PopoverTest, TheShowGrowsFromTheNormalisedAnchorAndFadesInForAThirdOfASecond) {
  ASSERT_TRUE(popoverRequest(true));
  AnimationDelegate *delegate = popover->GetAnimation()->GetDelegate();
  // The popover is already visible after set-up, yet a show records hidden as its starting state;
  // that is the state a dismiss in mid-show goes back to.
  EXPECT_FALSE(delegate->viewWasVisible());
  EXPECT_TRUE(delegate->viewIsVisible());
  EXPECT_FALSE(delegate->removeLayer());
  commit();
  EXPECT_EQ(delegate->layerWithAnimation(), layer());
  EXPECT_EQ(layer()->animationKeys(),
            (std::vector<std::string>{"anchorPointAnimation", "positionAnimation", "scaleBounce",
                                      "opacityAnimation"}));
  // Widening 0.33f gives about 0.330000013, so an exact comparison with the double 0.33 would
  // fail.
  const double duration = static_cast<double>(0.33f);

  auto *anchor = animationOf<CABasicAnimation>(layer(), "anchorPointAnimation");
  ASSERT_NE(anchor, nullptr);
  // (40, 0) in the 80 x 40 view.
  EXPECT_TRUE(CGPointEqualToPoint(std::get<CGPoint>(anchor->fromValue()), CGPointMake(0.5, 0)));
  EXPECT_TRUE(CGPointEqualToPoint(std::get<CGPoint>(anchor->toValue()), CGPointMake(0.5, 0)));
  // The host view's layer sits at its frame's origin with its anchor point there; the position
  // that keeps it in place with the anchor point at the anchor is one anchor further.
  auto *position = animationOf<CABasicAnimation>(layer(), "positionAnimation");
  ASSERT_NE(position, nullptr);
  // Frame origin (100, 50) plus anchor (40, 0) gives (140, 50). Start and end are equal, so the
  // layer is held in place while it scales.
  EXPECT_TRUE(CGPointEqualToPoint(std::get<CGPoint>(position->fromValue()), CGPointMake(140, 50)));
  EXPECT_TRUE(CGPointEqualToPoint(std::get<CGPoint>(position->toValue()), CGPointMake(140, 50)));

  auto *scale = animationOf<CAKeyframeAnimation>(layer(), "scaleBounce");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->keyPath(), "transform");
  // With the key times below, the scale overshoots to 1.1 at 0.8 of the duration, about 0.264
  // seconds in, and settles at 1 by the end.
  const CGFloat scales[] = {0.01, 1.1, 1};
  ASSERT_EQ(scale->values().size(), 3u);
  for (int index = 0; index < 3; ++index) {
    const CATransform3D value = std::get<CATransform3D>(scale->values()[index]);
    EXPECT_TRUE(CATransform3DEqualToTransform(
        value, CATransform3DMakeScale(scales[index], scales[index], 1)));
  }
  EXPECT_EQ(scale->keyTimes(), (std::vector<CGFloat>{0, 0.8, 1}));
  EXPECT_EQ(scale->fillMode(), kCAFillModeForwards);

  auto *fade = animationOf<CABasicAnimation>(layer(), "opacityAnimation");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(std::get<CGFloat>(fade->fromValue()), 0);
  EXPECT_EQ(std::get<CGFloat>(fade->toValue()), 1);
  EXPECT_NE(fade->delegate(), nullptr);
  for (CAAnimation *each :
       {static_cast<CAAnimation *>(anchor), static_cast<CAAnimation *>(position),
        static_cast<CAAnimation *>(scale), static_cast<CAAnimation *>(fade)})
    EXPECT_EQ(each->duration(), duration);
  EXPECT_FLOAT_EQ(layer()->opacity(), 1);

  // 0.331 passes the widened 0.33f; exactly 0.33 would stop about 13 nanoseconds before the end.
  advance(0.331);
  EXPECT_TRUE(popover->IsVisible());
  commit();
  commit();
  EXPECT_EQ(popover->GetAnimation(), nullptr);
  EXPECT_FALSE(layer()->hasAnimations());
}

TEST_F(PopoverTest, TheNormalisedAnchorIsKeptInSinglePrecision) {
  ASSERT_TRUE(
      Animation::Popover(popover.get(), true, true, [] { return Zenth::CoordPoint(10, 7); }));
  commit();
  auto *anchor = animationOf<CABasicAnimation>(layer(), "anchorPointAnimation");
  ASSERT_NE(anchor, nullptr);
  const CGPoint kept = std::get<CGPoint>(anchor->fromValue());
  EXPECT_EQ(kept.x, 0.125);
  // 10 / 80 is 0.125, which a float holds exactly, but 7 / 40 is not representable, so y tells a
  // float quotient from a double one.
  EXPECT_EQ(kept.y, static_cast<double>(7.0f / 40.0f));
  EXPECT_NE(kept.y, 7.0 / 40.0);
}

TEST_F(PopoverTest, TheDismissFadesOutThenHidesTheViewAndResetsItsOpacity) {
  ASSERT_TRUE(popoverRequest(false));
  commit();
  EXPECT_EQ(layer()->animationKeys(), std::vector<std::string>{"opacityAnimation"});
  auto *fade = animationOf<CABasicAnimation>(layer(), "opacityAnimation");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(std::get<CGFloat>(fade->fromValue()), 1);
  EXPECT_EQ(std::get<CGFloat>(fade->toValue()), 0);
  EXPECT_EQ(fade->duration(), static_cast<double>(0.2f));
  // The layer's own opacity is already at the end value, so the popover does not flash back when
  // the fade is removed, though the view still counts as visible.
  EXPECT_FLOAT_EQ(layer()->opacity(), 0);
  EXPECT_TRUE(popover->IsVisible());

  advance(0.201);
  EXPECT_FALSE(popover->IsVisible());
  commit();
  // The opacity returns to 1 only after the view is hidden; left at 0, the layer would stay
  // transparent when shown again.
  EXPECT_FLOAT_EQ(layer()->opacity(), 1);
  commit();
  EXPECT_EQ(popover->GetAnimation(), nullptr);
}

TEST_F(PopoverTest, ADismissDuringTheShowRevertsItAndHidesThePopoverWithoutAnimation) {
  ASSERT_TRUE(popoverRequest(true));
  commit();
  // 0.1 seconds is well inside the 0.33 second show, so the dismiss meets a live animation.
  advance(0.1);
  ASSERT_TRUE(popoverRequest(false));
  EXPECT_EQ(popover->GetAnimation(), nullptr);
  commit();
  // The show's animations are gone and none took their place.
  EXPECT_FALSE(layer()->hasAnimations());
  // The popover stays transparent until the main loop delivers the end and hides it; the next
  // commit then resets the opacity.
  EXPECT_FLOAT_EQ(layer()->opacity(), 0);
  runMainLoop();
  EXPECT_FALSE(popover->IsVisible());
  commit();
  EXPECT_FLOAT_EQ(layer()->opacity(), 1);
  EXPECT_FALSE(popover->IsVisible());
}

TEST_F(PopoverTest, ASecondShowDuringTheShowChangesNothing) {
  ASSERT_TRUE(popoverRequest(true));
  commit();
  Animation *running = popover->GetAnimation();
  CAAnimation *fade = layer()->animationForKey("opacityAnimation");
  EXPECT_TRUE(popoverRequest(true));
  // The answer follows the animate argument, but neither call touches the running show: the same
  // Animation and the same fade object are still there after a commit.
  EXPECT_FALSE(popoverRequest(true, false));
  commit();
  EXPECT_EQ(popover->GetAnimation(), running);
  EXPECT_EQ(layer()->animationForKey("opacityAnimation"), fade);
}

TEST_F(PopoverTest, WithoutAnimateNothingStarts) {
  // A refused dismiss leaves the view visible, so hiding it is then up to the caller.
  EXPECT_FALSE(popoverRequest(false, false));
  EXPECT_EQ(popover->GetAnimation(), nullptr);
  EXPECT_TRUE(popover->IsVisible());
}

TEST_F(PopoverTest, AViewWithoutALayerBackedHostViewEndsAtOnceWithItsFinalVisibility) {
  std::shared_ptr<DrawnView> plain = Drawn({10, 10, 40, 40}, igColor(1, 0, 0, 1), true);
  top->AddChild(plain);
  commit();
  ASSERT_NE(HostViewOf(*plain), nullptr);
  ASSERT_EQ(HostViewOf(*plain)->layer(), nullptr);

  ASSERT_TRUE(Animation::Popover(plain.get(), false, true, [] { return Zenth::CoordPoint(); }));
  commit();
  // With no layer to animate, the commit itself brings the end, without the clock moving.
  EXPECT_FALSE(plain->IsVisible());
  commit();
  EXPECT_EQ(plain->GetAnimation(), nullptr);
  // A later show runs as a new animation, not as a request during a live one.
  plain->SetVisible(false);
  ASSERT_TRUE(Animation::Popover(plain.get(), true, true, [] { return Zenth::CoordPoint(); }));
  EXPECT_TRUE(plain->IsVisible());
  // The end's three steps, each at a commit: visibility, clean-up, letting go.
  commit();
  commit();
  // After two commits the Animation is still attached, so a caller that takes a null
  // GetAnimation() as the end must wait for the third.
  EXPECT_NE(plain->GetAnimation(), nullptr);
  commit();
  EXPECT_EQ(plain->GetAnimation(), nullptr);
}

} // namespace
