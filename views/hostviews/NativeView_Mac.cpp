// The host view: drawing its node, its cached layer contents, its subviews' order and the events
// it passes on.
#include "views/hostviews/NativeView_Mac.h"

#include "views/core/BaseView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/ImageCacheEntry.h"
#include "views/core/NativeViewCast.h"
#include "views/graphics/CGGraphics.h"
#include "views/hostviews/HostViewAccessibility.h"

#include "host/support/CoordNative.h"
#include "host/support/Debug.h"

#include <AppKit/NSEvent.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSThread.h>
#include <QuartzCore/CALayer.h>

#include <cmath>

namespace {

// The Support framework's switch that outlines host-view layers.
constexpr unsigned kDebugSwitchLayerBorders = 36;
// The lowest bottom edge AppKit's display takes at once (2^31 - 2049).
constexpr CGFloat kHighestImmediateBottomEdge = 2147481599;

} // namespace

// A node that is to be in front, forces a native layer or has floating option 3 gets its own
// layer; any other lets its subviews draw into one shared layer. While the constructor runs, the
// virtual imageCacheKey still resolves to this class's empty answer, so a debug border starts out
// red; updateLayerContents colours it again once a subclass can answer.
NativeView_Mac::NativeView_Mac(BaseView *baseview) : baseview_(baseview) {
  shouldInsertAbove_ = baseview->NativeViewWantsToBeInFront();
  if (shouldInsertAbove_ || baseview->IsForcingNativeLayer() ||
      baseview->GetFloatingViewOption() == 3) {
    setWantsLayer(true);
    layer()->setOpaque(false);
    hasNeededDisplay_ = false;
    refreshDebugBorder();
  } else {
    setCanDrawSubviewsIntoLayer(true);
  }
}

void NativeView_Mac::refreshDebugBorder() {
  CALayer *border = layer();
  if (border == nullptr || !Zenth::gDebugger.HasBit(kDebugSwitchLayerBorders))
    return;
  // Green at half opacity in image-cache mode, red otherwise.
  const bool cached = usesImageCache();
  NSRef<CGColorRef> color =
      NSRef<CGColorRef>::adopt(CGColorCreateGenericRGB(cached ? 0 : 1, cached ? 1 : 0, 0, 0.5));
  border->setBorderWidth(2);
  border->setBorderColor(color.get());
}

// AppKit's own search runs first, and its answer is then adjusted. A detached view keeps that
// answer. When the hit is this view itself and the node declines native hits, null lets AppKit go
// on to what lies behind.
NSView *NativeView_Mac::hitTest(NSPoint pointInSuperview) {
  NSView *result = NSView::hitTest(pointInSuperview);
  if (baseview_ == nullptr)
    return result;
  if (result == this && !baseview_->TakesNativeHitTests())
    return nullptr;
  // Hit testing is not told which event caused it, so the window's current event is consulted.
  // Only a left mouse-down that lands on a host view is redirected; a hit on another kind of
  // AppKit subview stays with that subview.
  NSEvent *event = window() != nullptr ? window()->currentEvent() : nullptr;
  if (event != nullptr && event->type() == NSEventTypeLeftMouseDown &&
      dynamic_cast<NativeView_Mac *>(result) != nullptr) {
    if (IView *top = baseview_->GetTopMostView(); top && top->GetNativeView())
      return AsNSView(top->GetNativeView());
  }
  return result;
}

void NativeView_Mac::scrollWheel(NSEvent *event) {
  if (NSScrollView *scrollView = mainScrollView())
    scrollView->scrollWheel(event);
  else
    NSView::scrollWheel(event);
}

NSScrollView *NativeView_Mac::mainScrollView() {
  // The found scroll view is held weakly: once it is gone, load() gives null and the lookup below
  // runs again. A failed cast stores null, so it too is retried at the next call.
  if (NSRef<NSScrollView *> found = mainScrollView_.load())
    return found.get();
  if (baseview_ == nullptr)
    return nullptr;
  IView *top = baseview_->GetTopMostView();
  ITopLevelViewBackEnd *backEnd = top ? top->GetTopMostViewBackEnd() : nullptr;
  if (backEnd == nullptr || backEnd->GetNativeScrollView() == nullptr)
    return nullptr;
  auto *scrollView = dynamic_cast<NSScrollView *>(AsNSView(backEnd->GetNativeScrollView()));
  mainScrollView_ = NSWeakRef<NSScrollView *>(scrollView);
  return scrollView;
}

// The query has a side effect: merely being asked moves the focus to the window's initial first
// responder, when there is one.
bool NativeView_Mac::acceptsFirstResponder() const {
  if (NSWindow *host = window(); host != nullptr && host->initialFirstResponder() != nullptr)
    host->makeFirstResponder(host->initialFirstResponder());
  return false;
}

std::string NativeView_Mac::description() const {
  return NSView::description() + " iview:" +
         (baseview_ != nullptr ? baseview_->DebugStrWithFrame() : std::string("baseview NULL"));
}

NSRef<CFStringRef> NativeView_Mac::accessibilityLabel() {
  // Each accessibility hook may be null on its own, and NSView's answer then stands in for it.
  const HostViewAccessibility &answers = hostViewAccessibility();
  return answers.label != nullptr ? answers.label(*this) : NSView::accessibilityLabel();
}

NSRef<CFArrayRef> NativeView_Mac::accessibilityChildren() {
  const HostViewAccessibility &answers = hostViewAccessibility();
  return answers.children != nullptr ? answers.children(*this) : NSView::accessibilityChildren();
}

NSRef<NSObject *> NativeView_Mac::accessibilityHitTest(NSPoint point) {
  const HostViewAccessibility &answers = hostViewAccessibility();
  return answers.hitTest != nullptr ? answers.hitTest(*this, point)
                                    : NSView::accessibilityHitTest(point);
}

void NativeView_Mac::addSortedSubview(NSView *subview) {
  ViewInsertingImpl_addSortedSubview(this, subview);
}

void NativeView_Mac::removeFromSuperview() {
  // This must come before NSView's removal, after which superview() is null and the old superview
  // can no longer be told.
  if (shouldInsertAbove_ && superview() != nullptr)
    ViewInsertingImpl_subviewWillLeave(superview(), this);
  NSView::removeFromSuperview();
}

void NativeView_Mac::layout() {
  NSView::layout();
  updateLayerContents();
}

void NativeView_Mac::updateLayerContents() {
  // Records that a display was asked for through the view tree. Until it is set, drawRect paints
  // nothing and turns AppKit's request into one to the node.
  hasNeededDisplay_ = true;
  refreshDebugBorder();
  if (!usesImageCache()) {
    setNeedsDisplay(true);
    return;
  }
  // Null covers an empty or invisible view, a missing back end and a node that skips drawing; the
  // layer then keeps what it shows.
  ImageCacheEntry *entry = getLayerContents();
  if (entry == nullptr)
    return;
  // A view in a layer-backed tree has a layer of its own once it shows contents.
  if (layer() == nullptr)
    setWantsLayer(true);
  CALayer *contentsLayer = layer();
  // An entry without an image stands for a plain colour, which the layer's background can show
  // without any bitmap.
  if (entry->GetImage() == nullptr) {
    const igColor &color = entry->GetColor();
    NSRef<CGColorRef> background = NSRef<CGColorRef>::adopt(
        CGColorCreateGenericRGB(color.red, color.green, color.blue, color.alpha));
    contentsLayer->setBackgroundColor(background.get());
    return;
  }
  // The image is picked for the window's pixel density, and the layer gets the same scale so that
  // it shows at its size in points. Outside a window the scale is 1.
  const CGFloat scale = window() != nullptr ? window()->backingScaleFactor() : 1;
  NSRef<CGImageRef> contents = entry->GetImage()->layerContentsForContentsScale(scale);
  if (!contents)
    return;
  contentsLayer->setContentsScale(scale);
  contentsLayer->setContents(contents.get());
  // A zero rectangle means that the entry sets no stretchable centre, so the layer's own setting
  // is left alone.
  if (!CGRectEqualToRect(entry->GetContentsCenter(), CGRectZero))
    contentsLayer->setContentsCenter(entry->GetContentsCenter());
  setNeedsDisplay(true);
}

ImageCacheEntry *NativeView_Mac::getLayerContents() {
  const NSRect area = bounds();
  if (baseview_ == nullptr || area.size.width <= 0 || area.size.height <= 0 ||
      !baseview_->IsVisible())
    return nullptr;
  ITopLevelViewBackEnd *backEnd = baseview_->GetTopMostViewBackEnd();
  if (backEnd == nullptr)
    return nullptr;
  // The cache is asked before the node is, so an existing entry is returned even when the node
  // would now skip drawing.
  const std::string key = imageCacheKey();
  if (ImageCacheEntry *cached = backEnd->GetImage(key))
    return cached;
  if (baseview_->ShouldSkipDrawView(IView::RenderContext()))
    return nullptr;
  std::unique_ptr<ImageCacheEntry> made(baseview_->CreateImageCacheForView());
  if (made == nullptr)
    return nullptr;
  // The raw pointer is taken before the move, which leaves made empty. The caller must not delete
  // the entry.
  ImageCacheEntry *entry = made.get();
  backEnd->AddImage(key, std::move(made));
  return entry;
}

void NativeView_Mac::updateLayerContentsInRect(CGRect rect) {
  hasNeededDisplay_ = true;
  // A cached image is replaced as a whole, so the rectangle does not matter in this mode.
  if (usesImageCache()) {
    updateLayerContents();
    return;
  }
  // The test is on the bottom edge, not the height: y 2147480999 with height 600 ends at
  // 2147481599 and is passed on at once, while y 2147481000 with the same height is deferred.
  if (rect.origin.y + rect.size.height <= kHighestImmediateBottomEdge) {
    setNeedsDisplayInRect(rect);
    return;
  }
  deferredDisplayRects_.push_back(rect);
  // Only the first rectangle schedules a flush; later ones join the list and go out with it.
  if (deferredDisplayRects_.size() == 1)
    performSelectorOnThread(&NativeView_Mac::flushDeferredDisplayRects,
                            NSThread::currentThread().get(), nullptr, NO);
}

void NativeView_Mac::flushDeferredDisplayRects() {
  // The list is emptied before the loop, so a rectangle deferred meanwhile starts a new list and
  // schedules its own flush.
  for (const NSRect &rect : std::exchange(deferredDisplayRects_, {}))
    setNeedsDisplayInRect(rect);
}

void NativeView_Mac::drawRect(NSRect dirtyRect) {
  if (baseview_ == nullptr)
    return;
  if (!hasNeededDisplay_ || baseview_->IsOrphaned()) {
    // AppKit asks before the view tree has: that becomes the tree's own request.
    baseview_->NeedsDisplay(true);
    return;
  }
  NSGraphicsContext *current = NSGraphicsContext::currentContext();
  if (current == nullptr)
    return;
  CGContextRef context = current->CGContext();
  CGContextSetShouldSmoothFonts(context, true);
  const NSRect area = bounds();
  CGGraphics graphics(context, static_cast<long long>(area.size.width),
                      static_cast<long long>(area.size.height), true);
  graphics.SetLogicalPixelSize(layer() != nullptr ? layer()->contentsScale() : 1);
  // Edges are rounded outwards so that no partly dirty point is missed: x 10.4 with width 5.2 ends
  // at 15.6, which gives left 10 and width 6.
  const CGFloat left = std::floor(dirtyRect.origin.x), top = std::floor(dirtyRect.origin.y);
  const Zenth::CoordRect rounded(left, top, std::ceil(CGRectGetMaxX(dirtyRect)) - left,
                                 std::ceil(CGRectGetMaxY(dirtyRect)) - top);
  // AppKit hands the context clipped to the dirty rect, so that a view's clip to bounds that hold
  // the rect (its parent's, most of the time) changes nothing.
  graphics.StartWithNativeClip(rounded);
  // The node is passed as its own ancestor, so it draws in its own coordinates, which are those of
  // this view's context.
  baseview_->PrintViewRelativeToAncestor(&graphics, baseview_, rounded);
}

NSRef<NSImage *> NativeView_Mac::imageForView() {
  if (baseview_ == nullptr || baseview_->ShouldSkipDrawView(IView::RenderContext()))
    return nullptr;
  return baseview_->GetNativeImage(0, true);
}

CGSize ViewScale(const NSView *view) {
  // Converting to a null view means converting to window coordinates, so the scales of all
  // enclosing views are included.
  return view->convertSizeToView(CGSizeMake(1, 1), nullptr);
}

CGRect ScaleRect(CGRect rect, float scale) {
  return CGRectMake(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                    rect.size.height * scale);
}

CGRect UnscaleRect(CGRect rect, float scale) {
  return CGRectMake(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale,
                    rect.size.height / scale);
}

// With tolerance 0.01, 12.004 passes and 12.02 fails. The narrowing to float comes first, so a
// large value loses its fraction: 16777216.5 becomes 16777216 and passes.
bool IsIntegralRect(CGRect rect, float tolerance) {
  for (const CGFloat value : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}) {
    const float single = static_cast<float>(value);
    if (std::fabs(single - std::round(single)) > tolerance)
      return false;
  }
  return true;
}
