// The host-view tests' window and drawn views.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"
#include "views/core/NativeViewCast.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"
#include "views/queues/PTPerformQueue.h"

#include <vector>

// Gives tests a real window with a hosted view tree, and views that record what is asked of them.
// HostedTopLevelView puts a flipped content view in a borderless window and registers it as its
// own native view. DrawnView keeps the rectangles, pixel sizes and frames it receives, so that a
// test can compare them afterwards. The free functions find a view's host and build an image cache
// entry to draw.
HostedTopLevelView::HostedTopLevelView() {
  SetOrphaned(false);
}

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
  view->SetFlags(kFlagWantsNativeView, wantsHostView);
  return view;
}

// Records the requested rectangle but fills the whole bounds, so the drawing does not depend on
// how much was asked for.
void DrawnView::DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) {
  drawnRects.push_back(rect);
  logicalPixelSizes.push_back(graphics->GetLogicalPixelSize().Value());
  graphics->SetFillColor(fill);
  graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
}

// A caching host view is made only when a cache key is set, a native view is wanted and none
// exists yet; otherwise the base class decides.
void DrawnView::CreateNativeViewIfNeeded() {
  if (cacheKey.empty() || GetNativeView() || !WantsNativeView()) {
    BaseBackedView::CreateNativeViewIfNeeded();
    return;
  }
  PTPerformQueue::nativeUICreationQueue()->invokeIfCurrentOrAddThenWaitUntilDone(YES, [this] {
    NSRef<CachingHostView *> hostView = NSObject::make<CachingHostView>(this, cacheKey, tiles);
    SetNativeView(static_cast<NSObject *>(hostView.get()));
  });
}

void DrawnView::SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                                 int rotation) {
  synchedFrames.push_back(frame);
  // The hook runs before the base class handles the new frame, so a test can look at the state
  // just before that.
  if (onSynchNativeFrame)
    onSynchNativeFrame();
  BaseBackedView::SynchNativeFrame(frame, bounds, rotation);
}

// Answers null both when there is no native view and when it is of another class.
NativeView_Mac *HostViewOf(const IView &view) {
  return view.GetNativeView() ? dynamic_cast<NativeView_Mac *>(AsNSView(view.GetNativeView()))
                              : nullptr;
}

// The image is an opaque 20 by 20 square, white in the middle 10 by 10 and black in a frame 5
// wide. The target centre keeps that frame width: at 100 by 60 it is 90 by 50. The entry comes
// from new and is handed out as a raw pointer.
ImageCacheEntry *MakeFramedNineSliceEntry(double width, double height) {
  std::vector<unsigned char> bits(20 * 20 * 4);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const unsigned char level = x >= 5 && x < 15 && y >= 5 && y < 15 ? 255 : 0;
      unsigned char *pixel = &bits[(y * 20 + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = level;
      pixel[3] = 255;
    }
  }
  std::shared_ptr<IImage> image(CGImagePT::CreateWithBGRABits(bits.data(), 20, 20, 20 * 4));
  return new ImageCacheEntry(image, {5, 5, 10, 10}, {5, 5, width - 10, height - 10},
                             {0, 0, width, height});
}
