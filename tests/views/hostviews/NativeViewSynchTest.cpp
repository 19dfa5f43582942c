// Keeping host views in step with the tree: creation, frames and order reaching AppKit on the
// host's commit, rotation, display requests, visibility, moves between parents, the life of a
// view with a frame update waiting, images of views and their debug text. The tree is driven from
// a second thread, as the host drives it, while the main thread serves AppKit.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "tests/support/runloop/MainRunLoopHarness.h"
#include "views/queues/PTPerformQueue.h"

#include <AppKit/NSImage.h>
#include <AppKit/NSMainThreadChecker.h>
#include <QuartzCore/CALayer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

const igColor kBlue(0, 0, 1, 1);

// Attachments, frames, order and visibility wait in this queue, so a test has to commit before it
// reads them from the host views.
void commitNativeUI() {
  PTPerformQueue::nativeUIQueue()->commit();
}

// The violation count is shared by the whole process, so it is cleared before each test; any
// AppKit use from the wrong thread then fails the test that caused it.
class NativeViewSynch : public ::testing::Test {
protected:
  void SetUp() override { TBXMainThreadViolationResetCount(); }
  void TearDown() override { EXPECT_EQ(TBXMainThreadViolationCount(), 0u); }
};

TEST_F(NativeViewSynch, AViewThatWantsNoHostViewGetsNoneAndSynchronisingDoesNothing) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto drawn = DrawnView::Make({10, 10, 30, 30}, kBlue, false);
  top->AddChild(drawn);
  // Even when asked directly, a view without a host view posts no frame, as the empty
  // synchedFrames shows after the commit.
  drawn->SynchNativeView();
  commitNativeUI();
  EXPECT_EQ(drawn->GetNativeView(), nullptr);
  EXPECT_TRUE(drawn->synchedFrames.empty());
  EXPECT_TRUE(top->ContentView()->subviews().empty());
  EXPECT_EQ(drawn->DebugStrNativeView(), "");
}

TEST_F(NativeViewSynch, CreationFromTheHostsThreadWaitsForTheMainThreadAndFramesWaitForTheCommit) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto drawn = DrawnView::Make({10, 20, 30, 40}, kBlue);
  // These start with values the checks below reject, so the test fails if the host's function
  // never runs.
  NSRect frameBeforeCommit = NSMakeRect(-1, -1, -1, -1);
  bool attachedBeforeCommit = true;
  bool hostViewMadeOnReturn = false;
  // The function runs on a second thread while this one serves the main run loop. Both are needed:
  // creation waits for the main thread, so the host view exists as soon as the call returns.
  tbx_test::RunMainLoopWhileHostRuns([&] {
    drawn->CreateNativeViewIfNeeded();
    hostViewMadeOnReturn = HostViewOf(*drawn) != nullptr;
    top->AddChild(drawn);
    // Several synchronisations before one commit: all applied in order, the last one winning.
    drawn->SetFrame({15, 25, 30, 40}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    drawn->SetFrame({50, 30, 60, 20}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    // Only the making of the host view was immediate. Until the commit it still has a zero frame
    // and no superview, although the tree has already moved on twice.
    frameBeforeCommit = HostViewOf(*drawn)->frame();
    attachedBeforeCommit = HostViewOf(*drawn)->superview() != nullptr;
    commitNativeUI();
  });
  EXPECT_TRUE(hostViewMadeOnReturn);
  EXPECT_FALSE(attachedBeforeCommit);
  EXPECT_TRUE(NSEqualRects(frameBeforeCommit, CGRectZero));
  NativeView_Mac *hostView = HostViewOf(*drawn);
  EXPECT_EQ(hostView->superview(), top->ContentView());
  EXPECT_TRUE(NSEqualRects(hostView->frame(), NSMakeRect(50, 30, 60, 20)));
  EXPECT_TRUE(NSEqualRects(hostView->bounds(), NSMakeRect(0, 0, 60, 20)));
  // Every push is applied in order (a frame change may push its steps too); the last one wins.
  const std::vector<Zenth::CoordRect> &applied = drawn->synchedFrames;
  ASSERT_FALSE(applied.empty());
  const auto first = std::find(applied.begin(), applied.end(), Zenth::CoordRect(10, 20, 30, 40));
  // This search starts where the first one ended, so it proves the order and not just that both
  // frames were applied. If the first is missing, the second is reported missing too.
  const auto second = std::find(first, applied.end(), Zenth::CoordRect(15, 25, 30, 40));
  EXPECT_NE(second, applied.end());
  EXPECT_EQ(applied.back(), Zenth::CoordRect(50, 30, 60, 20));
}

TEST_F(NativeViewSynch, CreationOnTheMainThreadOutsideAPassRunsAtOnce) {
  auto drawn = DrawnView::Make({0, 0, 10, 10}, kBlue);
  // On the main thread there is nothing to wait for, so neither a run loop nor a commit is needed
  // before the check.
  drawn->CreateNativeViewIfNeeded();
  EXPECT_NE(HostViewOf(*drawn), nullptr);
}

TEST_F(NativeViewSynch, RotationPivotsAboutTheCornerTheAngleNamesAndZeroChangesNothing) {
  auto drawn = DrawnView::Make({0, 0, 10, 10}, kBlue);
  drawn->CreateNativeViewIfNeeded();
  NativeView_Mac *hostView = HostViewOf(*drawn);
  hostView->setFrame(NSMakeRect(10, 20, 100, 50));
  drawn->SetNativeRotation(0);
  EXPECT_TRUE(NSEqualRects(hostView->frame(), NSMakeRect(10, 20, 100, 50)));
  EXPECT_EQ(hostView->frameRotation(), 0);
  drawn->SetNativeRotation(90);
  const NSRect rotated = hostView->frame();
  // The tree and AppKit count angles in opposite directions: 90 becomes 360 - 90 = 270, and the
  // 100 by 50 frame becomes 50 by 100.
  EXPECT_EQ(hostView->frameRotation(), 270);
  EXPECT_DOUBLE_EQ(rotated.size.width, 50);
  EXPECT_DOUBLE_EQ(rotated.size.height, 100);
  // The pivot (10, 70), the bottom-left corner, stays where it was: a corner of the new frame.
  const bool pivotIsACorner =
      (std::abs(rotated.origin.x - 10) < 1e-9 || std::abs(CGRectGetMaxX(rotated) - 10) < 1e-9) &&
      (std::abs(rotated.origin.y - 70) < 1e-9 || std::abs(CGRectGetMaxY(rotated) - 70) < 1e-9);
  EXPECT_TRUE(pivotIsACorner) << rotated.origin.x << ", " << rotated.origin.y;
}

TEST_F(NativeViewSynch, PendingDisplayOfTheZeroRectRefreshesTheWholeLayerOtherwiseOnlyItsRect) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto drawn = DrawnView::Make({10, 10, 80, 60}, kBlue);
  top->AddChild(drawn);
  commitNativeUI();
  NativeView_Mac *hostView = HostViewOf(*drawn);
  (void)hostView->takeDirtyRects();
  // The zero rect stands for the whole view, not for nothing, so the one dirty rect it leaves
  // equals the bounds.
  drawn->UpdateForPendingDisplay(Zenth::CoordRect::kZero);
  ASSERT_EQ(hostView->dirtyRects().size(), 1u);
  EXPECT_TRUE(NSEqualRects(hostView->dirtyRects()[0], hostView->bounds()));
  EXPECT_TRUE(hostView->hasNeededDisplay());
  (void)hostView->takeDirtyRects();
  drawn->UpdateForPendingDisplay({5, 6, 7, 8});
  // The list was emptied just before, so the single rect can only come from this request, and it
  // arrives unchanged.
  ASSERT_EQ(hostView->dirtyRects().size(), 1u);
  EXPECT_TRUE(NSEqualRects(hostView->dirtyRects()[0], NSMakeRect(5, 6, 7, 8)));
}

TEST_F(NativeViewSynch, HidingAParentWithoutAHostViewHidesTheChildsOneWithAHostViewLeavesItAlone) {
  // With a host view on the parent, AppKit hides everything inside it and the child's own flag
  // stays clear. Without one there is nothing of the parent's to hide, so the child's host view
  // must be hidden itself.
  for (bool parentHasHostView : {false, true}) {
    auto top = HostedTopLevelView::Make(200, 100);
    auto parent = DrawnView::Make({0, 0, 100, 100}, kBlue, parentHasHostView);
    auto child = DrawnView::Make({10, 10, 20, 20}, kBlue);
    parent->AddChild(child);
    top->AddChild(parent);
    commitNativeUI();
    parent->SetVisible(false);
    commitNativeUI();
    EXPECT_EQ(HostViewOf(*child)->isHidden(), !parentHasHostView) << parentHasHostView;
    if (parentHasHostView) {
      EXPECT_TRUE(HostViewOf(*parent)->isHidden());
    }
    parent->SetVisible(true);
    commitNativeUI();
    // Showing the parent again has to undo the flag in the first case and leave it clear in the
    // second.
    EXPECT_FALSE(HostViewOf(*child)->isHidden());
  }
}

TEST_F(NativeViewSynch, AChildMovedToAnotherParentTakesItsHostViewAlong) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto first = DrawnView::Make({0, 0, 100, 100}, kBlue);
  auto second = DrawnView::Make({100, 0, 100, 100}, kBlue);
  auto child = DrawnView::Make({10, 10, 20, 20}, kBlue);
  top->AddChild(first);
  top->AddChild(second);
  first->AddChild(child);
  commitNativeUI();
  NativeView_Mac *hostView = HostViewOf(*child);
  EXPECT_EQ(hostView->superview(), HostViewOf(*first));
  // Removal and adding fall into one commit. The host view must be the same object afterwards,
  // moved and not made anew, and the old parent must keep no trace of it.
  child->RemoveFromParent();
  second->AddChild(child);
  commitNativeUI();
  EXPECT_EQ(HostViewOf(*child), hostView);
  EXPECT_EQ(hostView->superview(), HostViewOf(*second));
  EXPECT_TRUE(HostViewOf(*first)->subviews().empty());
}

TEST_F(NativeViewSynch, ReorderingBypassesTheInsertionOrder) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto parent = DrawnView::Make({0, 0, 100, 100}, kBlue);
  auto front = DrawnView::Make({0, 0, 10, 10}, kBlue);
  front->inFront = true;
  auto ordinary = DrawnView::Make({0, 0, 10, 10}, kBlue);
  parent->AddChild(front);
  parent->AddChild(ordinary);
  top->AddChild(parent);
  commitNativeUI();
  // This refers to the live list, so the later checks see each new order without fetching it
  // again.
  const auto &subviews = HostViewOf(*parent)->subviews();
  EXPECT_EQ(subviews.back().get(), HostViewOf(*front));
  // The ordinary view was sorted below the in-front one when added; an explicit request puts it
  // above all the same.
  ordinary->SendNativeViewToFront();
  commitNativeUI();
  EXPECT_EQ(subviews.back().get(), HostViewOf(*ordinary));
  ordinary->SendNativeViewToBack();
  commitNativeUI();
  EXPECT_EQ(subviews.front().get(), HostViewOf(*ordinary));
}

TEST_F(NativeViewSynch, AViewWhoseLastOwnerLetsGoWithAFrameUpdatePostedLivesUntilItHasRun) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto drawn = DrawnView::Make({10, 10, 20, 20}, kBlue);
  top->AddChild(drawn);
  commitNativeUI();
  // A weak pointer watches the view without keeping it alive, which would defeat the check.
  std::weak_ptr<DrawnView> watched = drawn;
  bool aliveWhileApplied = false;
  drawn->onSynchNativeFrame = [&] { aliveWhileApplied = !watched.expired(); };
  drawn->SetFrame({20, 20, 20, 20}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  // The parent's reference goes here and the test's own on the next line, so only the frame update
  // still waiting in the queue can hold the view.
  drawn->RemoveFromParent();
  drawn.reset();
  EXPECT_FALSE(watched.expired());
  commitNativeUI();
  EXPECT_TRUE(aliveWhileApplied);
  // Once the update has run, its reference goes as well and the view is destroyed.
  EXPECT_TRUE(watched.expired());
}

TEST_F(NativeViewSynch,
       ImagesOfViewsIncludeNativeDescendantsWhenAskedAndTheDebugTextNamesTheHostView) {
  auto top = HostedTopLevelView::Make(200, 100);
  auto parent = DrawnView::Make({0, 0, 40, 40}, igColor(1, 0, 0, 1));
  auto child = DrawnView::Make({10, 10, 20, 20}, kBlue);
  parent->AddChild(child);
  top->AddChild(parent);
  commitNativeUI();
  // The image's bitmap, one pixel a point, y upwards: the centre lies in the child.
  auto centreOf = [](NSImage *image) {
    NSRef<CGImageRef> pixels = image->layerContentsForContentsScale(1);
    CGDataProviderRef provider = CGImageGetDataProvider(pixels.get());
    // The copied data is owned by the caller, so it is adopted without another retain. It must
    // outlive the byte pointer taken from it; the returned array holds copies.
    NSRef<CFDataRef> data = NSRef<CFDataRef>::adopt(CGDataProviderCopyData(provider));
    // Skips 20 of the 40 rows, using the image's own row length, which may include padding. The
    // pixel then starts at byte 20 x 4 = 80.
    const UInt8 *bytes = CFDataGetBytePtr(data.get()) + 20 * CGImageGetBytesPerRow(pixels.get());
    return std::array<int, 3>{bytes[20 * 4], bytes[20 * 4 + 1], bytes[20 * 4 + 2]};
  };
  NSRef<NSImage *> full = parent->GetNativeImage(0, true);
  // The child has a host view of its own, so it takes no part in the parent's own drawing: without
  // native descendants the centre keeps the parent's red.
  NSRef<NSImage *> own = parent->GetNativeImage(0, false);
  ASSERT_TRUE(full && own);
  EXPECT_EQ(full->size().width, 40);
  EXPECT_EQ(centreOf(full.get()), (std::array<int, 3>{255, 0, 0})); // B, G, R: blue
  EXPECT_EQ(centreOf(own.get()), (std::array<int, 3>{0, 0, 255}));  // red

  NativeView_Mac *hostView = HostViewOf(*parent);
  const std::string text = parent->DebugStrNativeView();
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void *>(hostView));
  // Bounds and frame read the same only because the parent sits at the origin of the content view.
  EXPECT_EQ(text, std::string("{") + address + " b:{{0, 0}, {40, 40}} f:{{0, 0}, {40, 40}}}");
  child->SetForceNativeLayer(true);
  auto layered = DrawnView::Make({0, 0, 5, 5}, kBlue);
  layered->SetForceNativeLayer(true);
  // This view never joins a tree and no commit follows, yet its host view and layer must exist by
  // now. The address is printed with the same format as above so that the texts can match.
  std::snprintf(address, sizeof address, "%p", static_cast<void *>(HostViewOf(*layered)->layer()));
  const std::string layeredText = layered->DebugStrNativeView();
  EXPECT_NE(layeredText.find(std::string(" layer: ") + address + "}"), std::string::npos)
      << layeredText;
}

} // namespace
