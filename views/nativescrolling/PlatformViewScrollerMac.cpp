// Platform scrollers over AppKit scrollers, and the system's scroller settings as the tree asks
// for them.
#include "views/nativescrolling/PlatformViewScrollerMac.h"

#include "views/core/PlatformServices.h"
#include "views/nativescrolling/TbPlatformViewScrollTarget.h"
#include "views/nativescrolling/TrackingScroller.h"

namespace {

// AppKit takes a scroller's orientation from its frame's proportions.
NSRef<TrackingScroller *> makeScroller(bool vertical) {
  // 10 by 11 is taller than wide and so vertical; 10 by 9 is wider than tall and so horizontal.
  return NSObject::make<TrackingScroller>(vertical ? NSMakeRect(0, 0, 10, 11)
                                                   : NSMakeRect(0, 0, 10, 9));
}

const bool registered = [] {
  PlatformServices &services = platformServices();
  services.preferredScrollerStyle = [] {
    // The hook returns a plain int in the numbering of IViewScroller::ScrollerStyle, not in that
    // of NSScrollerStyle.
    return static_cast<int>(IPlatformViewScroller::GetDefaultPreferredScrollerStyle());
  };
  services.preferredScrollerSize = [] {
    return IPlatformViewScroller::GetDefaultPreferredScrollerSize().Value();
  };
  return true;
}();

} // namespace

IPlatformViewScroller *IPlatformViewScroller::Create(IPlatformViewScrollTarget *target,
                                                     bool vertical) {
  return new PlatformViewScrollerMac(target, vertical);
}

IViewScroller::ScrollerStyle IPlatformViewScroller::GetDefaultPreferredScrollerStyle() {
  return NSScroller::preferredScrollerStyle() != NSScrollerStyleLegacy
             ? IViewScroller::kScrollerStyleOverlay
             : IViewScroller::kScrollerStyleLegacy;
}

// Asks for the preferred style at each call, so the result can change while the program runs.
Zenth::Coord IPlatformViewScroller::GetDefaultPreferredScrollerSize() {
  return NSScroller::scrollerWidthForControlSize(NSControlSizeRegular,
                                                 NSScroller::preferredScrollerStyle());
}

// Builds the base around the new scroller first, which is why GetScroller() already works in the
// body. The action target receives this object before its construction is complete.
PlatformViewScrollerMac::PlatformViewScrollerMac(IPlatformViewScrollTarget *target, bool vertical)
    : PlatformViewMac(makeScroller(vertical).get(), true, nullptr),
      m_actionTarget(NSObject::make<TbPlatformViewScrollTarget>(this, target)) {
  // AppKit controls do not retain their target, so m_actionTarget is what keeps it alive for as
  // long as the scroller may send to it.
  GetScroller()->setTarget(m_actionTarget.get());
  // The action is found by name at run time, so this string must match the one the target answers
  // to; the compiler does not check it.
  GetScroller()->setAction("onScroll:");
}

PlatformViewScrollerMac::~PlatformViewScrollerMac() {
  // AppKit may keep the scroller a while longer; it must not send to a target that has gone.
  GetScroller()->setTarget(nullptr);
}

TrackingScroller *PlatformViewScrollerMac::GetScroller() const {
  // Unchecked, and valid because the constructor hands the base a TrackingScroller. Passing
  // another kind of view there would break every accessor below.
  return static_cast<TrackingScroller *>(GetNSView());
}

Zenth::Coord PlatformViewScrollerMac::GetValue() const {
  return GetScroller()->doubleValue();
}

void PlatformViewScrollerMac::SetValue(const Zenth::Coord &value) {
  GetScroller()->setDoubleValue(value.Value());
}

Zenth::Coord PlatformViewScrollerMac::GetKnobProportion() const {
  return GetScroller()->knobProportion();
}

void PlatformViewScrollerMac::SetKnobProportion(const Zenth::Coord &proportion) {
  GetScroller()->setKnobProportion(proportion.Value());
  // Worked out anew at each call: 0.4 enables the scroller, 1.0 disables it, and a later
  // proportion below 1 enables it again.
  GetScroller()->setEnabled(proportion < 1.0);
}

Zenth::Coord PlatformViewScrollerMac::GetPreferredScrollerSize() const {
  // Measured in the legacy style whatever style the scroller has, so it can differ from
  // GetDefaultPreferredScrollerSize when the user prefers overlay scrollers.
  return NSScroller::scrollerWidthForControlSize(GetScroller()->controlSize(),
                                                 NSScrollerStyleLegacy);
}

IViewScroller::ScrollerStyle PlatformViewScrollerMac::GetScrollerStyle() const {
  // The style lives in the scroller itself, in the tree's numbering, which is why the cast is
  // enough. Both accessors are overridden, so the m_style of the interface plays no part here.
  return static_cast<IViewScroller::ScrollerStyle>(GetScroller()->customScrollerStyle());
}

void PlatformViewScrollerMac::SetScrollerStyle(IViewScroller::ScrollerStyle style) {
  GetScroller()->setCustomScrollerStyle(style);
}
