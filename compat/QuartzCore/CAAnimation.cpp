// Animation values over an animation's active time.
#include <QuartzCore/CAAnimation.h>

#include <algorithm>

namespace {

// Core Animation's duration for an animation that sets none.
constexpr CFTimeInterval kDefaultDuration = 0.25;

// Does not limit fraction itself; interpolate clamps it first. mix(10, 20, 0.25) gives 12.5.
CGFloat mix(CGFloat from, CGFloat to, double fraction) {
  return from + (to - from) * fraction;
}

} // namespace

// Zero, negative and NaN durations all fall back to the default, so the result is above zero and
// CALayer::presentationValue can divide by it.
CFTimeInterval CAAnimation::effectiveDuration() const {
  return timing_.duration > 0 ? timing_.duration : kDefaultDuration;
}

// Copies both halves of the delegate, the retained object and the typed pointer, so the copy holds
// its own reference. The key path is not handled here; each copy() passes it to its factory
// method.
void CAAnimation::copyAnimationTo(CAAnimation &copy) const {
  copy.timing_ = timing_;
  copy.delegateObject_ = delegateObject_;
  copy.delegate_ = delegate_;
}

NSRef<CABasicAnimation *> CABasicAnimation::animationWithKeyPath(const std::string &keyPath) {
  NSRef<CABasicAnimation *> animation = NSObject::make<CABasicAnimation>();
  animation->setKeyPath(keyPath);
  return animation;
}

NSRef<CAAnimation *> CABasicAnimation::copy() const {
  NSRef<CABasicAnimation *> copy = animationWithKeyPath(keyPath());
  copyAnimationTo(*copy.get());
  copy->fromValue_ = fromValue_;
  copy->toValue_ = toValue_;
  return copy;
}

// An end left unset takes modelValue, which CALayer::presentationValue fills with the result of
// the earlier animations. With only toValue set to 1 and a model value of 0.5, progress 0.5 gives
// 0.75.
CAAnimationValue CABasicAnimation::valueAtProgress(double progress,
                                                   const CAAnimationValue &modelValue) const {
  const CAAnimationValue &from =
      std::holds_alternative<std::monostate>(fromValue_) ? modelValue : fromValue_;
  const CAAnimationValue &to =
      std::holds_alternative<std::monostate>(toValue_) ? modelValue : toValue_;
  return quartzcore::interpolate(from, to, progress);
}

NSRef<CAKeyframeAnimation *> CAKeyframeAnimation::animationWithKeyPath(const std::string &keyPath) {
  NSRef<CAKeyframeAnimation *> animation = NSObject::make<CAKeyframeAnimation>();
  animation->setKeyPath(keyPath);
  return animation;
}

NSRef<CAAnimation *> CAKeyframeAnimation::copy() const {
  NSRef<CAKeyframeAnimation *> copy = animationWithKeyPath(keyPath());
  copyAnimationTo(*copy.get());
  copy->values_ = values_;
  copy->keyTimes_ = keyTimes_;
  return copy;
}

CAAnimationValue CAKeyframeAnimation::valueAtProgress(double progress,
                                                      const CAAnimationValue &) const {
  // CALayer::presentationValue drops a none result for the key paths it knows, so an animation
  // without values changes nothing there.
  if (values_.empty())
    return {};
  if (values_.size() == 1)
    return values_.front();
  // Key times that do not match the values one to one are ignored, as Core Animation does.
  std::vector<CGFloat> times = keyTimes_;
  // Five values get times 0, 0.25, 0.5, 0.75 and 1. The size checks above leave at least two
  // values, so the divisor is not zero.
  if (times.size() != values_.size()) {
    times.clear();
    for (size_t index = 0; index < values_.size(); ++index)
      times.push_back(static_cast<CGFloat>(index) / static_cast<CGFloat>(values_.size() - 1));
  }
  if (progress <= times.front())
    return values_.front();
  for (size_t index = 1; index < times.size(); ++index) {
    // The first time not below progress ends the segment. With times 0, 0.5, 1 and values 0, 10,
    // 30, progress 0.75 gives fraction 0.5 and the value 20.
    if (progress > times[index])
      continue;
    const double span = times[index] - times[index - 1];
    const double fraction = span > 0 ? (progress - times[index - 1]) / span : 1;
    return quartzcore::interpolate(values_[index - 1], values_[index], fraction);
  }
  return values_.back();
}

namespace quartzcore {

CAAnimationValue interpolate(const CAAnimationValue &from, const CAAnimationValue &to,
                             double fraction) {
  // Must precede the std::get calls below, which throw when the variant holds another alternative.
  if (from.index() != to.index())
    return {};
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (auto *number = std::get_if<CGFloat>(&from))
    return mix(*number, std::get<CGFloat>(to), fraction);
  if (auto *point = std::get_if<CGPoint>(&from)) {
    const CGPoint end = std::get<CGPoint>(to);
    return CGPointMake(mix(point->x, end.x, fraction), mix(point->y, end.y, fraction));
  }
  if (auto *rect = std::get_if<CGRect>(&from)) {
    const CGRect end = std::get<CGRect>(to);
    return CGRectMake(mix(rect->origin.x, end.origin.x, fraction),
                      mix(rect->origin.y, end.origin.y, fraction),
                      mix(rect->size.width, end.size.width, fraction),
                      mix(rect->size.height, end.size.height, fraction));
  }
  // Mixes the sixteen matrix entries one by one, walking from m11, which relies on the struct
  // holding them contiguously.
  if (auto *transform = std::get_if<CATransform3D>(&from)) {
    const CATransform3D end = std::get<CATransform3D>(to);
    CATransform3D result{};
    const CGFloat *start = &transform->m11;
    const CGFloat *finish = &end.m11;
    CGFloat *mixed = &result.m11;
    for (int index = 0; index < 16; ++index)
      mixed[index] = mix(start[index], finish[index], fraction);
    return result;
  }
  return {};
}

} // namespace quartzcore
