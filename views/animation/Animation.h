// View animation: three transitions played with Core Animation layers over the host views while
// the tree changes at once (a slide from one view to another, a bounce of one view, a popover
// growing from an anchor and fading out). When a transition ends, the final visibility is
// applied and the temporary layers are removed; every layer change runs on the native UI queue.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/CoordRect.h"

#include <AppKit/NSImage.h>
#include <CoreGraphics/CGGeometry.h>

#include <functional>
#include <memory>

class AnimationDelegate;
class BaseBackedView;
class CALayer;
class CAShapeLayer;
class IView;

class Animation {
public:
  // The caller's description of a slide.
  struct SlideData {
    // true: the views move towards smaller x, the incoming view entering from the right.
    bool direction = true;
    // Radii of the rounded clip outline: top-left, top-right, bottom-left, bottom-right.
    Zenth::CoordSize cornerRadii[4];
    // The clip outline lies inside these: top, left, right, bottom.
    float borderWidths[4] = {0, 0, 0, 0};
    float durationFactor = 1;

    // Multiplies the radii and the border widths.
    void ScaleValues(float scale);
  };

  // Whether animations may run; switching them back on first delivers the view-system object's
  // immediate messages.
  static bool GetAllowAnimation();
  static void SetAllowAnimation(bool allow);
  // For the host: whether views render for an animation even where they would not otherwise.
  static bool GetForceRenderingForAnimation();
  static void SetForceRenderingForAnimation(bool force);
  static void Init(IView *view);

  // Attaches nothing by itself: the caller makes it the view's animation. A running animation of
  // the view is aborted without revert and no longer updates its view.
  Animation(BaseBackedView *view, AnimationDelegate *delegate);
  ~Animation();
  Animation(const Animation &) = delete;
  Animation &operator=(const Animation &) = delete;

  // The animated view while it exists.
  BaseBackedView *GetAnimationView() const;
  AnimationDelegate *GetDelegate() const { return m_delegate.get(); }
  // The view's accurate visible bounds in its top-most view's coordinates, taken at construction.
  const Zenth::CoordRect &GetRect() const { return m_rect; }
  // Detaches the animation from its view and delegate, and deletes it.
  void DoneWithAnimation();
  // Stops the animation; with revert the view ends with the visibility it had before.
  void AbortAnimation(bool revert);

  // Slides from one view to another (or bounces from when to is null) inside their container,
  // the nearest base-backed ancestor. Without animate, aborts the container's running animation.
  // True when an animation started.
  static bool SlideViews(BaseBackedView *from, BaseBackedView *to, bool animate,
                         const SlideData &data);
  static bool SlideViewsBounce(BaseBackedView *view, bool animate, const SlideData &data);
  // Shows or dismisses a popover view: growing from the anchor (in the view's coordinates), or
  // fading out. While an animation of the view runs, a request for the other visibility reverts
  // it and none starts; the answer is then animate.
  static bool Popover(BaseBackedView *view, bool show, bool animate,
                      const std::function<Zenth::CoordPoint()> &anchor);

  // The layers of the transitions, for the native UI queue's blocks.
  // A layer clipping to its bounds, its anchor point at its origin, added to the parent at frame.
  static NSRef<CALayer *> CreateClippingLayer(CALayer *parent, CGRect frame);
  // The rounded outline (in top-most coordinates) of the slide's parent inside its borders, as
  // a shape layer over the animated rect.
  static NSRef<CAShapeLayer *> CreateMaskingLayer(const Zenth::CoordRect &outline,
                                                  const Zenth::CoordRect &animationRect,
                                                  const SlideData &data);
  static NSRef<CALayer *> CreateClippingLayerWithMask(CALayer *parent, CGRect frame,
                                                      const Zenth::CoordRect &outline,
                                                      const Zenth::CoordRect &animationRect,
                                                      const SlideData &data);
  // A layer showing the image at its size, at x 0 or one image width to the right.
  static NSRef<CALayer *> CreateLayerWithImage(CALayer *parent, bool placedRight, NSImage *image);
  static void AddSlideAnimationFromLayer(CALayer *layer, AnimationDelegate *delegate,
                                         bool direction, float durationFactor);
  static void AddSlideBounceAnimationFromLayer(CALayer *layer, AnimationDelegate *delegate,
                                               bool direction, float unused);
  static void AddPopoverShowAnimationToLayer(CALayer *layer, AnimationDelegate *delegate,
                                             CGPoint anchor);
  static void AddPopoverDismissAnimationToLayer(CALayer *layer, AnimationDelegate *delegate);

private:
  static void SlideViews_Impl(BaseBackedView *from, BaseBackedView *to, Animation *animation,
                              const SlideData &data);

  std::weak_ptr<IView> m_view;
  Zenth::CoordRect m_rect;
  NSRef<AnimationDelegate *> m_delegate;
  NSRef<NSImage *> m_imageFrom;
  NSRef<NSImage *> m_imageTo;
};
