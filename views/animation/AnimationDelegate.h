// The Core Animation delegate of one view animation: it hears the end of the animation that
// carries it, applies the final visibility to the view through the render queue, removes the
// temporary layers (or resets the popover's opacity) and lets the animation go; an abort removes
// the layers' animations so that the end runs the same way.
#pragma once

#include <Foundation/NSObject.h>
#include <QuartzCore/CAAnimation.h>

#include <memory>

class Animation;
class CALayer;
class IView;

class AnimationDelegate : public NSObject, public CAAnimationDelegate {
public:
  AnimationDelegate() = default;

  // On the main thread, from Core Animation.
  void animationDidStop(CAAnimation *animation, bool finished) override;
  // Removes the running animations of the layers (on the native UI queue); with revert, the
  // layers show as before the animation. The removals end the animation as usual.
  void abortAnimationAndRevertToPreviousState(BOOL revert);
  // Removes the carrying layer (or resets its opacity) in a transaction without actions, then
  // lets the animation go through the render queue.
  void animationCleanup();
  // The end of an animation that found no layer to play on: the final visibility, then clean-up.
  void finishWithoutLayer();

  // The view whose visibility the end sets; held weakly.
  std::weak_ptr<IView> &viewToUpdateVisibleID() { return m_viewToUpdateVisible; }
  BOOL viewWasVisible() const { return m_viewWasVisible; }
  void setViewWasVisible(BOOL visible) { m_viewWasVisible = visible; }
  BOOL viewIsVisible() const { return m_viewIsVisible; }
  void setViewIsVisible(BOOL visible) { m_viewIsVisible = visible; }
  BOOL removeLayer() const { return m_removeLayer; }
  void setRemoveLayer(BOOL remove) { m_removeLayer = remove; }
  Animation *animationObj() const { return m_animation; }
  void setAnimationObj(Animation *animation) { m_animation = animation; }
  CALayer *layerWithAnimation() const { return m_layerWithAnimation.get(); }
  void setLayerWithAnimation(CALayer *layer);

private:
  // Sets the view's final visibility through the render queue, then runs next on the native UI
  // queue; with no live view to update, runs clean-up at once.
  void applyFinalVisibility(std::function<void(NSRef<AnimationDelegate *>)> next);

  std::weak_ptr<IView> m_viewToUpdateVisible;
  BOOL m_viewWasVisible = YES;
  BOOL m_viewIsVisible = NO;
  BOOL m_removeLayer = NO;
  Animation *m_animation = nullptr;
  NSRef<CALayer *> m_layerWithAnimation;
};
