// The target of a platform scroller's AppKit scroller: it turns the scroller's action into the
// part the user acted on, and passes knob drags and pointer crossings on to the platform
// scroller's target.
#pragma once

#include "views/nativescrolling/IPlatformViewScroller.h"

#include <AppKit/NSResponder.h>
#include <Foundation/NSObject.h>

class TbPlatformViewScrollTarget : public NSObject, public NSActionTarget {
public:
  // Neither is owned; a null target makes every call a no-op.
  TbPlatformViewScrollTarget(IPlatformViewScroller *scroller, IPlatformViewScrollTarget *target)
      : pScroller_(scroller), pScrollTarget_(target) {}

  bool respondsToAction(const SEL &action) const override { return action == "onScroll:"; }
  void performAction(const SEL &action, NSObject *sender) override;
  // Hit parts 1 to 6 of the sending scroller become scroller parts; others scroll nothing.
  void onScroll(NSObject *sender);
  void beginKnobTracking();
  void endKnobTracking();
  void mouseEnteredScroller();
  void mouseExitedScroller();

private:
  IPlatformViewScroller *pScroller_;
  IPlatformViewScrollTarget *pScrollTarget_;
};
