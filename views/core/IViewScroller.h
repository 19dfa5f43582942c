// A scroller as a scroll view sees it (a view with a value, a knob proportion and a style), and
// the target a scroller reports its actions to.
#pragma once

#include "host/support/Coord.h"

class IView;

namespace Zenth {
class LayoutObject;
}

class IViewScroller {
public:
  enum Orientation : int { kHorizontal = 0, kVertical = 1 };
  enum ScrollerPart : int {
    kIncrementLine = 0,
    kDecrementLine = 1,
    kIncrementPage = 2,
    kDecrementPage = 3,
    kKnob = 4,
  };
  enum ScrollerStyle : int {
    // Takes room beside the content.
    kScrollerStyleLegacy = 0,
    // Floats over the content.
    kScrollerStyleOverlay = 1,
  };

  virtual ~IViewScroller() = default;
  // In [0, 1].
  virtual Zenth::Coord GetValue() const = 0;
  virtual void SetValue(const Zenth::Coord &value) = 0;
  virtual Zenth::Coord GetKnobProportion() const = 0;
  virtual void SetKnobProportion(const Zenth::Coord &proportion) = 0;
  // The scroller's thickness.
  virtual Zenth::Coord GetPreferredScrollerSize() const = 0;
  virtual IView *GetView() = 0;
  virtual const IView *GetView() const = 0;
  virtual ScrollerStyle GetScrollerStyle() const = 0;
  virtual void SetScrollerStyle(ScrollerStyle style) = 0;
  virtual void SetLayoutObject(const Zenth::LayoutObject *) {}
  virtual bool WantsUpdateOnUnchangedValueScroll() const { return false; }

  static ScrollerStyle GetPreferredScrollerStyle() { return kScrollerStyleLegacy; }
  // The platform's scrollers: legacy and 15 units thick where no platform says otherwise.
  static ScrollerStyle GetPlatformPreferredScrollerStyle();
  static Zenth::Coord GetPlatformPreferredScrollerSize();
};

// When a scroll view shows its scrollers, as its delegate answers GetScrollerBehavior.
enum ScrollerBehavior : int {
  kScrollerBehaviorAlways = 0,
  // Shown when the document exceeds the content area.
  kScrollerBehaviorAutomatic = 1,
  // Overlay scrollers shown while scrolling and hidden a moment after.
  kScrollerBehaviorWhileScrolling = 2,
};

// What a scroller reports to: the scroll view it scrolls.
class IViewScrollTarget {
public:
  virtual ~IViewScrollTarget() = default;
  // One of the ScrollerBehavior values.
  virtual int GetScrollerBehavior() = 0;
  virtual IViewScroller::ScrollerStyle GetScrollerStyle(IViewScroller::Orientation orientation) = 0;
  virtual bool AllowInteractiveScrolling() = 0;
  virtual void OnScroll(IViewScroller *scroller, IViewScroller::ScrollerPart part) = 0;
  virtual void OnMouseEnteredScroller() {}
  virtual void OnMouseExitedScroller() {}
};
