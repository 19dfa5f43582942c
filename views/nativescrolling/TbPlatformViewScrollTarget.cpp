// The scroll target of a platform scroller's AppKit scroller.
#include "views/nativescrolling/TbPlatformViewScrollTarget.h"

#include <AppKit/NSScroller.h>

// Relays what happens on an AppKit scroller to the IPlatformViewScrollTarget given at
// construction. Scrolling arrives as the onScroll: action, and the sender's hit part decides which
// part is reported; knob drags and pointer crossings arrive as direct calls and are passed
// straight on.
void TbPlatformViewScrollTarget::performAction(const SEL &action, NSObject *sender) {
  if (action == "onScroll:")
    onScroll(sender);
}

void TbPlatformViewScrollTarget::onScroll(NSObject *sender) {
  auto *scroller = dynamic_cast<NSScroller *>(sender);
  if (scroller == nullptr || pScrollTarget_ == nullptr)
    return;
  IViewScroller::ScrollerPart part;
  // Knob and slot hits are both reported as kKnob. A hit part outside these cases returns from the
  // default branch, so part is set whenever OnScroll is reached.
  switch (scroller->hitPart()) {
  case NSScrollerDecrementPage:
    part = IViewScroller::kDecrementPage;
    break;
  case NSScrollerKnob:
  case NSScrollerKnobSlot:
    part = IViewScroller::kKnob;
    break;
  case NSScrollerIncrementPage:
    part = IViewScroller::kIncrementPage;
    break;
  case NSScrollerDecrementLine:
    part = IViewScroller::kDecrementLine;
    break;
  case NSScrollerIncrementLine:
    part = IViewScroller::kIncrementLine;
    break;
  default:
    return;
  }
  pScrollTarget_->OnScroll(pScroller_, part);
}

void TbPlatformViewScrollTarget::beginKnobTracking() {
  if (pScrollTarget_ != nullptr)
    pScrollTarget_->BeginTracking();
}

void TbPlatformViewScrollTarget::endKnobTracking() {
  if (pScrollTarget_ != nullptr)
    pScrollTarget_->EndTracking();
}

void TbPlatformViewScrollTarget::mouseEnteredScroller() {
  if (pScrollTarget_ != nullptr)
    pScrollTarget_->OnMouseEnteredScroller();
}

void TbPlatformViewScrollTarget::mouseExitedScroller() {
  if (pScrollTarget_ != nullptr)
    pScrollTarget_->OnMouseExitedScroller();
}
