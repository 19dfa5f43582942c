// The native scroll-view tests' scroll views: a host's delegate that makes a scrollable content
// view and, when asked, scrollers, and notes what it is told; scroll views placed in a parent.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/core/IScrollViewDelegate.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/ScrollView.h"
#include "views/hostviews/PlatformViewMac.h"

#include <AppKit/NSWindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PTScrollViewMac;

// The AppKit view of the host's document window that holds its top-level view, named as the
// host's class is.
class TbDocWindowTopLevelView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

// A host document window: its content view holds the top-level view's own AppKit view, which is
// also the platform view that native scrollers nest in.
class HostWindow : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  HostWindow() { SetOrphaned(false); }
  static std::shared_ptr<HostWindow> Make(double width, double height);

  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
  IPlatformView *GetPlatformView() override { return platformView_.get(); }
  NSWindow *Window() const { return window_.get(); }

private:
  NSRef<NSWindow *> window_;
  NSRef<TbDocWindowTopLevelView *> topLevelView_;
  std::unique_ptr<PlatformViewMac> platformView_;
};

class TestScrollDelegate : public IScrollViewDelegate {
public:
  std::shared_ptr<IViewScroller> CreateScroller(IViewScrollTarget *target,
                                                IViewScroller::Orientation orientation) override;
  std::shared_ptr<IScrollableContentView>
  CreateContentView(IView *document, IScrollableContentViewDelegate *contentDelegate) override;
  bool AllowInteractiveScrolling() override { return true; }
  bool IsHorizontalScrollHandledExternally() override { return false; }
  bool IsVerticalScrollHandledExternally() override { return false; }
  void ScrollExternally(const Zenth::CoordPoint &) override {}
  void OnAboutToScrollInteractively() override { calls->push_back("about to scroll"); }
  void OnScrollPositionChanged() override;
  void OnSubviewsRepositioned() override {}
  Zenth::CoordPoint GetLineScrollAmount() override { return line; }
  Zenth::CoordPoint GetPageScrollOverlap() override { return {0.0, 0.0}; }
  bool HasScroller(IViewScroller::Orientation) override { return bool(makeScroller); }
  bool GetScrollIndicatorInsets(Zenth::CoordRect &horizontal,
                                Zenth::CoordRect &vertical) const override;
  int GetScrollerBehavior() override { return behavior; }

  // Shared with the scroll view's live-scroll callbacks, so that one list shows their order.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  Zenth::CoordPoint line{1.0, 1.0};
  std::optional<std::pair<Zenth::CoordRect, Zenth::CoordRect>> insets;
  int behavior = kScrollerBehaviorAlways;
  bool throwOnPositionChange = false;
  bool makesContent = true;
  std::function<std::shared_ptr<IViewScroller>(IViewScrollTarget *, IViewScroller::Orientation)>
      makeScroller;
};

// A scroll view with the frame in the parent, its document of the size, and live-scroll
// callbacks that note "will start" and "did end" among the delegate's calls.
std::shared_ptr<ScrollView> MakeScrollView(IView &parent, TestScrollDelegate &delegate,
                                           const Zenth::CoordRect &frame, bool wantsNativeView,
                                           const Zenth::CoordRect &document);
PTScrollViewMac *NativeScrollViewOf(const ScrollView &scrollView);
