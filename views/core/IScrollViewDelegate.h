// What the host supplies to a scroll view: its content view and scrollers, which axes it scrolls
// itself, the line and page steps, and what it wants to hear of scrolling.
#pragma once

#include "host/support/CoordRect.h"
#include "views/core/IScrollableContentView.h"
#include "views/core/IViewScroller.h"

#include <memory>

class ScrollView;

class IScrollViewDelegate {
public:
  virtual ~IScrollViewDelegate() = default;
  virtual std::shared_ptr<IViewScroller> CreateScroller(IViewScrollTarget *target,
                                                        IViewScroller::Orientation orientation) = 0;
  virtual std::shared_ptr<IScrollableContentView>
  CreateContentView(IView *documentView, IScrollableContentViewDelegate *contentDelegate) = 0;
  virtual bool AllowInteractiveScrolling() = 0;
  virtual bool IsHorizontalScrollHandledExternally() = 0;
  virtual bool IsVerticalScrollHandledExternally() = 0;
  // Scrolls an axis the host handles by the delta.
  virtual void ScrollExternally(const Zenth::CoordPoint &delta) = 0;
  virtual void OnAboutToScrollInteractively() = 0;
  virtual void OnScrollPositionChanged() = 0;
  virtual void OnSubviewsRepositioned() = 0;
  virtual Zenth::CoordPoint GetLineScrollAmount() = 0;
  virtual Zenth::CoordPoint GetPageScrollOverlap() = 0;
  virtual bool HasScroller(IViewScroller::Orientation orientation) = 0;
  // Where native scrollers go; false leaves them where the native scroll view puts them.
  virtual bool GetScrollIndicatorInsets(Zenth::CoordRect &, Zenth::CoordRect &) const {
    return false;
  }
  virtual int GetScrollerBehavior() { return kScrollerBehaviorAlways; }
  virtual IViewScroller::ScrollerStyle GetScrollerStyle(IViewScroller::Orientation) {
    return IViewScroller::GetPreferredScrollerStyle();
  }
  virtual Zenth::CoordRect GetDocumentBounds(const ScrollView *scrollView);
  // Bit 0: the horizontal scroller's visibility changed; bit 1: the vertical one's.
  virtual void ScrollerVisibleStateChanged(int) {}
  virtual Zenth::Coord GetMinDocWidthWhileNoHoriScroller(const Zenth::Coord &width) {
    return width;
  }
};
