// A native scroller as the tree sees it, without AppKit types: its value and knob, its thickness
// and style, and the platform view that places it; and the target that hears what the user does
// with it.
#pragma once

#include "views/core/IViewScroller.h"

class IPlatformView;
class IPlatformViewScroller;

// What a platform scroller reports to (a NativeScrollerView).
class IPlatformViewScrollTarget {
public:
  virtual ~IPlatformViewScrollTarget() = default;
  virtual bool AllowInteractiveScrolling() = 0;
  virtual void OnScroll(IPlatformViewScroller *scroller, IViewScroller::ScrollerPart part) = 0;
  // The user presses on the knob, and lets it go.
  virtual void BeginTracking() = 0;
  virtual void EndTracking() = 0;
  virtual void OnMouseEnteredScroller() {}
  virtual void OnMouseExitedScroller() {}
};

class IPlatformViewScroller {
public:
  // A new AppKit scroller reporting to the target; the caller owns it.
  static IPlatformViewScroller *Create(IPlatformViewScrollTarget *target, bool vertical);
  // The scroller style the user chose (overlay unless legacy), and the thickness of a regular
  // scroller of that style.
  static IViewScroller::ScrollerStyle GetDefaultPreferredScrollerStyle();
  static Zenth::Coord GetDefaultPreferredScrollerSize();

  virtual ~IPlatformViewScroller() = default;
  // From 0 to 1.
  virtual Zenth::Coord GetValue() const = 0;
  virtual void SetValue(const Zenth::Coord &value) = 0;
  virtual Zenth::Coord GetKnobProportion() const = 0;
  virtual void SetKnobProportion(const Zenth::Coord &proportion) = 0;
  virtual Zenth::Coord GetPreferredScrollerSize() const = 0;
  virtual IPlatformView *GetPlatformView() = 0;
  virtual const IPlatformView *GetPlatformView() const = 0;
  virtual IViewScroller::ScrollerStyle GetScrollerStyle() const { return m_style; }
  virtual void SetScrollerStyle(IViewScroller::ScrollerStyle style) { m_style = style; }

private:
  IViewScroller::ScrollerStyle m_style = IViewScroller::kScrollerStyleOverlay;
};
