// A view's host view: the AppKit view that hosts a node of the tree, how a view finds the one it
// draws into, and the defaults of the operations that keep host views in step with the tree.
#include "views/core/IView.h"

#include "views/core/IScrollableContentView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/NativeViewCast.h"
#include "views/core/PlatformServices.h"
#include "views/core/ScrollView.h"
#include "views/core/ViewInserting.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/CoordNative.h"

#include <AppKit/NSScrollView.h>
#include <AppKit/NSView.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <QuartzCore/CALayer.h>

#include <cstdio>

namespace {

std::string textOf(CFStringRef string) {
  char text[256] = "";
  if (string != nullptr)
    CFStringGetCString(string, text, sizeof text, kCFStringEncodingUTF8);
  return text;
}

std::string addressOf(const void *object) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

// The view itself or an ancestor is a scrollable content view.
bool liesInScrollableContent(const IView *view) {
  for (; view; view = view->GetParent()) {
    if (dynamic_cast<const IScrollableContentView *>(view))
      return true;
  }
  return false;
}

} // namespace

// Setting the pointer already held changes nothing. Otherwise the new object is retained, and null
// lets go of the current one.
void IView::SetNativeView(void *nativeView) {
  if (nativeView == m_nativeView.get())
    return;
  m_nativeView = NSRef<void *>::retain(nativeView);
}

// Can leave m_nativeView null: the view may not want a host view, or the platform may supply no
// createHostView. Callers therefore test m_nativeView again after the call.
void IView::CreateNativeViewIfNeeded() {
  if (m_nativeView || !WantsNativeView())
    return;
  if (auto createHostView = platformServices().createHostView)
    createHostView(*this);
}

void IView::CleanUpNativeView() {
  // This extra reference keeps the host view alive after SetNativeView(nullptr) drops the view's
  // own, until the queued removal has run.
  NSRef<NSView *> hostView = NSRef<NSView *>::retain(AsNSView(m_nativeView.get()));
  if (hostView) {
    // Detaching has to come before the pointer is cleared, because GetNativeView_Platform reads
    // m_nativeView. Host views the platform does not recognise as its own are not detached, but
    // are still removed from their superview.
    if (auto detachHostView = platformServices().detachHostView;
        detachHostView && GetNativeView_Platform())
      detachHostView(hostView.get());
  }
  SetNativeView(nullptr);
  // The block captures the host view and not this, so it can run after the view itself is gone.
  if (hostView)
    PTPerformQueue::nativeUIQueue()->addBlock([hostView] { hostView->removeFromSuperview(); });
}

// Null does not mean that there is no host view: m_nativeView may hold one that isHostView
// rejects, or the platform may have no isHostView at all.
NSView *IView::GetNativeView_Platform() const {
  auto isHostView = platformServices().isHostView;
  return isHostView && isHostView(m_nativeView.get()) ? AsNSView(m_nativeView.get()) : nullptr;
}

// Works out the target and geometry at once, then posts the AppKit work to the native UI queue in
// two blocks: the first puts the host view under its target, the second sets its frame and bounds.
// It does nothing without a host view of its own and an ancestor that has one.
void IView::SynchNativeView() {
  CreateNativeViewIfNeeded();
  if (!m_nativeView)
    return;
  IView *owner = nullptr;
  IView *synched = GetViewForSynching(owner);
  if (!synched || !owner || !owner->m_nativeView)
    return;
  // The view's bounds expressed in the owner's coordinates. The scroll view cases below may
  // replace or shift this.
  Zenth::CoordRect frame =
      synched->GetBoundingRectOfRectInTermsOfAncestor(owner, synched->GetBounds());
  // Where the host view goes: the owner's host view, or for a view under a scroll view, the
  // native document view, the scroll view's own host view (floating on an axis) or the host view
  // holding the scroll view.
  NSRef<NSView *> hostView = NSRef<NSView *>::retain(AsNSView(m_nativeView.get()));
  NSRef<NSView *> target = NSRef<NSView *>::retain(AsNSView(owner->m_nativeView.get()));
  auto *scrollView = dynamic_cast<ScrollView *>(owner);
  const int floating = GetFloatingViewOption();
  if (scrollView && floating == 3) {
    target = NSRef<NSView *>::retain(AsNSView(scrollView->GetOwningNativeView(nullptr)));
  } else if (scrollView && floating == 0) {
    auto *nativeScrollView = dynamic_cast<NSScrollView *>(target.get());
    // If the owner's host view is not an NSScrollView, or has no document view, the target becomes
    // null and the function returns below without posting anything.
    target = NSRef<NSView *>::retain(nativeScrollView ? nativeScrollView->documentView() : nullptr);
    if (IView *document = scrollView->GetDocumentView())
      frame = synched->GetBoundingRectOfRectInTermsOfView(document, synched->GetBounds());
  } else if (scrollView && liesInScrollableContent(synched)) {
    // Takes the view's own offset in its parent out of the frame: a frame at (30, 50) for a view
    // placed at (30, 40) becomes (0, 10). This is not reached for options 0 and 3, which the
    // branches above handle.
    const Zenth::CoordRect placed = synched->GetFrame();
    frame.x -= placed.x;
    frame.y -= placed.y;
  }
  if (!target)
    return;
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  const bool floatsOnAnAxis = scrollView && (floating == 1 || floating == 2);
  queue->addBlock([hostView, target, floatsOnAnAxis, floating] {
    if (floatsOnAnAxis) {
      NSView *superview = hostView->superview();
      auto *nativeScrollView = dynamic_cast<NSScrollView *>(target.get());
      // AppKit puts a floating subview inside a container of the scroll view, so the grandparent
      // is compared with the target. A match means the host view already floats there and must not
      // be added again.
      if ((superview && superview->superview() == target.get()) || !nativeScrollView)
        return;
      nativeScrollView->addFloatingSubview(hostView.get(), floating == 1
                                                               ? NSEventGestureAxisHorizontal
                                                               : NSEventGestureAxisVertical);
      return;
    }
    // Adding a host view again to the superview it already has could change its place among its
    // siblings, so that case stops here.
    if (hostView->superview() == target.get())
      return;
    // A target that is a ViewInserting takes the host view through its sorted insertion; other
    // targets get it in front of their present subviews.
    if (dynamic_cast<ViewInserting *>(target.get()))
      ViewInsertingImpl_addSortedSubview(target.get(), hostView.get());
    else
      target->addSubview(hostView.get());
  });

  // The bounds keep the view's origin and take the size the rotated frame has in the view's own
  // scale.
  const Zenth::CoordRect bounds = GetBounds();
  const Zenth::Coord rotation = GetRotationDegrees();
  const Zenth::CoordRect rotatedFrame = frame.GetRotatedBounds(-rotation);
  const Zenth::Coord3x3Matrix transform = GetAffineTransform();
  // A zero on the diagonal is replaced by 1 so that the division below stays defined. Without
  // rotation, a frame of 200 by 100 at a scale of 2 gives bounds of 100 by 50.
  const Zenth::Coord scaleX = transform.m0 != 0 ? transform.m0 : Zenth::Coord(1);
  const Zenth::Coord scaleY = transform.m4 != 0 ? transform.m4 : Zenth::Coord(1);
  const Zenth::CoordRect nativeBounds(bounds.x, bounds.y, rotatedFrame.width / scaleX,
                                      rotatedFrame.height / scaleY);
  // A view being destroyed has no strong reference left to give: it posts no frame update.
  std::shared_ptr<IView> self = weak_from_this().lock();
  if (!self)
    return;
  // The captured strong reference keeps the view alive until the block has run. Resetting it
  // inside the block, which is why the lambda is mutable, gives the reference up right after the
  // update instead of when the queue destroys the block.
  queue->addBlock(
      [self = std::move(self), frame, nativeBounds, degrees = rotation.AsInt()]() mutable {
        self->SynchNativeFrame(frame, nativeBounds, degrees);
        self.reset();
      });
}

void IView::SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                             int rotation) {
  // Read again here because the host view may have been dropped or replaced between posting the
  // block and running it.
  NSView *hostView = AsNSView(m_nativeView.get());
  if (!hostView)
    return;
  const NSRect nativeFrame = Zenth::MakeNativeRect(frame);
  // The unrotated frame is set first, since SetNativeRotation starts from the frame the host view
  // has at that moment. An equal frame skips both steps.
  if (!NSEqualRects(hostView->frame(), nativeFrame)) {
    hostView->setFrame(nativeFrame);
    SetNativeRotation(rotation);
  }
  // Compared after the frame is set, because resizing an NSView's frame also changes the size of
  // its bounds.
  const NSRect nativeBounds = Zenth::MakeNativeRect(bounds);
  if (!NSEqualRects(hostView->bounds(), nativeBounds))
    hostView->setBounds(nativeBounds);
}

// Zero and negative angles are ignored, so this cannot turn a rotated host view back to upright.
void IView::SetNativeRotation(int degrees) {
  NSView *hostView = AsNSView(m_nativeView.get());
  if (!hostView || degrees < 1)
    return;
  const Zenth::CoordRect frame = Zenth::MakeCoordRect(hostView->frame());
  Zenth::CoordPoint pivot(frame.x, frame.y);
  // Each quarter turn pivots on a different corner of the frame: 90 on (x, Bottom), 180 on (Right,
  // Bottom), 270 on (Right, y). Any other angle keeps the origin as its pivot.
  switch (degrees) {
  case 90:
    pivot = Zenth::CoordPoint(frame.x, frame.Bottom());
    break;
  case 180:
    pivot = Zenth::CoordPoint(frame.Right(), frame.Bottom());
    break;
  case 270:
    pivot = Zenth::CoordPoint(frame.Right(), frame.y);
    break;
  default:
    break;
  }
  hostView->setFrame(Zenth::MakeNativeRect(frame.GetRotatedBounds(-degrees, pivot)));
  // The native angle runs the opposite way, so 90 degrees here is set as 270.
  hostView->setFrameRotation(360 - degrees);
}

namespace {

// Removes the host view and adds it again to the same superview. The captured reference keeps it
// alive while it has no superview, and the null sibling argument places it below or above all the
// others. A host view without a superview when the block runs is left alone.
void reorderNativeView(IView *view, bool toBack) {
  NSRef<NSView *> hostView = NSRef<NSView *>::retain(AsNSView(view->GetNativeView()));
  if (!hostView)
    return;
  PTPerformQueue::nativeUIQueue()->addBlock([hostView, toBack] {
    NSRef<NSView *> superview = NSRef<NSView *>::retain(hostView->superview());
    if (!superview)
      return;
    hostView->removeFromSuperview();
    superview->addSubview(hostView.get(), toBack ? NSWindowBelow : NSWindowAbove, nullptr);
  });
}

} // namespace

void IView::SendNativeViewToBack() {
  reorderNativeView(this, true);
}

void IView::SendNativeViewToFront() {
  reorderNativeView(this, false);
}

std::string IView::DebugStrNativeView() const {
  const NSView *hostView = AsNSView(m_nativeView.get());
  if (!hostView)
    return {};
  std::string text = "{" + addressOf(hostView);
  text += " b:" + textOf(NSStringFromRect(hostView->bounds()).get());
  text += " f:" + textOf(NSStringFromRect(hostView->frame()).get());
  if (const CALayer *layer = hostView->layer())
    text += " layer: " + addressOf(layer);
  return text + "}";
}

// Searches from the parent upward, not from this view, and may create host views for ancestors
// that want one on the way. The owner argument may be null, and what it points at is left
// unchanged when nothing is found, so callers should clear it first. The returned pointer is not
// retained for the caller.
void *IView::GetOwningNativeView(IView **owner) {
  for (IView *ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
    ancestor->CreateNativeViewIfNeeded();
    if (ancestor->m_nativeView) {
      if (owner)
        *owner = ancestor;
      return ancestor->m_nativeView.get();
    }
  }
  return nullptr;
}

// A null result tells SynchNativeView to stop. When the view is returned, owner is set only if an
// ancestor has a host view.
IView *IView::GetViewForSynching(IView *&owner) {
  if (!WantsNativeView()) {
    owner = nullptr;
    return nullptr;
  }
  GetOwningNativeView(&owner);
  return this;
}

// SynchNativeView reads this only under a scroll view: 0 places the host view in the document
// view, 1 and 2 float it on the horizontal or vertical axis, and 3 places it in the host view that
// holds the scroll view.
int IView::GetFloatingViewOption() const {
  return 0;
}

bool IView::WantsNativeView() const {
  return HasFlags(kFlagWantsNativeView);
}

bool IView::WantsImplicitNativeStateUpdates() const {
  return static_cast<bool>(m_nativeView);
}

bool IView::CanRenderIntoAncestorNativeView() const {
  return true;
}

bool IView::NativeViewWantsToBeInFront() const {
  return false;
}

std::string IView::GetImageCacheKey() const {
  return {};
}

bool IView::WantsNativeClipPath() const {
  return false;
}

void IView::DrawNativeClipPath(IGraphics *) {}

bool IView::ClipsNativeChildren() const {
  return !DoesDrawContent();
}

void IView::PrepareForPendingDisplay() {}

void IView::SetForceWantsNativeView(bool force) {
  // The flag has to be set before SynchNativeView, which creates a host view only if
  // WantsNativeView agrees. Clearing it does not remove an existing host view, which is merely
  // asked to redraw.
  SetFlags(kFlagWantsNativeView, force);
  if (force)
    SynchNativeView();
  if (m_nativeView)
    NeedsDisplay(false);
}

void IView::SetForceNativeLayer(bool force) {
  SetFlags(kFlagForcedNativeLayer, force);
  if (!force)
    return;
  // Forcing a layer also makes the view want a host view. Turning the force off returns earlier
  // and leaves kFlagWantsNativeView as it is.
  SetFlags(kFlagWantsNativeView, true);
  SynchNativeView();
  if (m_nativeView)
    NeedsDisplay(false);
}

void IView::UpdateForPendingDisplay(const Zenth::CoordRect &rect) {
  // Cleared before the drawing, so if the flag is set again while the host view displays, that
  // setting survives.
  SetFlags(kFlagDisplayPending, false);
  if (auto displayHostView = platformServices().displayHostView)
    displayHostView(*this, rect);
}
