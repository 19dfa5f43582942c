// The native scroll view's wheel: a wheel or trackpad scroll goes first to the scroll views of
// the tree under the pointer (or the one a trackpad gesture latched to), then to a scroller of the
// tree under it, and only when none of them moves does AppKit scroll natively.
#include "views/nativescrolling/PTScrollViewMac.h"

#include "views/core/EventSystem.h"
#include "views/core/EventViewVisitors.h"
#include "views/core/IViewScroller.h"
#include "views/core/Pictor.h"
#include "views/core/PictorSupportMac.h"
#include "views/core/ScrollView.h"

#include "host/support/CoordNative.h"

#include <memory>

namespace {

// The library's values of the phases it asks about (EventPhase).
constexpr int kPhaseNone = 0;
constexpr int kPhaseBegan = 1;
constexpr int kPhaseChanged = 4;
constexpr int kPhaseEnded = 8;

// The view a trackpad gesture scrolled, shared by every native scroll view: the gesture's momentum
// keeps scrolling it wherever the pointer goes. Passing wheel events up the tree is off while a
// view is latched.
std::weak_ptr<IView> &latchedView() {
  static std::weak_ptr<IView> viewToScroll;
  return viewToScroll;
}

void setLatchedView(const std::weak_ptr<IView> &view) {
  latchedView() = view;
  ScrollView::s_scrollWheelEventPassingEnabled = view.expired();
}

// The point in the view's coordinates, or the middle of its bounds when it lies outside them.
Zenth::CoordPoint pointInside(IView *view, IView *from, const Zenth::CoordPoint &point) {
  const Zenth::CoordPoint local = from->GetPointInTermsOfView(view, point);
  if (view->DoesContain(local))
    return local;
  const Zenth::CoordRect bounds = view->GetBounds();
  return Zenth::CoordPoint{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
}

} // namespace

void PTScrollViewMac::scrollWheel(NSEvent *event) {
  Pictor *pictor = Pictor::GetDefaultInstance();
  EventSystem *events = pictor != nullptr ? pictor->GetEventSystem() : nullptr;
  if (events == nullptr || events->IsHoldingKeyboardEvents())
    return;
  const int phase = PictorSupportMac::NSEventPhaseToIEventPhase(event->phase());
  const int momentumPhase = PictorSupportMac::NSEventPhaseToIEventPhase(event->momentumPhase());
  if (phase == kPhaseBegan || (phase == kPhaseNone && momentumPhase == kPhaseNone))
    setLatchedView({});
  const std::shared_ptr<IView> latched = latchedView().lock();

  Zenth::Coord3DVector delta{event->scrollingDeltaX(), event->scrollingDeltaY(), 0.0};
  if (event->hasPreciseScrollingDeltas())
    delta.y = delta.y / verticalLineScroll();
  const bool moves = delta.x != 0 || delta.y != 0 || delta.z != 0;

  std::shared_ptr<IView> target;
  IView *top = nullptr;
  Zenth::CoordPoint inTop{0.0, 0.0};
  bool handled = false;
  if (scrollView_ != nullptr) {
    const Zenth::CoordPoint point =
        Zenth::MakeCoordPoint(convertPointFromView(event->locationInWindow(), nullptr));
    top = scrollView_->GetTopMostView();
    inTop = scrollView_->GetPointInTermsOfView(top, point);
    if (latched) {
      target = latched;
    } else {
      EventPriorityViewVisitor visitor(nullptr, nullptr);
      IView *hit = top->GetViewHit(inTop, visitor);
      if (hit == nullptr)
        hit = top->GetViewHit(inTop);
      target = IView::GetSharedPtr(hit);
    }
    events->UpdateViewsWithBoundsTracking(scrollView_, point, 0, 0);
    // The scroll views of the tree from the target outwards, those AppKit does not scroll.
    for (IView *from = target.get(); from != nullptr;) {
      ScrollView *scrollView = IView::GetAncestorView<ScrollView>(from);
      if (scrollView == nullptr)
        break;
      if (scrollView->GetNativeView() == nullptr)
        handled = scrollView->HandleOnScrollWheel(delta);
      if (handled || scrollView->GetParent() == nullptr)
        break;
      from = scrollView->GetParent();
    }
  }

  if (!handled && top != nullptr && moves) {
    if (!target)
      target = IView::GetSharedPtr(top->GetViewHit(inTop));
    if (auto *scroller = dynamic_cast<IViewScroller *>(target.get())) {
      const Zenth::Coord old = scroller->GetValue();
      events->SystemEventRelativeToView_ScrollWheel(
          target.get(), PictorSupportMac::GetModifiersFromOSModifierFlags(event->modifierFlags()),
          pointInside(target.get(), top, inTop), event->timestamp(), delta, phase, momentumPhase);
      handled = scroller->GetValue() != old;
    }
  }

  if (handled && target && !latched && (phase == kPhaseBegan || phase == kPhaseChanged)) {
    setLatchedView(target);
    return;
  }
  if (momentumPhase == kPhaseEnded)
    setLatchedView({});
  if (!handled && moves && !latched) {
    if (scrollView_ != nullptr)
      scrollView_->OnAboutToScrollInteractively();
    NSScrollView::scrollWheel(event);
  }
}
