// The host-view tests' window and drawn views.
#include "HostViewTestSupport.h"

#include "views/core/NativeViewCast.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"
#include "views/queues/PTPerformQueue.h"

// Sets up a root view, which has no parent to attach it and so is marked as not orphaned by hand.
// Make then gives it a window and native view, and the destructor takes these apart in the
// opposite direction.
HostedTopLevelView::HostedTopLevelView() {
  SetOrphaned(false);
}

HostedTopLevelView::~HostedTopLevelView() {
  // Children go while the native view they sit in is still set. The window and content view are
  // members, so they are released only after this body.
  RemoveAllChildren();
  SetNativeView(nullptr);
}

// The flipped content view is installed in the window first and then becomes this view's native
// view, so hosted views join a view that is already in a window.
std::shared_ptr<HostedTopLevelView> HostedTopLevelView::Make(double width, double height) {
  std::shared_ptr<HostedTopLevelView> view = IView::Create<HostedTopLevelView>();
  view->SetExplicitBounds({0, 0, width, height});
  const NSRect content = NSMakeRect(100, 100, width, height);
  view->window_ =
      NSObject::make<NSWindow>(content, NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
  view->contentView_ = NSObject::make<FlippedContentView>(NSMakeRect(0, 0, width, height));
  view->window_->setContentView(view->contentView_.get());
  view->SetNativeView(static_cast<NSObject *>(view->contentView_.get()));
  return view;
}

std::shared_ptr<DrawnView> DrawnView::Make(const Zenth::CoordRect &frame, const igColor &fill,
                                           bool wantsHostView) {
  std::shared_ptr<DrawnView> view = IView::Create<DrawnView>();
  view->fill = fill;
  view->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  // Set for false as well as true, so the caller's choice replaces any default.
  view->SetFlags(kFlagWantsNativeView, wantsHostView);
  return view;
}

void DrawnView::DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) {
  // Records the rectangle it was asked to draw but fills its whole bounds, so tests can check the
  // request apart from the picture.
  drawnRects.push_back(rect);
  logicalPixelSizes.push_back(graphics->GetLogicalPixelSize().Value());
  graphics->SetFillColor(fill);
  graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
}

void DrawnView::CreateNativeViewIfNeeded() {
  // The caching host view is made only with a cache key, no native view yet and one wanted;
  // otherwise the base class decides.
  if (cacheKey.empty() || GetNativeView() || !WantsNativeView()) {
    BaseBackedView::CreateNativeViewIfNeeded();
    return;
  }
  // The call waits for the block, so the native view is set on return and `this` is still alive
  // inside it.
  PTPerformQueue::nativeUICreationQueue()->invokeIfCurrentOrAddThenWaitUntilDone(YES, [this] {
    NSRef<CachingHostView *> hostView = NSObject::make<CachingHostView>(this, cacheKey, tiles);
    SetNativeView(static_cast<NSObject *>(hostView.get()));
  });
}

void DrawnView::SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                                 int rotation) {
  // Noted, and the hook run, before the base class applies the frame, so the hook sees the old
  // native state.
  synchedFrames.push_back(frame);
  if (onSynchNativeFrame)
    onSynchNativeFrame();
  BaseBackedView::SynchNativeFrame(frame, bounds, rotation);
}

NativeView_Mac *HostViewOf(const IView &view) {
  return view.GetNativeView() ? dynamic_cast<NativeView_Mac *>(AsNSView(view.GetNativeView()))
                              : nullptr;
}
