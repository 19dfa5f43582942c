// The layers and Core Animation animations of the view transitions.
#include "views/animation/Animation.h"

#include "views/animation/AnimationDelegate.h"
#include "views/graphics/CGGraphics.h"

#include "host/support/Debug.h"

#include <AppKit/AppKitDrawing.h>
#include <CoreGraphics/CGContext.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAShapeLayer.h>

#include <algorithm>
#include <cmath>

namespace {

// The Support framework's switch that stretches every animation to 2 seconds, to watch it.
constexpr unsigned kDebugSwitchSlowAnimations = 30;

// Durations of the transitions pass through here, so that the debug switch reaches them all: a
// slide of 0.2 seconds takes 2.0 with the bit set.
CFTimeInterval animationDuration(CFTimeInterval duration) {
  return Zenth::gDebugger.HasBit(kDebugSwitchSlowAnimations) ? 2.0 : duration;
}

} // namespace

NSRef<CALayer *> Animation::CreateClippingLayer(CALayer *parent, CGRect frame) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  layer->setMasksToBounds(true);
  // Set before the frame, because a layer derives its position from frame and anchor point
  // together. With the anchor at the origin, position equals the frame's top-left corner, and the
  // slides can move the layer by changing position alone.
  layer->setAnchorPoint(CGPointMake(0, 0));
  layer->setFrame(frame);
  parent->addSublayer(layer.get());
  return layer;
}

NSRef<CAShapeLayer *> Animation::CreateMaskingLayer(const Zenth::CoordRect &outline,
                                                    const Zenth::CoordRect &animationRect,
                                                    const SlideData &data) {
  NSRef<CAShapeLayer *> mask = NSObject::make<CAShapeLayer>();
  mask->setPosition(CGPointMake(0, 0));
  mask->setFrame(CGRectMake((animationRect.x - outline.x).Value(),
                            (animationRect.y - outline.y).Value(), animationRect.width.Value(),
                            animationRect.height.Value()));
  mask->setMasksToBounds(true);

  // The path is drawn through the library's own rounded rectangles, on a scratch bitmap of the
  // outline's size, and taken back from the context.
  const size_t width = static_cast<size_t>(std::max(1.0, std::ceil(outline.width.Value())));
  // Rounded up and at least 1, so an outline 10.2 high gives 11 rows and an empty one still gives
  // a bitmap that can be created.
  const size_t height = static_cast<size_t>(std::max(1.0, std::ceil(outline.height.Value())));
  const auto scratchReference =
      NSRef<CGContextRef>::adopt(appkit::createBitmapContext(width, height));
  CGContextRef scratch = scratchReference.get();
  // Without a context there is nothing to build the outline with, and the mask goes back with its
  // frame but no path.
  if (scratch == nullptr)
    return mask;
  {
    // The inner block ends the graphics object before scratchReference releases the context it
    // draws on.
    CGGraphics graphics(scratch, static_cast<long long>(width), static_cast<long long>(height),
                        true);
    graphics.BeginPath();
    // The data keeps its radii top-left, top-right, bottom-left, bottom-right; the path takes
    // them clockwise from the top left.
    graphics.EmitRoundedRectPathInsideBorder(
        Zenth::CoordRect(outline.x - animationRect.x, outline.y - animationRect.y, outline.width,
                         outline.height),
        data.borderWidths[1], data.borderWidths[0], data.borderWidths[2], data.borderWidths[3],
        data.cornerRadii[0], data.cornerRadii[1], data.cornerRadii[3], data.cornerRadii[2]);
    // Copied before DrawPath, since painting in Core Graphics uses up the context's current path.
    // The copy comes with a reference of its own, hence adopt rather than retain.
    NSRef<CGPathRef> path = NSRef<CGPathRef>::adopt(CGContextCopyPath(scratch));
    graphics.DrawPath(0);
    mask->setPath(path.get());
  }
  return mask;
}

NSRef<CALayer *> Animation::CreateClippingLayerWithMask(CALayer *parent, CGRect frame,
                                                        const Zenth::CoordRect &outline,
                                                        const Zenth::CoordRect &animationRect,
                                                        const SlideData &data) {
  NSRef<CALayer *> clip = CreateClippingLayer(parent, frame);
  NSRef<CAShapeLayer *> mask = CreateMaskingLayer(outline, animationRect, data);
  // The mask is attached only here and is not added as a sublayer; it works on top of the
  // rectangular clipping that the layer already has.
  clip->setMask(mask.get());
  return clip;
}

NSRef<CALayer *> Animation::CreateLayerWithImage(CALayer *parent, bool placedRight,
                                                 NSImage *image) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  parent->addSublayer(layer.get());
  layer->setAnchorPoint(CGPointMake(0, 0));
  // A null image still yields a layer, of size zero and without contents, so callers get a layer
  // in either case.
  const NSSize size = image != nullptr ? image->size() : NSSize{0, 0};
  if (image != nullptr)
    layer->setContents(image->layerContentsForContentsScale(1).get());
  layer->setMasksToBounds(true);
  // For an image 300 wide the layer starts at x 0, or at x 300 when placed right, just outside a
  // clip of the same width.
  layer->setFrame(CGRectMake(placedRight ? size.width : 0, 0, size.width, size.height));
  return layer;
}

void Animation::AddSlideAnimationFromLayer(CALayer *layer, AnimationDelegate *delegate,
                                           bool direction, float durationFactor) {
  const CGRect frame = layer->frame();
  const CGPoint position = layer->position();
  // The slide covers exactly one layer width. For a layer 400 wide at x 0, direction true runs
  // from 0 to -400, and false from -400 back to 0.
  const CGPoint shifted = CGPointMake(position.x - frame.size.width, position.y);
  NSRef<CABasicAnimation *> slide = CABasicAnimation::animationWithKeyPath("position");
  // Wider layers take longer, up to a cap. With factor 1, a width of 400 gives 0.1 + 0.1 = 0.2
  // seconds, and from 800 on the result stays at 0.3.
  slide->setDuration(
      animationDuration(std::min(0.1 + durationFactor * frame.size.width / 4000, 0.3)));
  slide->setFromValue(direction ? position : shifted);
  slide->setToValue(direction ? shifted : position);
  if (delegate != nullptr)
    slide->setDelegate(delegate);
  layer->addAnimation(slide.get(), "AnimationPosition");
  // An animation changes only what is presented. The layer's own position must be the end point
  // too, or the layer would jump back once the animation is removed.
  layer->setPosition(direction ? shifted : position);
}

void Animation::AddSlideBounceAnimationFromLayer(CALayer *layer, AnimationDelegate *delegate,
                                                 bool direction, float) {
  const CGFloat width = layer->frame().size.width;
  CGPoint position = layer->position();
  // Against the direction, the layer first moves one width to the left, so that the content placed
  // one width to the right is what shows at rest.
  if (!direction) {
    position.x -= width;
    layer->setPosition(position);
  }
  // The nudge is a fifth of the width. At width 400, direction true goes 0, -80, 0 and false goes
  // -400, -320, -400. The bounce ends where it began, so the position needs no update afterwards.
  const CGFloat nudge = direction ? -width / 5 : width / 5;
  NSRef<CAKeyframeAnimation *> bounce = CAKeyframeAnimation::animationWithKeyPath("position");
  bounce->setValues({position, CGPointMake(position.x + nudge, position.y), position});
  bounce->setKeyTimes({0, 0.5, 1});
  bounce->setFillMode(kCAFillModeForwards);
  bounce->setDuration(animationDuration(0.28f));
  if (delegate != nullptr)
    bounce->setDelegate(delegate);
  layer->addAnimation(bounce.get(), "positionBounce");
}

void Animation::AddPopoverShowAnimationToLayer(CALayer *layer, AnimationDelegate *delegate,
                                               CGPoint anchor) {
  const CFTimeInterval duration = animationDuration(0.33f);
  // Whatever still runs on the layer would mix with the new animations, so it goes first; a
  // delegate of a removed animation hears of its end.
  layer->removeAllAnimations();

  // Equal start and end values hold the anchor point at the anchor for the whole duration. The
  // layer's own anchor point is not changed and counts again afterwards.
  NSRef<CABasicAnimation *> anchorPoint = CABasicAnimation::animationWithKeyPath("anchorPoint");
  anchorPoint->setFromValue(anchor);
  anchorPoint->setToValue(anchor);
  anchorPoint->setDuration(duration);
  layer->addAnimation(anchorPoint.get(), "anchorPointAnimation");

  // Where the position goes while the anchor point is at the anchor, so that the layer stays.
  const CGRect frame = layer->frame();
  const CGPoint current = layer->anchorPoint();
  const CGPoint position = layer->position();
  // The anchor is a fraction of the layer's size. For a layer of 200 by 100 with anchor point (0,
  // 0) and position (50, 50), an anchor of (0.5, 1) gives 200 * 0.5 + 50 = 150 and 100 * 1 + 50 =
  // 150. Without this shift the layer would jump when its anchor point changes.
  const CGPoint placed = CGPointMake(frame.size.width * (anchor.x - current.x) + position.x,
                                     frame.size.height * (anchor.y - current.y) + position.y);
  NSRef<CABasicAnimation *> move = CABasicAnimation::animationWithKeyPath("position");
  move->setFromValue(placed);
  move->setToValue(placed);
  move->setDuration(duration);
  layer->addAnimation(move.get(), "positionAnimation");

  NSRef<CAKeyframeAnimation *> grow = CAKeyframeAnimation::animationWithKeyPath("transform");
  // The layer grows past its size to 1.1 at 80 percent of the time, about 0.26 of 0.33 seconds,
  // and then settles at 1. All four animations share one duration, so the anchor holds until the
  // growth is over.
  grow->setValues({CATransform3DMakeScale(0.01, 0.01, 1), CATransform3DMakeScale(1.1, 1.1, 1),
                   CATransform3DMakeScale(1, 1, 1)});
  grow->setKeyTimes({0, 0.8, 1});
  grow->setFillMode(kCAFillModeForwards);
  grow->setDuration(duration);
  layer->addAnimation(grow.get(), "scaleBounce");

  NSRef<CABasicAnimation *> fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(CGFloat(0));
  fade->setToValue(CGFloat(1));
  fade->setDuration(duration);
  // Only the fade carries the delegate; the end is therefore reported once, not once for each of
  // the four animations.
  fade->setDelegate(delegate);
  layer->addAnimation(fade.get(), "opacityAnimation");
  // A dismissal leaves the layer's own opacity at 0, which would hide the popover again after the
  // fade.
  layer->setOpacity(1);
}

void Animation::AddPopoverDismissAnimationToLayer(CALayer *layer, AnimationDelegate *delegate) {
  layer->removeAllAnimations();
  NSRef<CABasicAnimation *> fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(CGFloat(1));
  fade->setToValue(CGFloat(0));
  fade->setDuration(animationDuration(0.2f));
  fade->setDelegate(delegate);
  layer->addAnimation(fade.get(), "opacityAnimation");
  // Keeps the popover invisible between the end of the fade and the moment the view itself is
  // hidden. The delegate's clean-up sets the opacity back to 1 if the layer stays.
  layer->setOpacity(0);
}
