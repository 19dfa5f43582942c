// The host-view tests' window: a top-level view that is its own window back end, hosted by the
// flipped content view of an AppKit window, and drawn views that fill their bounds and note what
// reaches them.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/graphics/igColor.h"
#include "views/hostviews/NativeView_Mac.h"

#include <AppKit/NSWindow.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window's own AppKit view, as the host sets it on its top-level view.
class FlippedContentView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
  void mouseDown(NSEvent *) override { ++mouseDowns; }
  int mouseDowns = 0;
};

class HostedTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  HostedTopLevelView();

  // A top-level view of the size, shown in a window of that content size.
  static std::shared_ptr<HostedTopLevelView> Make(double width, double height);

  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }

  NSWindow *Window() const { return window_.get(); }
  FlippedContentView *ContentView() const { return contentView_.get(); }

private:
  NSRef<NSWindow *> window_;
  NSRef<FlippedContentView *> contentView_;
};

// A host view in image-cache mode: it answers the key it is given.
class CachingHostView : public NativeView_Mac {
public:
  CachingHostView(BaseView *baseview, std::string key, bool tiles)
      : NativeView_Mac(baseview), key_(std::move(key)), tiles_(tiles) {}
  std::string imageCacheKey() const override { return key_; }
  bool shouldTile() const override { return tiles_; }

private:
  std::string key_;
  bool tiles_;
};

// A view that wants a host view, fills its bounds with its colour and notes each update
// rectangle and the logical pixel size it was drawn with.
class DrawnView : public BaseBackedView {
public:
  static std::shared_ptr<DrawnView> Make(const Zenth::CoordRect &frame, const igColor &fill,
                                         bool wantsHostView = true);

  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;
  bool NativeViewWantsToBeInFront() const override { return inFront; }
  int GetFloatingViewOption() const override { return floatingOption; }
  // With a cache key, the host view is made in image-cache mode.
  void CreateNativeViewIfNeeded() override;
  void SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                        int rotation) override;

  igColor fill;
  bool inFront = false;
  int floatingOption = 0;
  std::string cacheKey;
  bool tiles = false;
  std::vector<Zenth::CoordRect> drawnRects;
  std::vector<double> logicalPixelSizes;
  // Frames applied by SynchNativeFrame, in order.
  std::vector<Zenth::CoordRect> synchedFrames;
  std::function<void()> onSynchNativeFrame;
};

class ImageCacheEntry;

// A nine-slice entry for a view of the size: a 20-pixel image, black but for its 10-pixel white
// centre, whose 5-pixel frame keeps its width around a stretched centre.
ImageCacheEntry *MakeFramedNineSliceEntry(double width, double height);

// The view's host view as the library's class; null when it has none.
NativeView_Mac *HostViewOf(const IView &view);
