// Stands in for Core Animation's CALayer: a tree of layers with bounds, position and an
// autoresizing mask, and what a layer shows of its own (background colour, contents image with its
// scale and stretchable centre, border), kept in memory; the AppKit stand-in draws a layer-backed
// view's layer in its window's pictures.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <vector>

typedef unsigned int CAAutoresizingMask;
enum : CAAutoresizingMask {
  kCALayerNotSizable = 0,
  kCALayerMinXMargin = 1,
  kCALayerWidthSizable = 2,
  kCALayerMaxXMargin = 4,
  kCALayerMinYMargin = 8,
  kCALayerHeightSizable = 16,
  kCALayerMaxYMargin = 32,
};

class CALayer : public NSObject {
public:
  CALayer() = default;
  ~CALayer() override;

  CGRect bounds() const { return bounds_; }
  void setBounds(CGRect bounds) { bounds_ = bounds; }
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }
  CAAutoresizingMask autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(CAAutoresizingMask mask) { autoresizingMask_ = mask; }

  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat width) { borderWidth_ = width; }
  // Colours and contents are retained; null clears them.
  CGColorRef borderColor() const { return borderColor_.get(); }
  void setBorderColor(CGColorRef color) { borderColor_ = NSRef<CGColorRef>::retain(color); }
  CGColorRef backgroundColor() const { return backgroundColor_.get(); }
  void setBackgroundColor(CGColorRef color) { backgroundColor_ = NSRef<CGColorRef>::retain(color); }
  // The image the layer shows over its bounds in place of drawn content.
  CGImageRef contents() const { return contents_.get(); }
  void setContents(CGImageRef image) { contents_ = NSRef<CGImageRef>::retain(image); }
  // Pixels of the contents per point.
  CGFloat contentsScale() const { return contentsScale_; }
  void setContentsScale(CGFloat scale) { contentsScale_ = scale; }
  // The part of the contents (in units of its size, y from the top) that stretches; the parts
  // around it keep their size. The unit rectangle stretches the whole image.
  CGRect contentsCenter() const { return contentsCenter_; }
  void setContentsCenter(CGRect centre) { contentsCenter_ = centre; }

  CALayer *superlayer() const { return superlayer_; }
  const std::vector<NSRef<CALayer *>> &sublayers() const { return sublayers_; }
  // The layer holds what it adds; a layer added elsewhere leaves its old superlayer first.
  void addSublayer(CALayer *layer);
  void removeFromSuperlayer();

private:
  CGRect bounds_{};
  CGPoint position_{};
  CAAutoresizingMask autoresizingMask_ = kCALayerNotSizable;
  bool opaque_ = false;
  CGFloat borderWidth_ = 0;
  NSRef<CGColorRef> borderColor_;
  NSRef<CGColorRef> backgroundColor_;
  NSRef<CGImageRef> contents_;
  CGFloat contentsScale_ = 1;
  CGRect contentsCenter_{{0, 0}, {1, 1}};
  CALayer *superlayer_ = nullptr;
  std::vector<NSRef<CALayer *>> sublayers_;
};
