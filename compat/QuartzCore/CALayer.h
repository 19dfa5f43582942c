// Stands in for Core Animation's CALayer: a tree of layers with bounds, position, anchor point,
// transform and an autoresizing mask, what a layer shows of its own (background colour, contents
// image with its scale and stretchable centre, border, opacity), clipping to its bounds or to a
// mask layer, and the explicit animations running on it, kept in memory. The AppKit stand-in
// draws a layer-backed view's layer in its window's pictures; QuartzCore/CALayerDrawing.h draws a
// layer tree as it shows at the current media time. Sublayer coordinates have y downwards, as
// under a flipped view.
#pragma once

#include <QuartzCore/CAAnimation.h>
#include <QuartzCore/CATransform3D.h>

#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <string>
#include <utility>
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
  // The point of the bounds, in units of their size, that sits at the position and about which
  // the transform applies; (0.5, 0.5) unless set.
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint anchorPoint) { anchorPoint_ = anchorPoint; }
  CATransform3D transform() const { return transform_; }
  void setTransform(CATransform3D transform) { transform_ = transform; }
  // The bounds as they lie in the superlayer: placed by position and anchor point, under the
  // transform. Setting it sizes the bounds and moves the position (the transform should then be
  // the identity, as Core Animation asks).
  CGRect frame() const;
  void setFrame(CGRect frame);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // 0 (transparent) to 1, applied to the layer and its sublayers as one.
  float opacity() const { return opacity_; }
  void setOpacity(float opacity);
  // Sublayers (and contents) are clipped to the bounds.
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool flag) { masksToBounds_ = flag; }
  // The layer shows only where its mask (in its own coordinates, drawn as a layer tree) is
  // opaque. The mask is retained and belongs to no superlayer.
  CALayer *mask() const { return mask_.get(); }
  void setMask(CALayer *mask) { mask_ = NSRef<CALayer *>::retain(mask); }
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

  // Adds a copy of the animation under the key, replacing (and so removing) one under the same
  // key; an empty key replaces nothing. The copy begins now unless it has a begin time, and ends
  // on the main run loop once the host clock has passed its begin time plus its duration: then,
  // when it is removed on completion, it leaves the layer, and its delegate hears
  // animationDidStop with finished true.
  void addAnimation(CAAnimation *animation, const std::string &key);
  // The layer's copy under the key; null when there is none.
  CAAnimation *animationForKey(const std::string &key) const;
  // The keys of the running animations, in the order they were added.
  std::vector<std::string> animationKeys() const;
  // Removed animations stop at once; their delegates hear animationDidStop with finished false,
  // on the main run loop.
  void removeAnimationForKey(const std::string &key);
  void removeAllAnimations();
  // Whether animations run on the layer (those removed on completion that have ended are gone).
  bool hasAnimations() const { return !animations_.empty(); }

  // A plain layer with the geometry, opacity and appearance the layer shows at the media time
  // now: the model values with the running animations applied. It has no sublayers.
  NSRef<CALayer *> presentationLayer() const;
  // The value the animations give the property at the media time, starting from the model
  // value; the model value when none animates it.
  CAAnimationValue presentationValue(const std::string &keyPath, CFTimeInterval mediaTime) const;

  CALayer(const CALayer &) = delete;
  CALayer &operator=(const CALayer &) = delete;

private:
  CAAnimationValue modelValue(const std::string &keyPath) const;
  // On the main run loop, when the clock has passed the animation's end.
  void animationDidEnd(CAAnimation *animation);

  CGRect bounds_{};
  CGPoint position_{};
  CGPoint anchorPoint_{0.5, 0.5};
  CATransform3D transform_ = CATransform3DIdentity;
  bool hidden_ = false;
  float opacity_ = 1;
  bool masksToBounds_ = false;
  NSRef<CALayer *> mask_;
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
  // Oldest first; each is the layer's own copy.
  std::vector<std::pair<std::string, NSRef<CAAnimation *>>> animations_;
};

// For tests: while a log is set, every change of a layer's opacity or superlayer appends one line,
// "setOpacity(0.5)", "addSublayer" or "removeFromSuperlayer", followed by " without actions" when
// the calling thread's transactions disable actions, else " with actions". Null stops logging.
void TBXCALayerSetChangeLog(std::vector<std::string> *log);
