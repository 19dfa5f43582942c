// A platform scroller over a TrackingScroller: the AppKit scroller placed as a platform view,
// its action reaching the target through a TbPlatformViewScrollTarget.
#pragma once

#include "views/hostviews/PlatformViewMac.h"
#include "views/nativescrolling/IPlatformViewScroller.h"

class TbPlatformViewScrollTarget;
class TrackingScroller;

class PlatformViewScrollerMac : public PlatformViewMac, public IPlatformViewScroller {
public:
  PlatformViewScrollerMac(IPlatformViewScrollTarget *target, bool vertical);
  ~PlatformViewScrollerMac() override;

  Zenth::Coord GetValue() const override;
  void SetValue(const Zenth::Coord &value) override;
  Zenth::Coord GetKnobProportion() const override;
  // A knob that fills the slot disables the scroller.
  void SetKnobProportion(const Zenth::Coord &proportion) override;
  Zenth::Coord GetPreferredScrollerSize() const override;
  IPlatformView *GetPlatformView() override { return this; }
  const IPlatformView *GetPlatformView() const override { return this; }
  IViewScroller::ScrollerStyle GetScrollerStyle() const override;
  void SetScrollerStyle(IViewScroller::ScrollerStyle style) override;

  TrackingScroller *GetScroller() const;

private:
  NSRef<TbPlatformViewScrollTarget *> m_actionTarget;
};
