// The explicit animations of a layer: added as copies, ended by the host clock on the main run
// loop, and reported to their delegates when they end or are removed.
#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>

#include <dispatch/dispatch.h>

#include <algorithm>

namespace {

// Removal is reported on the main run loop, as Core Animation reports it after the transaction.
void reportRemoval(NSRef<CAAnimation *> animation) {
  if (animation->delegate() == nullptr)
    return;
  dispatch_async(dispatch_get_main_queue(),
                 [animation] { animation->delegate()->animationDidStop(animation.get(), false); });
}

} // namespace

void CALayer::addAnimation(CAAnimation *animation, const std::string &key) {
  if (animation == nullptr)
    return;
  NSRef<CAAnimation *> added = animation->copy();
  if (added->beginTime() == 0)
    added->setBeginTime(CACurrentMediaTime());
  if (!key.empty())
    removeAnimationForKey(key);
  animations_.emplace_back(key, added);

  const uint64_t end =
      quartzcore::hostTimeOfMediaTime(added->beginTime() + added->effectiveDuration());
  NSWeakRef<CALayer *> weakLayer(this);
  dispatch_after(end, dispatch_get_main_queue(), [weakLayer, added] {
    if (NSRef<CALayer *> layer = weakLayer.load())
      layer->animationDidEnd(added.get());
  });
}

void CALayer::animationDidEnd(CAAnimation *animation) {
  auto running =
      std::find_if(animations_.begin(), animations_.end(),
                   [animation](const auto &entry) { return entry.second.get() == animation; });
  // Removed before its end: its removal was reported.
  if (running == animations_.end())
    return;
  NSRef<CAAnimation *> ended = running->second;
  if (ended->isRemovedOnCompletion())
    animations_.erase(running);
  if (CAAnimationDelegate *delegate = ended->delegate())
    delegate->animationDidStop(ended.get(), true);
}

CAAnimation *CALayer::animationForKey(const std::string &key) const {
  if (key.empty())
    return nullptr;
  for (const auto &[name, animation] : animations_) {
    if (name == key)
      return animation.get();
  }
  return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto &[name, animation] : animations_) {
    if (!name.empty())
      keys.push_back(name);
  }
  return keys;
}

void CALayer::removeAnimationForKey(const std::string &key) {
  if (key.empty())
    return;
  auto running = std::find_if(animations_.begin(), animations_.end(),
                              [&key](const auto &entry) { return entry.first == key; });
  if (running == animations_.end())
    return;
  NSRef<CAAnimation *> removed = running->second;
  animations_.erase(running);
  reportRemoval(removed);
}

void CALayer::removeAllAnimations() {
  std::vector<std::pair<std::string, NSRef<CAAnimation *>>> removed;
  removed.swap(animations_);
  for (auto &[name, animation] : removed)
    reportRemoval(animation);
}
