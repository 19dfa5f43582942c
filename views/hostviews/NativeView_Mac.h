// The flipped AppKit view that hosts one node of the view tree: it draws the node and its
// descendants without host views of their own, or shows the node's cached image as its layer
// contents; it keeps its subviews in the tree's order and passes clicks and wheel events on.
#pragma once

#include "views/core/ViewInserting.h"

#include <AppKit/NSImage.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSView.h>

#include <string>
#include <vector>

class BaseView;
class ImageCacheEntry;

class NativeView_Mac : public NSView, public ViewInserting {
public:
  // -initWithBaseView:. A node that wants to be in front, forces a layer of its own or floats in
  // the view holding its scroll view gets a non-opaque layer of its own; any other draws into its
  // ancestor's layer.
  explicit NativeView_Mac(BaseView *baseview);

  // The view itself when the node takes native hits; left mouse-downs on a host view go to the
  // top-most view's AppKit view.
  NSView *hitTest(NSPoint pointInSuperview) override;
  void scrollWheel(NSEvent *event) override;
  bool acceptsFirstMouse(NSEvent *) override { return true; }
  // Makes the window's initial first responder first responder, and answers NO.
  bool acceptsFirstResponder() const override;
  // The scroll view that takes this view's wheel events: the top-most view's back end's.
  NSScrollView *mainScrollView();
  // "<class: address> iview:" and the node's description with its frame, or "baseview NULL".
  std::string description() const override;
  bool isFlipped() const override { return true; }

  // Accessibility: the generic content label, when the node's title is empty or part of it; the
  // node's accessible children, the previous ones kept when none can be computed; and hits on
  // them, the front-most of overlapping ones answering and a web view answering for itself.
  NSRef<CFStringRef> accessibilityLabel() override;
  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;

  void addSortedSubview(NSView *subview) override;
  void removeFromSuperview() override;
  void layout() override;

  // Image-cache mode: the layer shows the cached image of the node instead of drawing it.
  bool usesImageCache() const { return !imageCacheKey().empty(); }
  // The view tree asks for the whole view: a new cached image, or a redraw.
  void updateLayerContents();
  // The view tree asks for a rectangle; one reaching beyond what AppKit's display takes is
  // passed on after the run loop has turned.
  void updateLayerContentsInRect(CGRect rect);
  void flushDeferredDisplayRects();
  void drawRect(NSRect dirtyRect) override;

  // A subclass answers YES to keep its image out of the cache.
  virtual bool shouldTile() const { return false; }
  // The back end's cache entry for the view, made when missing; null when none can be made. The
  // back end's cache owns it.
  ImageCacheEntry *getLayerContents();
  // The node drawn, with its native descendants, into an image; null when it skips drawing.
  NSRef<NSImage *> imageForView();
  // The key of the view's image in the top-level back end's image cache; a subclass answers a
  // non-empty one to put the view in image-cache mode.
  virtual std::string imageCacheKey() const { return {}; }

  bool shouldInsertAbove() const override { return shouldInsertAbove_; }
  void setShouldInsertAbove(bool flag) { shouldInsertAbove_ = flag; }
  NSRef<NSView *> subviewToInsertAt() const override { return subviewToInsertAt_.load(); }
  void setSubviewToInsertAt(NSView *subview) override {
    subviewToInsertAt_ = NSWeakRef<NSView *>(subview);
  }
  BaseView *baseview() const { return baseview_; }
  void setBaseview(BaseView *baseview) { baseview_ = baseview; }
  bool hasNeededDisplay() const { return hasNeededDisplay_; }
  void setHasNeededDisplay(bool flag) { hasNeededDisplay_ = flag; }

private:
  void refreshDebugBorder();

  std::vector<NSRect> deferredDisplayRects_;
  bool shouldInsertAbove_ = false;
  bool hasNeededDisplay_ = false;
  NSWeakRef<NSView *> subviewToInsertAt_;
  BaseView *baseview_;
  NSWeakRef<NSScrollView *> mainScrollView_;
};

// The size of one unit square of the view in window coordinates (the category method -scale).
CGSize ViewScale(const NSView *view);

// Rectangles scaled by a factor: origin and size multiplied (ScaleRect) or divided (UnscaleRect).
CGRect ScaleRect(CGRect rect, float scale);
CGRect UnscaleRect(CGRect rect, float scale);
// Whether each of x, y, width and height lies within the tolerance of the integer nearest to it
// in single precision.
bool IsIntegralRect(CGRect rect, float tolerance);
