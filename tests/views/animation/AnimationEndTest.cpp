// How view animations end when something cuts in: an abort before the host has committed the
// build, a view destroyed on the way, a new animation on the same view, the tree changing above
// an animated view, and switching animations back on.
#include "AnimationTestSupport.h"

#include "views/animation/AnimationDelegate.h"
#include "views/core/Pictor.h"

namespace {

using EndTest = SlideSceneTest;

TEST_F(EndTest, AnAbortBeforeTheCommitLetsTheBuildRunFirstThenEndsTheSlideTheUsualWay) {
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  // The call with false starts nothing and returns false, but it still takes the running slide off
  // the container, before any layer has been built.
  EXPECT_FALSE(Animation::SlideViews(from.get(), to.get(), false, {}));
  EXPECT_EQ(container->GetAnimation(), nullptr);

  // The build was already waiting for this commit and still runs, so the layers appear although
  // the slide is over.
  commit();
  // Built, then its animations removed at once.
  ASSERT_EQ(windowLayer()->sublayers().size(), 1u);
  CALayer *clip = windowLayer()->sublayers()[0].get();
  // The clip layer holds one image for each of the two views.
  ASSERT_EQ(clip->sublayers().size(), 2u);
  for (const NSRef<CALayer *> &image : clip->sublayers())
    EXPECT_FALSE(image->hasAnimations());
  // The view coming in stays hidden until the main run loop reports that the animations have
  // ended.
  EXPECT_FALSE(to->IsVisible());

  // The removal ends the slide: the final visibility, then the layers, then the animation.
  runMainLoop();
  EXPECT_TRUE(to->IsVisible());
  EXPECT_FALSE(from->IsVisible());
  commit();
  EXPECT_TRUE(windowLayer()->sublayers().empty());
  // The animation's own end comes one commit after its layers go; this lets it happen within the
  // test.
  commit();
}

TEST_F(EndTest, AViewDestroyedDuringItsSlideIsNotTouchedAndTheLayersStillGo) {
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  commit();
  // Taking the view out of the tree and dropping the test's pointer destroys it while the slide is
  // still playing.
  to->RemoveFromParent();
  to.reset();
  advance(0.2);
  // Nothing to show: the clean-up runs at once.
  EXPECT_TRUE(windowLayer()->sublayers().empty());
  // The animation object outlives its layers by one commit.
  EXPECT_NE(container->GetAnimation(), nullptr);
  commit();
  EXPECT_EQ(container->GetAnimation(), nullptr);
}

TEST_F(EndTest, APopoverViewDestroyedDuringItsAnimationStillHasItsLayerReset) {
  std::shared_ptr<DrawnView> popover = Drawn({100, 50, 80, 40}, igColor(0, 1, 0, 1), true);
  popover->inFront = true;
  top->AddChild(popover);
  commit();
  // Keeps the layer alive after its view is gone, since the checks below still read it.
  NSRef<CALayer *> layer = NSRef<CALayer *>::retain(HostViewOf(*popover)->layer());
  ASSERT_TRUE(Animation::Popover(popover.get(), false, true, [] { return Zenth::CoordPoint(); }));
  commit();
  EXPECT_FLOAT_EQ(layer->opacity(), 0);
  popover->RemoveFromParent();
  popover.reset();
  advance(0.3);
  // Closing left the opacity at 0. It returns to 1 with the view destroyed, so the reset must work
  // on the layer itself.
  EXPECT_FLOAT_EQ(layer->opacity(), 1);
  commit();
}

TEST_F(EndTest, ANewAnimationOnTheViewAbortsTheRunningOneWithoutRevert) {
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  commit();
  Animation *first = container->GetAnimation();
  // Retained so that the delegate can still be questioned after its animation has ended.
  NSRef<AnimationDelegate *> firstDelegate =
      NSRef<AnimationDelegate *>::retain(first->GetDelegate());
  // Used only to compare addresses. Both clips exist side by side before the first is removed, so
  // they cannot share one.
  CALayer *firstClip = windowLayer()->sublayers()[0].get();

  ASSERT_TRUE(Animation::SlideViews(to.get(), from.get(), true, {}));
  Animation *second = container->GetAnimation();
  EXPECT_NE(second, first);
  // The first no longer updates a view: only the second decides what shows.
  EXPECT_TRUE(firstDelegate->viewToUpdateVisibleID().expired());
  commit();
  ASSERT_EQ(windowLayer()->sublayers().size(), 2u);
  runMainLoop();
  // The first's layers are gone at once, the second's play on.
  ASSERT_EQ(windowLayer()->sublayers().size(), 1u);
  EXPECT_NE(windowLayer()->sublayers()[0].get(), firstClip);
  commit();
  // The first has let go of its animation, and its ending must not clear the second from the
  // container.
  EXPECT_EQ(firstDelegate->animationObj(), nullptr);
  EXPECT_EQ(container->GetAnimation(), second);

  advance(0.2);
  // The second slide runs the other way, so the view that was leaving in the first is the one left
  // showing.
  EXPECT_TRUE(from->IsVisible());
  EXPECT_FALSE(to->IsVisible());
  // One commit removes the layers, the next ends the animation.
  commit();
  commit();
  EXPECT_EQ(container->GetAnimation(), nullptr);
  EXPECT_TRUE(windowLayer()->sublayers().empty());
}

TEST_F(EndTest, OrphaningOrMovingAnAnimatedViewAbortsItsAnimationThroughTheTree) {
  struct Case {
    const char *name;
    std::function<void(DrawnView &popover, DrawnView &holder)> change;
  };
  const Case cases[] = {
      {"orphaned", [](DrawnView &popover, DrawnView &) { popover.RemoveFromParent(); }},
      {"ancestor moved",
       [](DrawnView &, DrawnView &holder) {
         // Only the holder is changed; the animated popover below it has to notice.
         holder.SetAffineTransform(Zenth::Coord3x3Matrix::CreateAffineTranslation(5, 5));
       }},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    std::shared_ptr<DrawnView> holder = Drawn({0, 0, 400, 200}, igColor(1, 1, 1, 1));
    std::shared_ptr<DrawnView> popover = Drawn({100, 50, 80, 40}, igColor(0, 1, 0, 1), true);
    popover->inFront = true;
    holder->AddChild(popover);
    top->AddChild(holder);
    commit();
    NSRef<CALayer *> layer = NSRef<CALayer *>::retain(HostViewOf(*popover)->layer());
    ASSERT_TRUE(Animation::Popover(popover.get(), true, true, [] { return Zenth::CoordPoint(); }));
    commit();
    // Without this, finding no animations later would prove nothing.
    ASSERT_TRUE(layer->hasAnimations());

    test.change(*popover, *holder);
    // The view drops its animation as soon as the tree changes, while the layer keeps playing
    // until the next commit.
    EXPECT_EQ(popover->GetAnimation(), nullptr);
    commit();
    EXPECT_FALSE(layer->hasAnimations());
    // Lets the aborted animation finish its clean-up, so the next case starts with nothing
    // pending.
    runMainLoop();
    commit();
    commit();
    holder->RemoveFromParent();
  }
}

TEST_F(EndTest, CleanUpChangesTheLayersInATransactionWithoutActions) {
  std::shared_ptr<DrawnView> popover = Drawn({100, 50, 80, 40}, igColor(0, 1, 0, 1), true);
  popover->inFront = true;
  top->AddChild(popover);
  commit();
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, {}));
  // A slide and a closing popover run together so that both clean-ups land in one log.
  ASSERT_TRUE(Animation::Popover(popover.get(), false, true, [] { return Zenth::CoordPoint(); }));
  commit();
  std::vector<std::string> log;
  // Logging starts after the build's commit, so only the clean-up's changes are recorded.
  TBXCALayerSetChangeLog(&log);
  advance(0.3);
  commit();
  // The log is a local variable, so it has to be detached before the test returns.
  TBXCALayerSetChangeLog(nullptr);
  // "Without actions" matters because Core Animation would otherwise fade the opacity change with
  // an implicit animation.
  EXPECT_EQ(log, (std::vector<std::string>{"removeFromSuperlayer without actions",
                                           "setOpacity(1) without actions"}));
}

class MessageCountingView : public BaseBackedView {
public:
  void OnMessage(unsigned long long, const void *, unsigned long) override { ++messages; }
  int messages = 0;
};

TEST_F(EndTest, SwitchingAnimationsOnDeliversHeldMessagesOnlyWhenTheyWereOff) {
  std::shared_ptr<MessageCountingView> view = IView::Create<MessageCountingView>();
  top->AddChild(view);
  // The message is only queued here; the counter stays at 0 until something delivers it.
  IView::PostMessage(view.get(), nullptr, 0, 7, 0, Pictor::GetDefaultInstance());
  // Animations are already on, so this changes nothing and must not deliver the message.
  Animation::SetAllowAnimation(true);
  EXPECT_EQ(view->messages, 0);
  Animation::SetAllowAnimation(false);
  EXPECT_FALSE(view->GetAllowAnimation());
  EXPECT_EQ(view->messages, 0);
  // Going from off to on is the one step that delivers, and it does so once.
  Animation::SetAllowAnimation(true);
  EXPECT_EQ(view->messages, 1);
  EXPECT_TRUE(view->GetAllowAnimation());
}

} // namespace
