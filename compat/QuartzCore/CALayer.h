// Stands in for Core Animation's CALayer: a tree of layers with bounds, position and an
// autoresizing mask, kept in memory (nothing is composited).
#pragma once

#include <CoreGraphics/CGGeometry.h>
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

  CALayer *superlayer() const { return superlayer_; }
  const std::vector<NSRef<CALayer *>> &sublayers() const { return sublayers_; }
  // The layer holds what it adds; a layer added elsewhere leaves its old superlayer first.
  void addSublayer(CALayer *layer);
  void removeFromSuperlayer();

private:
  CGRect bounds_{};
  CGPoint position_{};
  CAAutoresizingMask autoresizingMask_ = kCALayerNotSizable;
  CALayer *superlayer_ = nullptr;
  std::vector<NSRef<CALayer *>> sublayers_;
};
