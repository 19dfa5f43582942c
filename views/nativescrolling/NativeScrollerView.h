// A scroller of a scroll view of the tree that is an AppKit scroller: a LegacyNativeView hosting
// a platform scroller. The scroller's knob follows the scroll view's value through a
// piecewise-linear mapping, so that a knob the user dragged does not jump when the model moves.
#pragma once

#include "views/core/IViewScroller.h"
#include "views/hostviews/LegacyNativeView.h"
#include "views/nativescrolling/IPlatformViewScroller.h"

class NativeScrollerView : public LegacyNativeView,
                           public IViewScroller,
                           public IPlatformViewScrollTarget {
public:
  // Makes and hosts the platform scroller (owned, following every ancestor change), overlay when
  // the target's scroller behaviour is not "always".
  void Init(IViewScrollTarget *target, bool vertical);

  // The model's value: the knob's mapped back through the last pair of values shown.
  Zenth::Coord GetValue() const override;
  // Clamped to 0 to 1; while the user drags the knob it stays where the user put it.
  void SetValue(const Zenth::Coord &value) override;
  Zenth::Coord GetKnobProportion() const override;
  void SetKnobProportion(const Zenth::Coord &proportion) override;
  Zenth::Coord GetPreferredScrollerSize() const override;
  IView *GetView() override { return this; }
  const IView *GetView() const override { return this; }
  ScrollerStyle GetScrollerStyle() const override;
  void SetScrollerStyle(ScrollerStyle style) override;

  bool AllowInteractiveScrolling() override;
  void OnScroll(IPlatformViewScroller *scroller, ScrollerPart part) override;
  void BeginTracking() override { m_tracking = true; }
  // The knob lands exactly at an end the model reached.
  void EndTracking() override;
  void OnMouseEnteredScroller() override;
  void OnMouseExitedScroller() override;

  IPlatformViewScroller *GetPlatformScroller() const { return m_scroller; }

private:
  IPlatformViewScroller *m_scroller = nullptr;
  IViewScrollTarget *m_target = nullptr;
  bool m_tracking = false;
  // The value the scroll view last set, and the value the knob last showed for it.
  double m_modelValue = 0;
  double m_nativeValue = 0;
  bool m_vertical = true;
};
