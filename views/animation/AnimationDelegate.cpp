// The end, abort and clean-up of a view animation.
#include "views/animation/AnimationDelegate.h"

#include "views/animation/Animation.h"
#include "views/core/BaseBackedView.h"
#include "views/queues/PTPerformQueue.h"

#include <QuartzCore/CALayer.h>
#include <QuartzCore/CATransaction.h>

#include <vector>

// Three ways of ending meet in animationCleanup: Core Animation's stop callback, an animation that
// got no layer, and an abort that finds nothing running. The first two set the view's visibility
// on the render queue, then return to the native UI queue for the layers. Clean-up goes to the
// render queue once more, where the Animation is let go. Each queued block retains the delegate,
// which therefore outlives these hops.
void AnimationDelegate::setLayerWithAnimation(CALayer *layer) {
  m_layerWithAnimation = NSRef<CALayer *>::retain(layer);
}

void AnimationDelegate::applyFinalVisibility(std::function<void(NSRef<AnimationDelegate *>)> next) {
  // Also true on a second call, because the first one resets the reference after use; visibility
  // is thus applied at most once.
  if (m_viewToUpdateVisible.expired()) {
    animationCleanup();
    return;
  }
  NSRef<AnimationDelegate *> self = NSRef<AnimationDelegate *>::retain(this);
  PTPerformQueue::renderQueue()->invokeIfCurrentOrAddBlock([self, next] {
    if (IView *view = IView::ViewIfExistsAndIsNotInOrphanedHierarchy(self->m_viewToUpdateVisible))
      view->SetVisible(self->m_viewIsVisible);
    self->m_viewToUpdateVisible.reset();
    PTPerformQueue::nativeUIQueue()->addBlock([self, next] { next(self); });
  });
}

void AnimationDelegate::animationDidStop(CAAnimation *, bool) {
  // An abort that found no animations may have cleaned up meanwhile.
  applyFinalVisibility([](NSRef<AnimationDelegate *> self) {
    if (self->m_layerWithAnimation)
      self->animationCleanup();
  });
}

void AnimationDelegate::finishWithoutLayer() {
  applyFinalVisibility([](NSRef<AnimationDelegate *> self) { self->animationCleanup(); });
}

void AnimationDelegate::animationCleanup() {
  // Without this transaction, removing the layer or resetting its opacity could start an implicit
  // animation of its own.
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  if (m_layerWithAnimation) {
    if (m_removeLayer)
      m_layerWithAnimation->removeFromSuperlayer();
    else
      m_layerWithAnimation->setOpacity(1);
  }
  m_layerWithAnimation.reset();
  CATransaction::commit();

  NSRef<AnimationDelegate *> self = NSRef<AnimationDelegate *>::retain(this);
  PTPerformQueue::renderQueue()->addBlock([self] {
    if (Animation *animation = self->m_animation)
      animation->DoneWithAnimation();
  });
}

void AnimationDelegate::abortAnimationAndRevertToPreviousState(BOOL revert) {
  // The view is detached before the layers are touched, and only if it still points to this
  // animation, so a newer one keeps its link.
  if (m_animation != nullptr) {
    BaseBackedView *view = m_animation->GetAnimationView();
    if (view != nullptr && view->GetAnimation() == m_animation)
      view->SetAnimation(nullptr);
  }
  NSRef<AnimationDelegate *> self = NSRef<AnimationDelegate *>::retain(this);
  PTPerformQueue::nativeUIQueue()->addBlock([self, revert] {
    CALayer *carrier = self->m_layerWithAnimation.get();
    if (carrier == nullptr)
      return;
    // A temporary carrier has its animations on its sublayers; a layer that stays carries them
    // itself.
    std::vector<NSRef<CALayer *>> layers;
    if (self->m_removeLayer)
      layers = carrier->sublayers();
    else
      layers.push_back(NSRef<CALayer *>::retain(carrier));
    bool hadAnimations = false;
    for (const NSRef<CALayer *> &layer : layers) {
      if (layer->hasAnimations()) {
        hadAnimations = true;
        layer->removeAllAnimations();
      }
      if (revert)
        layer->setOpacity(self->m_viewWasVisible ? 1 : 0);
    }
    // Otherwise the removed animations report their end, which finishes the job.
    if (!hadAnimations)
      self->animationCleanup();
  });
}
