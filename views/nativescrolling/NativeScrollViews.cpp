// Fills core's hook table with the native half of the scroll view when libPictor loads: the
// AppKit scroll view a scroll view of the tree gets, and the ways the two follow each other.
#include "views/core/NativeViewCast.h"
#include "views/core/PlatformServices.h"
#include "views/core/ScrollView.h"
#include "views/nativescrolling/FlippedViewForScrollView.h"
#include "views/nativescrolling/PTScrollViewMac.h"
#include "views/nativescrolling/ScrollViewDelegate_Mac.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/CoordNative.h"
#include "host/support/Debug.h"

#include <CoreGraphics/CGColor.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSOperation.h>
#include <QuartzCore/CALayer.h>

#include <algorithm>

namespace {

// The Support framework's switch that outlines layers in colour.
constexpr unsigned kDebugSwitchLayerBorders = 36;

// Null when the native view is not a PTScrollViewMac, so the hooks below test the result before
// they use it.
PTScrollViewMac *nativeScrollViewOf(const ScrollView &scrollView) {
  return dynamic_cast<PTScrollViewMac *>(AsNSView(scrollView.GetNativeView()));
}

// Calls one of the scroll view's live-scroll callbacks when the native view posts the
// notification, for as long as the scroll view lives; the observer stays registered.
void forwardLiveScroll(ScrollView &scrollView, PTScrollViewMac *nativeView, CFStringRef name,
                       const std::function<void()> &(ScrollView::*callback)() const) {
  // The notification centre keeps the block, so a strong reference here would keep the scroll view
  // alive for as long as the observer is registered.
  std::weak_ptr<IView> weakView = scrollView.GetWeakSelf();
  NSNotificationCenter::defaultCenter()->addObserverForName(
      name, nativeView, NSOperationQueue::mainQueue().get(),
      [weakView, callback](NSNotification *) {
        // The lock holds the view for the length of the callback. Once the view has gone it yields
        // null, the cast then yields null too, and the notification is ignored.
        std::shared_ptr<IView> view = weakView.lock();
        auto *alive = dynamic_cast<ScrollView *>(view.get());
        if (alive == nullptr)
          return;
        // Fetched at each notification, so a callback replaced after creation is the one that
        // runs, and an emptied one is skipped.
        if (const std::function<void()> &call = (alive->*callback)())
          call();
      });
}

// Builds the AppKit side in one pass: the view and its document, then the delegate and observers,
// then the link back through SetNativeView. That link makes a second call return at the first
// test.
void createNativeScrollView(ScrollView &scrollView) {
  if (scrollView.GetNativeView() != nullptr || !scrollView.WantsNativeView())
    return;
  NSRef<PTScrollViewMac *> nativeView =
      NSObject::make<PTScrollViewMac>(Zenth::MakeNativeRect(scrollView.GetFrame()), &scrollView);
  // Has to come before the border code below, which uses layer() without a null test.
  nativeView->setWantsLayer(true);
  nativeView->setDrawsBackground(false);
  if (Zenth::gDebugger.HasBit(kDebugSwitchLayerBorders)) {
    // CGColorCreateGenericRGB returns an owned reference, which adopt takes over without a further
    // retain. The layer retains the colour itself, so ours may end with this block.
    NSRef<CGColorRef> blue = NSRef<CGColorRef>::adopt(CGColorCreateGenericRGB(0, 0, 1, 0.5));
    nativeView->layer()->setBorderColor(blue.get());
    nativeView->layer()->setBorderWidth(2);
  }
  // The reference made here ends with the statement; from then on the scroll view is what keeps
  // its document view alive.
  nativeView->setDocumentView(NSObject::make<FlippedViewForScrollView>().get());
  nativeView->setHorizontalScrollElasticity(NSScrollElasticityAllowed);
  nativeView->setVerticalScrollElasticity(NSScrollElasticityAllowed);

  NSRef<ScrollViewDelegate_Mac *> delegate = NSObject::make<ScrollViewDelegate_Mac>();
  delegate->setScrollView(&scrollView);
  scrollView.SetNativeDelegate(static_cast<NSObject *>(delegate.get()));
  NSClipView *clipView = nativeView->contentView();
  // The delegate learns of native scrolling from this notification alone, so without it the tree
  // would not follow AppKit.
  clipView->setPostsBoundsChangedNotifications(true);
  // Naming the clip view as the sender keeps the bounds changes of other views away from this
  // delegate.
  NSNotificationCenter::defaultCenter()->addObserver(delegate.get(),
                                                     &ScrollViewDelegate_Mac::boundsDidChange,
                                                     NSViewBoundsDidChangeNotification, clipView);
  // Tested once, at creation: a callback has to be set by now for its notification to be observed.
  // The same holds for the end callback below.
  if (scrollView.GetWillStartLiveScrollCallback())
    forwardLiveScroll(scrollView, nativeView.get(), NSScrollViewWillStartLiveScrollNotification,
                      &ScrollView::GetWillStartLiveScrollCallback);
  if (scrollView.GetDidEndLiveScrollCallback())
    forwardLiveScroll(scrollView, nativeView.get(), NSScrollViewDidEndLiveScrollNotification,
                      &ScrollView::GetDidEndLiveScrollCallback);
  scrollView.SetNativeView(static_cast<NSObject *>(nativeView.get()));

  // AppKit makes the view that holds floating subviews at the first one; a probe on each axis
  // has it made now rather than in the middle of a later synchronisation.
  for (NSEventGestureAxis axis : {NSEventGestureAxisHorizontal, NSEventGestureAxisVertical}) {
    NSRef<NSView *> probe = NSObject::make<NSView>(NSMakeRect(-1, -1, 10, 10));
    nativeView->addFloatingSubview(probe.get(), axis);
    probe->removeFromSuperview();
  }
}

// Detaches the native view without destroying it. Blocks queued by tile() or
// repositionNativeSubviews may still retain that view, and its scrollView_ is a plain pointer, so
// it is cleared here; those blocks test it for null when they run.
void cleanUpNativeScrollView(ScrollView &scrollView) {
  if (PTScrollViewMac *nativeView = nativeScrollViewOf(scrollView))
    nativeView->setScrollView(nullptr);
  if (void *delegate = scrollView.GetNativeDelegate()) {
    // The void pointer is taken as a CFRuntimeBase first, so that the second cast can make any
    // address adjustment NSObject needs; a direct cast from void would skip it.
    NSNotificationCenter::defaultCenter()->removeObserver(
        static_cast<NSObject *>(static_cast<CFRuntimeBase *>(delegate)));
    // Clearing the slot makes a repeated clean-up skip this branch.
    scrollView.SetNativeDelegate(nullptr);
  }
}

// Orientation 0 is the horizontal scroller, and any other value the vertical one.
void showNativeScroller(ScrollView &scrollView, int orientation, bool show) {
  PTScrollViewMac *nativeView = nativeScrollViewOf(scrollView);
  if (nativeView == nullptr)
    return;
  if (orientation == 0)
    nativeView->setHasHorizontalScroller(show);
  else
    nativeView->setHasVerticalScroller(show);
  // Overlay scrollers stay hidden until something scrolls, so a flash shows the user that one is
  // there; legacy scrollers need none.
  if (show && nativeView->scrollerStyle() == NSScrollerStyleOverlay)
    nativeView->flashScrollers();
}

// Tells whether the scroller is installed, not whether it is drawn at this moment: an overlay
// scroller that has faded out still counts as visible.
bool isNativeScrollerVisible(const ScrollView &scrollView, int orientation) {
  PTScrollViewMac *nativeView = nativeScrollViewOf(scrollView);
  if (nativeView == nullptr)
    return false;
  return orientation == 0 ? nativeView->hasHorizontalScroller() : nativeView->hasVerticalScroller();
}

void updateNativeScrollPosition(ScrollView &scrollView) {
  PTScrollViewMac *nativeView = nativeScrollViewOf(scrollView);
  if (nativeView == nullptr)
    return;
  // Moves only the clip view; the knobs follow through reflectScrolledClipView, without which they
  // would keep showing the old position.
  nativeView->contentView()->scrollToPoint(Zenth::MakeCGPoint(scrollView.GetCurScrollPos()));
  nativeView->reflectScrolledClipView(nativeView->contentView());
}

void updateNativeContentSize(ScrollView &scrollView) {
  PTScrollViewMac *nativeView = nativeScrollViewOf(scrollView);
  if (nativeView == nullptr || scrollView.GetContentView() == nullptr ||
      nativeView->documentView() == nullptr)
    return;
  const Zenth::CoordRect document = scrollView.GetDocumentBounds(false);
  const Zenth::CoordRect viewport = scrollView.GetContentBounds();
  // The document view reaches at least the far edges of the viewport. With a viewport at x 20 and
  // 300 wide, a document 200 wide gets 320, while one 800 wide keeps its 800.
  nativeView->documentView()->setFrameSize(
      NSMakeSize(std::max((viewport.x + viewport.width).Value(), document.width.Value()),
                 std::max((viewport.y + viewport.height).Value(), document.height.Value())));
}

void repositionNativeSubviews(ScrollView &scrollView) {
  // The block runs later, so it owns a reference to the native view. It does not capture the
  // scroll view, which may be gone by then; repositionSubviews reads the current pointer instead.
  NSRef<PTScrollViewMac *> nativeView =
      NSRef<PTScrollViewMac *>::retain(nativeScrollViewOf(scrollView));
  if (!nativeView)
    return;
  PTPerformQueue::nativeUIQueue()->addBlock([nativeView] { nativeView->repositionSubviews(); });
}

// The constant exists for its initialiser, which fills the table during static initialisation,
// before anything calls these functions by name.
const bool registered = [] {
  PlatformServices &services = platformServices();
  services.createNativeScrollView = createNativeScrollView;
  services.cleanUpNativeScrollView = cleanUpNativeScrollView;
  services.showNativeScroller = showNativeScroller;
  services.isNativeScrollerVisible = isNativeScrollerVisible;
  services.updateNativeScrollPosition = updateNativeScrollPosition;
  services.updateNativeContentSize = updateNativeContentSize;
  services.repositionNativeSubviews = repositionNativeSubviews;
  return true;
}();

} // namespace
