// Stands in for Core Animation's shape layer: a layer that fills a path, in its own coordinates,
// with its fill colour (opaque black unless set; null fills nothing), non-zero winding.
#pragma once

#include <QuartzCore/CALayer.h>

#include <CoreGraphics/CGPath.h>

class CAShapeLayer : public CALayer {
public:
  CAShapeLayer();

  // The path is retained; null shows nothing.
  CGPathRef path() const { return path_.get(); }
  void setPath(CGPathRef path) { path_ = NSRef<CGPathRef>::retain(path); }
  CGColorRef fillColor() const { return fillColor_.get(); }
  void setFillColor(CGColorRef color) { fillColor_ = NSRef<CGColorRef>::retain(color); }

private:
  NSRef<CGPathRef> path_;
  NSRef<CGColorRef> fillColor_;
};
