// Platform views: the AppKit views they wrap, framed on whole points, scaled and shown through a
// container; and the nodes that host them, nested in the nearest ancestor's platform view, cut
// to what shows, scaled as the node is, hidden when it is, following their window's displays or
// every change, and gone with the node.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/hostviews/IPlatformView.h"
#include "views/hostviews/LegacyNativeView.h"
#include "views/hostviews/PlatformViewMac.h"

#include "host/support/CoordNative.h"

#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSView.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A window's top-level view whose own flipped AppKit view is the platform view that nodes of the
// window nest in, as the host's window is; Display() is the window showing its back buffer.
class PlatformWindow : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  PlatformWindow() { SetOrphaned(false); }

  static std::shared_ptr<PlatformWindow> Make(double width, double height) {
    auto window = IView::Create<PlatformWindow>();
    window->SetExplicitBounds({0, 0, width, height});
    window->contentView_ = NSObject::make<FlippedContentView>(NSMakeRect(0, 0, width, height));
    window->platformView_ =
        std::make_unique<PlatformViewMac>(window->contentView_.get(), false, nullptr);
    return window;
  }

  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
  IPlatformView *GetPlatformView() override { return platformView_.get(); }

  void Display() { NotifyRegisteredViewsBeforeBackBufferDisplay(); }
  NSView *ContentView() const { return contentView_.get(); }

private:
  NSRef<FlippedContentView *> contentView_;
  std::unique_ptr<PlatformViewMac> platformView_;
};

// Notes its own end.
class TrackedPlatformView : public PlatformViewMac {
public:
  explicit TrackedPlatformView(bool *deleted)
      : PlatformViewMac(NSObject::make<NSView>().get(), true, nullptr), deleted_(deleted) {}
  ~TrackedPlatformView() override { *deleted_ = true; }

private:
  bool *deleted_;
};

class RemovalCounter : public IPlatformViewDelegate {
public:
  void PlatformViewRemovedFromSuperview(IPlatformView *view) override { ++removals[view]; }
  int Total() const {
    int total = 0;
    for (const auto &[view, count] : removals)
      total += count;
    return total;
  }
  std::map<IPlatformView *, int> removals;
};

std::shared_ptr<LegacyNativeView> MakeNode(const Zenth::CoordRect &frame, bool updatesAtOnce,
                                           IPlatformView *view = nullptr) {
  auto node = IView::Create<LegacyNativeView>();
  node->Init(view ? view : IPlatformView::Create(kPlatformViewWebViewerID), true, updatesAtOnce);
  node->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  return node;
}

NSView *NSViewOf(IPlatformView *view) {
  return PlatformViewMac::GetNSView(view);
}

// The AppKit view that carries a platform view's geometry in its superview.
NSView *ContainerOf(IPlatformView *view) {
  NSView *wrapped = NSViewOf(view);
  return wrapped ? wrapped->superview() : nullptr;
}

void ExpectRect(const Zenth::CoordRect &actual, const Zenth::CoordRect &expected) {
  EXPECT_EQ(actual, expected) << actual.x.Value() << "," << actual.y.Value() << " "
                              << actual.width.Value() << "x" << actual.height.Value();
}

class PlatformViews : public ::testing::Test {
protected:
  void SetUp() override { TBXMainThreadViolationResetCount(); }
  void TearDown() override { EXPECT_EQ(TBXMainThreadViolationCount(), 0u); }
};

TEST_F(PlatformViews, KindsAreNamedAndCreationWrapsAPlainViewOfItsOwn) {
  EXPECT_EQ(kPlatformViewHScrollerID, "HScrollerView");
  EXPECT_EQ(kPlatformViewVScrollerID, "VScrollerView");
  EXPECT_EQ(kPlatformViewWebViewerID, "WebViewerView");
  std::unique_ptr<IPlatformView> view(IPlatformView::Create(kPlatformViewHScrollerID));
  ASSERT_NE(NSViewOf(view.get()), nullptr);
  EXPECT_EQ(view->GetSuperview(), nullptr);
  EXPECT_EQ(NSViewOf(view.get())->superview(), nullptr);
  EXPECT_EQ(PlatformViewMac::GetNSView(nullptr), nullptr);
  EXPECT_TRUE(view->IsVisible());
}

TEST_F(PlatformViews, FramesAreRoundedOutwardsToWholePointsThroughSinglePrecision) {
  struct Case {
    Zenth::CoordRect frame;
    Zenth::CoordRect whole;
  };
  const Case cases[] = {
      {{0.5, 0.5, 10, 10}, {0, 0, 11, 11}},
      {{-0.5, 2, 3.2, 4}, {-1, 2, 4, 4}},
      {{3, 4, 5, 6}, {3, 4, 5, 6}},
      // Below single precision's reach: whole values stay whole.
      {{10 - 1e-12, 20 + 1e-12, 30 + 1e-12, 40 - 1e-12}, {10, 20, 30, 40}},
  };
  for (bool inContainer : {false, true}) {
    auto superview = std::make_unique<PlatformViewMac>(
        NSObject::make<NSView>(NSMakeRect(0, 0, 500, 500)).get(), true, nullptr);
    std::unique_ptr<IPlatformView> view(IPlatformView::Create(""));
    if (inContainer)
      superview->AddSubview(view.get());
    for (const Case &test : cases) {
      view->SetFrame(test.frame);
      ExpectRect(view->GetFrame(), test.whole);
      // The wrapped view fills its container.
      const NSRect wrapped = NSViewOf(view.get())->frame();
      if (inContainer)
        EXPECT_TRUE(NSEqualRects(
            wrapped, NSMakeRect(0, 0, test.whole.width.Value(), test.whole.height.Value())));
      else
        ExpectRect(Zenth::MakeCoordRect(wrapped), test.whole);
    }
  }
}

TEST_F(PlatformViews, TheScaleFactorIsKeptByTheContainerAndTheViewFillsItsBounds) {
  auto superview = std::make_unique<PlatformViewMac>(
      NSObject::make<NSView>(NSMakeRect(0, 0, 500, 500)).get(), true, nullptr);
  std::unique_ptr<IPlatformView> view(IPlatformView::Create(""));
  superview->AddSubview(view.get());
  view->SetFrame({10, 10, 40, 30});
  for (Zenth::CoordSize scale : {Zenth::CoordSize(2, 2), Zenth::CoordSize(0.5, 3),
                                 Zenth::CoordSize(1.5, 1.5), Zenth::CoordSize(1, 1)}) {
    view->SetScaleFactor(scale);
    EXPECT_DOUBLE_EQ(view->GetScaleFactor().width.Value(), scale.width.Value());
    EXPECT_DOUBLE_EQ(view->GetScaleFactor().height.Value(), scale.height.Value());
    ExpectRect(view->GetFrame(), {10, 10, 40, 30});
    const NSRect wrapped = NSViewOf(view.get())->frame();
    EXPECT_DOUBLE_EQ(wrapped.size.width, 40 / scale.width.Value());
    EXPECT_DOUBLE_EQ(wrapped.size.height, 30 / scale.height.Value());
  }
  // A new frame keeps the scale.
  view->SetScaleFactor({2, 2});
  view->SetFrame({0, 0, 80, 80});
  EXPECT_EQ(view->GetScaleFactor(), Zenth::CoordSize(2, 2));
  EXPECT_TRUE(NSEqualRects(NSViewOf(view.get())->frame(), NSMakeRect(0, 0, 40, 40)));
  // Rectangles of the superview come into the wrapped view's scaled coordinates.
  ExpectRect(view->ConvertRectFromView({0, 0, 80, 80}, superview.get(), 1.0), {0, 0, 40, 40});
}

TEST_F(PlatformViews, AContainerCarriesTheViewIntoItsSuperviewAndTheDelegateHearsOfEachRemoval) {
  auto superview = std::make_unique<PlatformViewMac>(
      NSObject::make<NSView>(NSMakeRect(0, 0, 500, 500)).get(), true, nullptr);
  auto other = std::make_unique<PlatformViewMac>(
      NSObject::make<NSView>(NSMakeRect(0, 0, 500, 500)).get(), true, nullptr);
  NSRef<NSView *> scroller = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 11));
  PlatformViewMac view(scroller.get(), false, nullptr);
  RemovalCounter delegate;
  view.SetPlatformViewDelegate(&delegate);

  superview->AddSubview(&view);
  NSView *container = ContainerOf(&view);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->superview(), NSViewOf(superview.get()));
  EXPECT_EQ(view.GetSuperview(), superview.get());
  // Nothing moves until a frame is set: the container takes the view's frame.
  EXPECT_TRUE(NSEqualRects(container->frame(), NSMakeRect(0, 0, 10, 11)));
  superview->AddSubview(&view);
  EXPECT_EQ(NSViewOf(superview.get())->subviews().size(), 1u);
  // Visibility is the container's.
  view.SetVisible(false);
  EXPECT_TRUE(container->isHidden());
  EXPECT_FALSE(scroller->isHidden());
  EXPECT_FALSE(view.IsVisible());
  view.SetVisible(true);

  // Moving to another superview moves the container, and is no removal.
  other->AddSubview(&view);
  EXPECT_EQ(ContainerOf(&view), container);
  EXPECT_EQ(container->superview(), NSViewOf(other.get()));
  EXPECT_TRUE(NSViewOf(superview.get())->subviews().empty());
  EXPECT_EQ(delegate.Total(), 0);

  view.RemoveFromSuperview();
  EXPECT_EQ(scroller->superview(), nullptr);
  EXPECT_TRUE(NSViewOf(other.get())->subviews().empty());
  EXPECT_EQ(view.GetSuperview(), nullptr);
  EXPECT_EQ(delegate.removals[&view], 1);
  // Removing what is in no superview removes nothing, and tells nothing.
  view.RemoveFromSuperview();
  EXPECT_EQ(delegate.Total(), 1);
  // Without a container the view carries its own geometry.
  view.SetFrame({1, 2, 3, 4});
  EXPECT_TRUE(NSEqualRects(scroller->frame(), NSMakeRect(1, 2, 3, 4)));
  ExpectRect(view.GetFrame(), {1, 2, 3, 4});
  // A fresh container the next time.
  superview->AddSubview(&view);
  EXPECT_NE(ContainerOf(&view), nullptr);
  EXPECT_EQ(ContainerOf(&view)->superview(), NSViewOf(superview.get()));
  // A superview that dies leaves the view without one, free to go elsewhere.
  superview.reset();
  EXPECT_EQ(view.GetSuperview(), nullptr);
  other->AddSubview(&view);
  EXPECT_EQ(view.GetSuperview(), other.get());
  EXPECT_EQ(ContainerOf(&view)->superview(), NSViewOf(other.get()));
}

TEST_F(PlatformViews, SettingThePlatformViewReplacesAndDeletesOnlyWhatTheNodeOwns) {
  auto window = PlatformWindow::Make(300, 200);
  bool firstDeleted = false;
  bool secondDeleted = false;
  auto *first = new TrackedPlatformView(&firstDeleted);
  RemovalCounter delegate;
  first->SetPlatformViewDelegate(&delegate);
  auto node = MakeNode({10, 10, 50, 50}, true, first);
  window->AddChild(node);
  ASSERT_EQ(ContainerOf(node->GetPlatformClipView())->superview(), window->ContentView());

  node->SetPlatformView(first, false);
  EXPECT_FALSE(firstDeleted);
  EXPECT_EQ(first->GetSuperview(), node->GetPlatformClipView());
  EXPECT_EQ(delegate.Total(), 0);

  // The replacement goes into the clip view; the owned view leaves it, unheard, and is deleted.
  TrackedPlatformView second(&secondDeleted);
  node->SetPlatformView(&second, false);
  EXPECT_TRUE(firstDeleted);
  EXPECT_EQ(delegate.Total(), 0);
  EXPECT_EQ(node->GetPlatformView(), &second);
  EXPECT_EQ(second.GetSuperview(), node->GetPlatformClipView());
  node->SetPlatformView(nullptr, false);
  EXPECT_FALSE(secondDeleted);
  EXPECT_EQ(second.GetSuperview(), nullptr);
  EXPECT_FALSE(node->HitTest(Zenth::CoordPoint(20, 20)));
  EXPECT_FALSE(node->DoesDrawContent());
}

TEST_F(PlatformViews, AnAttachedViewIsDeletedOnlyWhileTheNodeOwnsIt) {
  bool deleted = false;
  auto *attached = new TrackedPlatformView(&deleted);
  auto node = MakeNode({10, 10, 50, 50}, true);
  // Attached again without ownership, the view is the caller's once more.
  node->AttachPlatformView(attached, true);
  node->AttachPlatformView(attached, false);
  node->SetPlatformView(nullptr, false);
  EXPECT_FALSE(deleted);
  node->AttachPlatformView(attached, true);
  node->AttachPlatformView(attached, true);
  node->DetachPlatformView();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(node->GetPlatformView(), nullptr);
  node->AttachPlatformView(attached, true);
  node->SetPlatformView(nullptr, false);
  EXPECT_TRUE(deleted);
}

TEST_F(PlatformViews, AnEmptyOrHiddenNodeHidesItsPlatformViewInsteadOfSizingIt) {
  enum class Change { EmptyHeight, EmptyWidth, HiddenNode, HiddenAncestor };
  for (Change change :
       {Change::EmptyHeight, Change::EmptyWidth, Change::HiddenNode, Change::HiddenAncestor}) {
    SCOPED_TRACE(int(change));
    auto window = PlatformWindow::Make(300, 200);
    auto group = IView::Create<BaseBackedView>();
    group->SetFrame({0, 0, 300, 200}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    window->AddChild(group);
    auto node = MakeNode({10, 10, 100, 50}, true);
    group->AddChild(node);
    IPlatformView *clipView = node->GetPlatformClipView();
    ASSERT_TRUE(clipView->IsVisible());
    const Zenth::CoordRect placed = node->GetPlatformView()->GetFrame();
    switch (change) {
    case Change::EmptyHeight:
      node->SetFrame({10, 10, 100, 0}, {0, 0, 100, 0}, Zenth::Coord::kZero);
      break;
    case Change::EmptyWidth:
      node->SetFrame({10, 10, 0, 50}, {0, 0, 0, 50}, Zenth::Coord::kZero);
      break;
    case Change::HiddenNode:
      node->SetVisible(false);
      break;
    case Change::HiddenAncestor:
      group->SetVisible(false);
      break;
    }
    EXPECT_FALSE(clipView->IsVisible());
    EXPECT_EQ(node->IsVisibleInHierarchy(),
              change == Change::EmptyHeight || change == Change::EmptyWidth);
    ExpectRect(node->GetPlatformView()->GetFrame(), placed);
  }
}

TEST_F(PlatformViews, ANodeHalfScrolledOutShowsItsVisibleHalfThroughTheClipView) {
  auto window = PlatformWindow::Make(300, 200);
  auto scroller = IView::Create<BaseBackedView>();
  scroller->SetFrame({20, 30, 200, 100}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  window->AddChild(scroller);
  // The node's top half lies above the scrolled area.
  auto node = MakeNode({10, -25, 100, 50}, true);
  scroller->AddChild(node);
  EXPECT_EQ(node->GetClosestAncestorNativeView(), window.get());
  IPlatformView *clipView = node->GetPlatformClipView();
  ExpectRect(clipView->GetFrame(), {30, 30, 100, 25});
  // The whole node in the clip view's coordinates (not flipped: y goes up from the clip's
  // bottom, so its top half lies above the clip view's top at 25).
  ExpectRect(node->GetPlatformView()->GetFrame(), {0, 0, 100, 50});
  EXPECT_EQ(node->GetPlatformView()->GetScaleFactor(), Zenth::CoordSize(1, 1));
  // The AppKit tree: the window's view, the clip view's container and view, the platform
  // view's container and view.
  NSView *wrapped = NSViewOf(node->GetPlatformView());
  ASSERT_NE(wrapped->superview(), nullptr);
  EXPECT_EQ(wrapped->superview()->superview(), NSViewOf(clipView));
  EXPECT_EQ(NSViewOf(clipView)->superview()->superview(), window->ContentView());
  // The node's own corners land where the window shows them.
  const NSRect inWindow = wrapped->convertRectToView(wrapped->bounds(), window->ContentView());
  EXPECT_TRUE(NSEqualRects(inWindow, NSMakeRect(30, 5, 100, 50)));

  // Scrolled wholly out of view, the clip view shows nothing.
  node->SetFrame({10, -80, 100, 50}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  EXPECT_LE(clipView->GetFrame().height.Value(), 0);
}

TEST_F(PlatformViews, AScaledNodeScalesItsPlatformViewAlsoWhenTurned) {
  struct Case {
    const char *name;
    Zenth::CoordRect frame;
    double degrees;
    Zenth::CoordRect placed;
  };
  const Case cases[] = {
      {"scaled", {10, 10, 200, 100}, 0, {0, 0, 200, 100}},
      {"scaled and turned by 90", {10, 10, 100, 200}, 90, {0, 0, 100, 200}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    auto window = PlatformWindow::Make(300, 300);
    auto node = MakeNode({0, 0, 10, 10}, true);
    window->AddChild(node);
    node->SetFrame(test.frame, {0, 0, 100, 50}, test.degrees);
    IPlatformView *platformView = node->GetPlatformView();
    EXPECT_EQ(platformView->GetScaleFactor(), Zenth::CoordSize(2, 2));
    ExpectRect(platformView->GetFrame(), test.placed);
    ExpectRect(node->GetPlatformClipView()->GetFrame(), test.frame);
    const NSRect wrapped = NSViewOf(platformView)->frame();
    EXPECT_EQ(wrapped.size.width, test.placed.width.Value() / 2);
    EXPECT_EQ(wrapped.size.height, test.placed.height.Value() / 2);
  }
}

TEST_F(PlatformViews, PlatformViewsNestInTheNearestAncestorThatHostsOne) {
  auto window = PlatformWindow::Make(300, 300);
  auto outer = MakeNode({50, 50, 200, 200}, true);
  window->AddChild(outer);
  auto inner = MakeNode({10, 20, 30, 40}, true);
  outer->AddChild(inner);
  EXPECT_EQ(inner->GetClosestAncestorNativeView(), outer.get());
  EXPECT_EQ(inner->GetPlatformClipView()->GetSuperview(), outer->GetPlatformView());
  ExpectRect(inner->GetPlatformClipView()->GetFrame(), {10, 20, 30, 40});
  // The outer node dies (its platform view with it) while the inner one lives on: the inner one
  // lets go of the dead superview and nests anew in the next window it joins.
  window->RemoveAllChildren();
  outer.reset();
  auto next = PlatformWindow::Make(300, 300);
  next->AddChild(inner);
  EXPECT_EQ(inner->GetPlatformClipView()->GetSuperview(), next->GetPlatformView());
  EXPECT_EQ(ContainerOf(inner->GetPlatformClipView())->superview(), next->ContentView());
  // Without an ancestor that hosts one, a platform view stays as it is.
  auto alone = MakeNode({0, 0, 30, 40}, true);
  auto root = IView::Create<BaseBackedView>();
  root->AddChild(alone);
  EXPECT_EQ(alone->GetClosestAncestorNativeView(), nullptr);
  EXPECT_EQ(alone->GetPlatformView()->GetSuperview(), nullptr);
  ExpectRect(alone->GetPlatformView()->GetFrame(), Zenth::CoordRect::kZero);
}

TEST_F(PlatformViews, DeferredUpdatesHappenOnceBeforeTheNextDisplayAndImmediateOnesAtEachChange) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "at once" : "deferred");
    auto window = PlatformWindow::Make(300, 200);
    auto node = MakeNode({10, 10, 50, 50}, atOnce);
    window->AddChild(node);
    IPlatformView *clipView = node->GetPlatformClipView();
    if (!atOnce) {
      EXPECT_EQ(clipView->GetSuperview(), nullptr);
      window->Display();
    }
    EXPECT_EQ(clipView->GetSuperview(), window->GetPlatformView());
    ExpectRect(clipView->GetFrame(), {10, 10, 50, 50});

    node->SetFrame({20, 30, 50, 50}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    node->SetFrame({40, 30, 50, 50}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    ExpectRect(clipView->GetFrame(),
               atOnce ? Zenth::CoordRect(40, 30, 50, 50) : Zenth::CoordRect(10, 10, 50, 50));
    window->Display();
    ExpectRect(clipView->GetFrame(), {40, 30, 50, 50});
    // Once: a display with no change since leaves the platform views alone.
    clipView->SetFrame({0, 0, 5, 5});
    window->Display();
    ExpectRect(clipView->GetFrame(), {0, 0, 5, 5});
  }
}

TEST_F(PlatformViews, MovingToAnotherWindowReRegistersAndPutsThePlatformViewsBackAtItsDisplay) {
  auto first = PlatformWindow::Make(300, 200);
  auto second = PlatformWindow::Make(300, 200);
  RemovalCounter delegate;
  IPlatformView *platformView = IPlatformView::Create(kPlatformViewWebViewerID);
  platformView->SetPlatformViewDelegate(&delegate);
  auto node = MakeNode({10, 10, 50, 50}, false, platformView);
  first->AddChild(node);
  first->Display();
  IPlatformView *clipView = node->GetPlatformClipView();
  ASSERT_EQ(ContainerOf(clipView)->superview(), first->ContentView());
  EXPECT_EQ(delegate.Total(), 0);

  second->AddChild(node);
  // Out of the first window at once, heard once (the clip view left, the platform view in it).
  EXPECT_EQ(clipView->GetSuperview(), nullptr);
  EXPECT_TRUE(first->ContentView()->subviews().empty());
  EXPECT_EQ(delegate.removals[clipView], 1);
  EXPECT_EQ(delegate.Total(), 1);
  first->Display();
  EXPECT_EQ(clipView->GetSuperview(), nullptr);
  second->Display();
  EXPECT_EQ(ContainerOf(clipView)->superview(), second->ContentView());
  ExpectRect(clipView->GetFrame(), {10, 10, 50, 50});
  EXPECT_EQ(delegate.Total(), 1);

  // Orphaned: the platform views go at the window's next display, heard once more.
  node->RemoveFromParent();
  second->Display();
  second->Display();
  EXPECT_EQ(clipView->GetSuperview(), nullptr);
  EXPECT_EQ(delegate.Total(), 2);
  // Registered with the second window alone.
  EXPECT_FALSE(first->UnregisterViewBeforeBackBufferDisplayNotification(node.get()));
  EXPECT_TRUE(second->UnregisterViewBeforeBackBufferDisplayNotification(node.get()));
}

TEST_F(PlatformViews, DestructionRemovesAndDeletesTheClipViewAndAnOwnedView) {
  auto window = PlatformWindow::Make(300, 200);
  bool ownedDeleted = false;
  auto node = MakeNode({10, 10, 50, 50}, false, new TrackedPlatformView(&ownedDeleted));
  bool borrowedDeleted = false;
  TrackedPlatformView borrowed(&borrowedDeleted);
  auto borrower = IView::Create<LegacyNativeView>();
  borrower->Init(&borrowed, false, false);
  borrower->SetFrame({100, 10, 50, 50}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  window->AddChild(node);
  window->AddChild(borrower);
  window->Display();
  ASSERT_EQ(window->ContentView()->subviews().size(), 2u);

  node.reset();
  window->RemoveAllChildren();
  borrower.reset();
  EXPECT_TRUE(ownedDeleted);
  EXPECT_FALSE(borrowedDeleted);
  EXPECT_EQ(borrowed.GetSuperview(), nullptr);
  EXPECT_TRUE(window->ContentView()->subviews().empty());
  // Unregistered: the window's next display reaches no dead node.
  window->Display();
}

} // namespace
