// Placing, sizing, scaling and showing an AppKit view through its container view.
#include "views/hostviews/PlatformViewMac.h"

#include "views/hostviews/SinglePrecision.h"

#include "host/support/CoordNative.h"

#include <AppKit/NSView.h>

#include <cmath>

// Without retain, the caller must keep the view alive as long as this object uses it. The
// superview is only recorded here; no AppKit view moves.
PlatformViewMac::PlatformViewMac(NSView *view, bool retain, IPlatformView *superview)
    : m_view(view) {
  if (retain)
    m_viewReference = NSRef<NSView *>::retain(view);
  SetSuperview(superview);
}

PlatformViewMac::~PlatformViewMac() {
  // The subviews hold plain pointers to this object, so both are cleared before it goes. Its own
  // entry in its superview's list is removed after that.
  for (PlatformViewMac *subview : m_subviews) {
    subview->m_superview = nullptr;
    subview->m_listingSuperview = nullptr;
  }
  SetSuperview(nullptr);
}

// Leaves the old list before joining the new one, so the object is listed once at most, even when
// the same superview is set again. A superview of another class is remembered but keeps no list.
void PlatformViewMac::SetSuperview(IPlatformView *superview) {
  if (m_listingSuperview)
    std::erase(m_listingSuperview->m_subviews, this);
  m_superview = superview;
  m_listingSuperview = dynamic_cast<PlatformViewMac *>(superview);
  if (m_listingSuperview)
    m_listingSuperview->m_subviews.push_back(this);
}

NSView *PlatformViewMac::GetNSView(IPlatformView *view) {
  auto *platformView = dynamic_cast<PlatformViewMac *>(view);
  return platformView ? platformView->m_view : nullptr;
}

NSView *PlatformViewMac::OuterView() const {
  return m_container ? m_container.get() : m_view;
}

void PlatformViewMac::AddToSuperview(IPlatformView *superview) {
  if (!superview || superview == m_superview || !m_view)
    return;
  // A view with frame (20, 30, 100, 50) gives its container that frame and moves to (0, 0) inside
  // it. A view that was constructed with a superview gets no container and is moved as it is.
  if (!m_superview && !m_container) {
    // The container takes the view's place, so that nothing moves until a frame is set.
    m_container = NSObject::make<NSView>(m_view->frame());
    m_view->setFrameOrigin(NSPoint{0, 0});
    m_container->addSubview(m_view);
  }
  if (NSView *superNSView = GetNSView(superview))
    superNSView->addSubview(OuterView());
  SetSuperview(superview);
}

void PlatformViewMac::RemoveFromSuperview() {
  // Read before anything is removed, since the steps below clear both signs of a superview.
  const bool wasInSuperview = m_superview || (m_view && m_view->superview());
  if (m_view)
    m_view->removeFromSuperview();
  if (m_container)
    m_container->removeFromSuperview();
  m_container.reset();
  SetSuperview(nullptr);
  if (wasInSuperview)
    IPlatformView::RemoveFromSuperview();
}

void PlatformViewMac::SetFrame(const Zenth::CoordRect &frame) {
  if (!m_view)
    return;
  // The edges are rounded, not the size: x 10.4 with width 20.3 ends at 30.7, so the frame runs
  // from 10 to 31 and is 21 wide.
  const double x = singlePrecision(frame.x.Value());
  const double y = singlePrecision(frame.y.Value());
  const double right = x + singlePrecision(frame.width.Value());
  const double bottom = y + singlePrecision(frame.height.Value());
  const NSRect whole = NSMakeRect(std::floor(x), std::floor(y), std::ceil(right) - std::floor(x),
                                  std::ceil(bottom) - std::floor(y));
  if (m_container) {
    m_container->setFrame(whole);
    m_view->setFrame(m_container->bounds());
  } else {
    m_view->setFrame(whole);
  }
}

Zenth::CoordRect PlatformViewMac::GetFrame() const {
  NSView *outer = OuterView();
  return outer ? Zenth::MakeCoordRect(outer->frame()) : Zenth::CoordRect::kZero;
}

void PlatformViewMac::SetScaleFactor(const Zenth::CoordSize &scale) {
  NSView *outer = OuterView();
  if (!outer)
    return;
  // scaleUnitSquareToSize multiplies the scale already there, so the bounds are first reset to the
  // frame's size. A 200 by 100 frame scaled by 2 gets 100 by 50 bounds, however often this is
  // called.
  outer->setBoundsSize(outer->frame().size);
  outer->scaleUnitSquareToSize(
      NSMakeSize(singlePrecision(scale.width.Value()), singlePrecision(scale.height.Value())));
  // Scaling changes the container's bounds, so the view is fitted to them again.
  if (m_container)
    m_view->setFrame(m_container->bounds());
}

Zenth::CoordSize PlatformViewMac::GetScaleFactor() const {
  NSView *outer = OuterView();
  if (!outer)
    return {1.0, 1.0};
  const NSRect frame = outer->frame();
  const NSRect bounds = outer->bounds();
  // Reverses SetScaleFactor: a frame width of 200 over a bounds width of 100 gives 2.
  return {Zenth::Coord(frame.size.width) / bounds.size.width,
          Zenth::Coord(frame.size.height) / bounds.size.height};
}

void PlatformViewMac::SetVisible(bool visible) {
  if (NSView *outer = OuterView())
    outer->setHidden(!visible);
}

bool PlatformViewMac::IsVisible() const {
  NSView *outer = OuterView();
  return outer && !outer->isHidden();
}

Zenth::CoordRect PlatformViewMac::ConvertRectFromView(const Zenth::CoordRect &rect,
                                                      IPlatformView *from, Zenth::Coord) const {
  if (!m_view)
    return Zenth::CoordRect::kZero;
  const NSRect single =
      NSMakeRect(singlePrecision(rect.x.Value()), singlePrecision(rect.y.Value()),
                 singlePrecision(rect.width.Value()), singlePrecision(rect.height.Value()));
  // When from is null or of another class, GetNSView gives null and AppKit takes the rectangle as
  // window coordinates.
  return Zenth::MakeCoordRect(m_view->convertRectFromView(single, GetNSView(from)));
}
