// How a base view keeps host views in step with the tree: children leaving, visibility, changes
// above a view, the image a host view caches, and the view rendered into an image.
#include "views/core/BaseView.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/ImageCacheEntry.h"
#include "views/core/NativeViewCast.h"
#include "views/core/PlatformServices.h"
#include "views/graphics/CGGraphics.h"
#include "views/queues/PTPerformQueue.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSView.h>

namespace {

NSRef<NSView *> hostViewOf(const IView *view) {
  return NSRef<NSView *>::retain(AsNSView(view->GetNativeView()));
}

} // namespace

// The child keeps its host view, which SynchNativeView places again under its next parent; here
// it leaves its AppKit superview and stops waiting for display in the window it left.
void BaseView::RemoveNativeView(IView *) {
  if (!m_nativeView)
    return;
  if (ITopLevelViewBackEnd *backEnd = GetTopLevelViewBackEnd())
    backEnd->UnregisterViewForDisplayNotification(this);
  SetFlags(kFlagDisplayPending, false);
  CacheTopLevelViewBackEnd(nullptr);
  PTPerformQueue::nativeUIQueue()->addBlock(
      [hostView = hostViewOf(this)] { hostView->removeFromSuperview(); });
}

void BaseView::NativeViewUpdateVisibility(bool visible) {
  if (!m_nativeView)
    return;
  PTPerformQueue::nativeUIQueue()->addBlock(
      [hostView = hostViewOf(this), visible] { hostView->setHidden(!visible); });
}

void BaseView::AncestorStateHasChanged_Native(IView *ancestor, AncestorChange change) {
  if (!WantsImplicitNativeStateUpdates())
    return;
  if (change == kAncestorAttachedOrDetached || change == kAncestorVisibilityChanged) {
    // Visible when the view and every ancestor up to the next one with a host view of its own
    // (whose host view hides this one with it) are visible.
    bool visible = IsVisible();
    for (IView *above = m_parent; visible && above && !above->WantsImplicitNativeStateUpdates();
         above = above->GetParent())
      visible = above->IsVisible();
    NativeViewUpdateVisibility(visible);
    return;
  }
  if (change == kAncestorTransformRescaled)
    return;
  if (HasExplicitBounds()) {
    IView *owner = nullptr;
    if (GetOwningNativeView(&owner) && owner != ancestor && ancestor &&
        ancestor->IsDescendantOf(owner))
      SynchNativeView();
    return;
  }
  SynchNativeView();
  if (WantsNativeClipPath())
    NeedsDisplay(false);
}

ImageCacheEntry *BaseView::CreateImageCacheForView() {
  auto copyImage = platformServices().copyHostViewImageForCache;
  if (!copyImage || !m_nativeView)
    return nullptr;
  NSRef<NSImage *> image = NSRef<NSImage *>::adopt(copyImage(m_nativeView.get()));
  if (!image)
    return nullptr;
  return new ImageCacheEntry(image.get());
}

NSRef<NSImage *> IView::GetNativeImage(float, bool includeNativeDescendants) {
  const Zenth::CoordRect bounds = GetBounds();
  NSRef<NSImage *> image =
      NSObject::make<NSImage>(NSSize{bounds.width.Value(), bounds.height.Value()});
  image->lockFocus();
  NSGraphicsContext *focused = NSGraphicsContext::currentContext();
  if (focused == nullptr) {
    image->unlockFocus();
    return nullptr;
  }
  {
    CGGraphics graphics(focused->CGContext(), bounds.width.AsInt(), bounds.height.AsInt(), false);
    const Zenth::CoordRect whole(bounds.x.Floor(), bounds.y.Floor(),
                                 bounds.Right().Ceil() - bounds.x.Floor(),
                                 bounds.Bottom().Ceil() - bounds.y.Floor());
    graphics.ConcatenateAffineTransform(
        Zenth::Coord3x3Matrix::CreateAffineTranslation(-whole.x, -whole.y));
    RenderContext context;
    context.backEnd = GetTopMostViewBackEnd();
    context.includeHostViews = includeNativeDescendants;
    PrintViewRelativeToAncestor(&graphics, this, bounds, context);
  }
  image->unlockFocus();
  return image;
}
