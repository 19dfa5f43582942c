// View animations: their life on a view, the slide and the popover, and the hooks through which
// the view tree aborts them.
#include "views/animation/Animation.h"

#include "views/animation/AnimationDelegate.h"
#include "views/core/BaseBackedView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/NativeViewCast.h"
#include "views/core/Pictor.h"
#include "views/core/PlatformServices.h"
#include "views/hostviews/SinglePrecision.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/CoordNative.h"

#include <QuartzCore/CALayer.h>

#include <cmath>

namespace {

// SetAllowAnimation is the only writer, and the view tree reads it through the hook at the end.
// SlideViews and Popover do not consult it: they go by their animate argument.
bool allowAnimation = true;
bool forceRenderingForAnimation = false;

// The nearest base-backed view among the view's parent and that parent's ancestors.
BaseBackedView *containerOf(IView *view) {
  for (IView *ancestor = view->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    if (auto *container = dynamic_cast<BaseBackedView *>(ancestor))
      return container;
  }
  return nullptr;
}

} // namespace

// Changes the object in place, so SlideViews_Impl calls it on a copy of the caller's data. At
// scale 2 a 4 by 4 radius becomes 8 by 8 and a border of 1 becomes 2; direction and duration
// factor stay.
void Animation::SlideData::ScaleValues(float scale) {
  for (Zenth::CoordSize &radius : cornerRadii) {
    radius.width = radius.width * scale;
    radius.height = radius.height * scale;
  }
  for (float &width : borderWidths)
    width *= scale;
}

bool Animation::GetAllowAnimation() {
  return allowAnimation;
}

void Animation::SetAllowAnimation(bool allow) {
  // Without this, allowing animations twice would dispatch the pending messages again.
  if (allow == allowAnimation)
    return;
  // What was held back while animations were off goes out before they run again.
  if (allow)
    Pictor::GetDefaultInstance()->DispatchImmediateMessages();
  // Set only after the dispatch, so whatever those messages trigger still finds animations off.
  allowAnimation = allow;
}

bool Animation::GetForceRenderingForAnimation() {
  return forceRenderingForAnimation;
}

void Animation::SetForceRenderingForAnimation(bool force) {
  forceRenderingForAnimation = force;
}

void Animation::Init(IView *) {}

// Holds the view weakly and the delegate strongly. The caller must install the new animation with
// SetAnimation after this constructor, because the one found on the view here is taken for an
// older one and aborted.
Animation::Animation(BaseBackedView *view, AnimationDelegate *delegate)
    : m_view(view->GetWeakSelf()), m_delegate(NSRef<AnimationDelegate *>::retain(delegate)) {
  Zenth::CoordRect visible;
  if (view->GetVisibleBounds_Accurate(visible))
    m_rect = view->GetBoundingRectOfRectInTermsOfAncestor(view->GetTopMostView(), visible);
  if (Animation *running = view->GetAnimation()) {
    if (AnimationDelegate *runningDelegate = running->GetDelegate()) {
      // Cleared before the abort, so that the old delegate has no view left whose visibility it
      // could change under the new animation.
      runningDelegate->viewToUpdateVisibleID().reset();
      runningDelegate->abortAnimationAndRevertToPreviousState(NO);
    }
  }
}

Animation::~Animation() = default;

// The lock ends with the call, so the pointer does not keep the view alive; it is null once the
// view is gone. The cast holds because the constructor accepts only a BaseBackedView.
BaseBackedView *Animation::GetAnimationView() const {
  return static_cast<BaseBackedView *>(m_view.lock().get());
}

// Each link is cut only if it still leads to this object, since a newer animation may have taken
// its place on the view.
void Animation::DoneWithAnimation() {
  BaseBackedView *view = GetAnimationView();
  if (view != nullptr && view->GetAnimation() == this)
    view->SetAnimation(nullptr);
  if (m_delegate && m_delegate->animationObj() == this)
    m_delegate->setAnimationObj(nullptr);
  // The object must come from new, and no caller may touch it after this call.
  delete this;
}

// Reverting replaces the target visibility with the earlier one: a popover being shown has true as
// target and false as earlier state, so it ends hidden. Without revert the target stands. A gone
// or orphaned view is dropped from the delegate first.
void Animation::AbortAnimation(bool revert) {
  if (!m_delegate)
    return;
  BaseBackedView *view = GetAnimationView();
  if (view == nullptr || view->IsOrphaned())
    m_delegate->viewToUpdateVisibleID().reset();
  else if (revert)
    m_delegate->setViewIsVisible(m_delegate->viewWasVisible());
  m_delegate->abortAnimationAndRevertToPreviousState(revert);
}

// The missing second view is what selects the bounce in SlideViews_Impl.
bool Animation::SlideViewsBounce(BaseBackedView *view, bool animate, const SlideData &data) {
  return SlideViews(view, nullptr, animate, data);
}

// True means that an animation was started; every false return comes before one is created.
bool Animation::SlideViews(BaseBackedView *from, BaseBackedView *to, bool animate,
                           const SlideData &data) {
  if (from == nullptr)
    return false;
  BaseBackedView *container = containerOf(from);
  if (container == nullptr)
    return false;
  if (!animate) {
    if (Animation *running = container->GetAnimation())
      running->AbortAnimation(false);
    return false;
  }

  // Held for the rest of the call: bringing the window up to date may change the tree.
  std::shared_ptr<IView> holdFrom = from->GetWeakSelf().lock();
  std::shared_ptr<IView> holdTo = to ? to->GetWeakSelf().lock() : nullptr;
  const std::weak_ptr<IView> containerReference = container->GetWeakSelf();
  // Both views must be visible while the window is brought up to date, because their images are
  // taken afterwards.
  if (to != nullptr)
    to->SetVisible(true);
  from->SetVisible(true);
  if (ITopLevelViewBackEnd *backEnd = container->GetTopMostViewBackEnd()) {
    backEnd->DoPreUpdateBehavior();
    backEnd->PrepareViewsForPendingDisplay();
  }
  // The update may have removed the container, so the earlier raw pointer must not be used again.
  // It is looked up afresh, and an orphaned one counts as gone.
  container = static_cast<BaseBackedView *>(
      IView::ViewIfExistsAndIsNotInOrphanedHierarchy(containerReference));
  Zenth::CoordRect visible;
  if (container == nullptr || !container->GetVisibleBounds_Accurate(visible))
    return false;
  // Without a host view to hold the layers nothing could play: no animation starts.
  IView *parent = from->GetParent();
  if (parent == nullptr || parent->GetOwningNativeView(nullptr) == nullptr)
    return false;

  NSRef<AnimationDelegate *> delegate = NSObject::make<AnimationDelegate>();
  // Construct first, install second: the constructor aborts whatever the container is still
  // running. From here the animation and its delegate refer to each other until DoneWithAnimation
  // unlinks them.
  auto *animation = new Animation(container, delegate.get());
  container->SetAnimation(animation);
  delegate->setAnimationObj(animation);
  // Both views are hidden below, so the delegate needs to know which one to show at the end: the
  // incoming view, or the same view again for a bounce.
  delegate->viewToUpdateVisibleID() = (to != nullptr ? to : from)->GetWeakSelf();
  delegate->setViewIsVisible(YES);

  // The images must be taken before the views are hidden; the layers show them in place of the
  // views.
  animation->m_imageFrom = from->GetNativeImage(0, true);
  if (to != nullptr)
    animation->m_imageTo = to->GetNativeImage(0, true);
  if (to != nullptr)
    to->SetVisible(false);
  from->SetVisible(false);
  SlideViews_Impl(from, to, animation, data);
  return true;
}

void Animation::SlideViews_Impl(BaseBackedView *from, BaseBackedView *to, Animation *animation,
                                const SlideData &data) {
  IView *parent = from->GetParent();
  IView *owner = nullptr;
  // SlideViews makes this check before it creates the animation. Returning here queues nothing, so
  // an installed animation would have nothing to end it.
  void *ownerHostView = parent ? parent->GetOwningNativeView(&owner) : nullptr;
  if (ownerHostView == nullptr)
    return;
  const Zenth::Coord3x3Matrix toTop = from->GetTransformToAncestorView(from->GetTopMostView());
  // The length of the pair (m0, m3) leaves rotation out: 0 and 2, a quarter turn at double size,
  // give 2. The one factor serves both axes.
  const float scale = static_cast<float>(std::hypot(toTop.m0.Value(), toTop.m3.Value()));

  const CGRect clipRect =
      Zenth::MakeCGRect(parent->GetBoundingRectOfRectInTermsOfView(owner, parent->GetBounds()));
  const Zenth::CoordRect outlineRect = parent->GetBoundsInTermsOfTopMostView();
  const Zenth::CoordRect animationRect = animation->GetRect();
  const Zenth::CoordRect fromFrame = from->GetFrame();
  const Zenth::CoordRect toFrame = to != nullptr ? to->GetFrame() : Zenth::CoordRect::kZero;
  SlideData scaled = data;
  scaled.ScaleValues(scale);
  // Lets the block know the case without the view pointer. The block works only on copies and
  // retained objects, since the views may be gone when it runs.
  const bool hasTo = to != nullptr;

  NSRef<NSView *> hostView = NSRef<NSView *>::retain(AsNSView(ownerHostView));
  NSRef<AnimationDelegate *> delegate =
      NSRef<AnimationDelegate *>::retain(animation->GetDelegate());
  NSRef<NSImage *> imageFrom = animation->m_imageFrom;
  NSRef<NSImage *> imageTo = animation->m_imageTo;
  // Each offset is a product in single precision, as the layers take it.
  auto moveBy = [scale](CALayer *layer, const Zenth::CoordRect &frame) {
    // Moves relative to where the layer was placed: from (50, 20), a frame origin of (10, 5) at
    // scale 2 leads to (70, 30).
    const CGPoint position = layer->position();
    layer->setPosition(
        CGPointMake(position.x + singlePrecision(singlePrecision(frame.x.Value()) * scale),
                    position.y + singlePrecision(singlePrecision(frame.y.Value()) * scale)));
  };
  PTPerformQueue::nativeUIQueue()->addBlock([=] {
    CALayer *ownerLayer = hostView->layer();
    if (ownerLayer == nullptr) {
      delegate->finishWithoutLayer();
      return;
    }
    NSRef<CALayer *> clip =
        CreateClippingLayerWithMask(ownerLayer, clipRect, outlineRect, animationRect, scaled);
    NSRef<CALayer *> fromLayer =
        CreateLayerWithImage(clip.get(), !scaled.direction, imageFrom.get());
    moveBy(fromLayer.get(), fromFrame);
    // Only one layer animation gets the delegate: the single one of a bounce, or else the incoming
    // one. The outgoing layer gets null, so the end is not reported twice.
    if (!hasTo) {
      AddSlideBounceAnimationFromLayer(fromLayer.get(), delegate.get(), scaled.direction,
                                       scaled.durationFactor);
    } else {
      AddSlideAnimationFromLayer(fromLayer.get(), nullptr, scaled.direction, scaled.durationFactor);
      NSRef<CALayer *> toLayer = CreateLayerWithImage(clip.get(), scaled.direction, imageTo.get());
      moveBy(toLayer.get(), toFrame);
      AddSlideAnimationFromLayer(toLayer.get(), delegate.get(), scaled.direction,
                                 scaled.durationFactor);
    }
    delegate->setLayerWithAnimation(clip.get());
    // The clipping layer was made for this slide, so it goes when the slide ends. Popover says NO
    // because its layer belongs to the host view.
    delegate->setRemoveLayer(YES);
  });
}

bool Animation::Popover(BaseBackedView *view, bool show, bool animate,
                        const std::function<Zenth::CoordPoint()> &anchor) {
  if (view == nullptr)
    return false;
  if (Animation *running = view->GetAnimation()) {
    AnimationDelegate *runningDelegate = running->GetDelegate();
    if (runningDelegate != nullptr && !runningDelegate->viewToUpdateVisibleID().expired()) {
      // A running animation towards the same state is left alone. One towards the opposite state
      // is reverted, which already gives what was asked: hiding a popover that is just being shown
      // returns it to hidden. No second animation starts in either case.
      if (static_cast<bool>(runningDelegate->viewIsVisible()) != show)
        running->AbortAnimation(true);
      return animate;
    }
  }
  if (!animate)
    return false;
  view->SetVisible(true);
  Zenth::CoordRect visible;
  if (!view->GetVisibleBounds_Accurate(visible))
    return false;

  const Zenth::CoordRect inTop = view->GetBoundsInTermsOfTopMostView();
  const Zenth::CoordPoint anchorInTop = view->GetPointInTermsOfView(
      view->GetTopMostView(), anchor ? anchor() : Zenth::CoordPoint::kZero);
  // The anchor as a fraction of the view's size: with the view at x 100, 200 wide, an anchor at
  // 150 gives 0.25. Nothing is clamped, so a point outside the view gives values below 0 or above
  // 1.
  const CGPoint normalisedAnchor =
      CGPointMake(singlePrecision(((anchorInTop.x - inTop.x) / inTop.width).Value()),
                  singlePrecision(((anchorInTop.y - inTop.y) / inTop.height).Value()));

  NSRef<AnimationDelegate *> delegate = NSObject::make<AnimationDelegate>();
  auto *animation = new Animation(view, delegate.get());
  view->SetAnimation(animation);
  delegate->setAnimationObj(animation);
  delegate->setRemoveLayer(NO);
  // The state before is taken to be the opposite of the one asked for; AbortAnimation restores it
  // on a revert.
  delegate->setViewWasVisible(!show);
  delegate->setViewIsVisible(show);
  delegate->viewToUpdateVisibleID() = view->GetWeakSelf();

  // The block must not prolong the view's life while it waits, so it holds a weak reference and
  // locks it only while running. The delegate is held strongly and can still end the animation if
  // the view is gone.
  const std::weak_ptr<IView> viewReference = view->GetWeakSelf();
  PTPerformQueue::nativeUIQueue()->addBlock([viewReference, delegate, show, normalisedAnchor] {
    std::shared_ptr<IView> animated = viewReference.lock();
    NSView *hostView =
        animated && animated->GetNativeView() ? AsNSView(animated->GetNativeView()) : nullptr;
    CALayer *layer = hostView != nullptr ? hostView->layer() : nullptr;
    // A view without a layer-backed host view has nothing to animate: it ends at once.
    if (layer == nullptr) {
      delegate->finishWithoutLayer();
      return;
    }
    delegate->setLayerWithAnimation(layer);
    if (show)
      AddPopoverShowAnimationToLayer(layer, delegate.get(), normalisedAnchor);
    else
      AddPopoverDismissAnimationToLayer(layer, delegate.get());
  });
  return true;
}

namespace {

// Runs at load, like the other registrations. AbortAnimation is a member function and needs the
// lambda around it, while the static GetAllowAnimation fits the hook directly.
const bool registered = [] {
  PlatformServices &services = platformServices();
  services.abortAnimation = [](Animation &animation, bool revert) {
    animation.AbortAnimation(revert);
  };
  services.animationAllowed = Animation::GetAllowAnimation;
  return true;
}();

} // namespace
