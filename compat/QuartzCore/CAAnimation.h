// Stands in for Core Animation's explicit animations: a basic animation from one value to another
// and a keyframe animation through values at key times, each on one key path of a layer, with
// its timing, fill mode and delegate. Animations run on the host clock (CACurrentMediaTime): one
// added to a layer ends when the clock passes its begin time plus its duration, and its delegate
// hears of the end on the main run loop.
#pragma once

#include <QuartzCore/CATransform3D.h>

#include <CoreFoundation/CFDate.h>
#include <Foundation/NSObject.h>

#include <string>
#include <variant>
#include <vector>

// What an animation takes and gives: the NSNumber or NSValue objects of an animatable property
// (a number, a point, a rectangle or a 3-D transform); none stands for nil.
using CAAnimationValue = std::variant<std::monostate, CGFloat, CGPoint, CGRect, CATransform3D>;

class CAAnimation;

// The call an animation makes to its delegate, on the main thread (the stand-in reports no
// starts).
class CAAnimationDelegate {
public:
  // finished is true when the animation ran its whole duration, false when it was removed first.
  virtual void animationDidStop(CAAnimation *animation, bool finished) {
    (void)animation;
    (void)finished;
  }

protected:
  ~CAAnimationDelegate() = default;
};

// What the animation's values do outside its active time.
inline constexpr char kCAFillModeRemoved[] = "removed";
inline constexpr char kCAFillModeForwards[] = "forwards";
inline constexpr char kCAFillModeBackwards[] = "backwards";
inline constexpr char kCAFillModeBoth[] = "both";

class CAAnimation : public NSObject {
public:
  // Zero stands for Core Animation's default of a quarter of a second.
  CFTimeInterval duration() const { return timing_.duration; }
  void setDuration(CFTimeInterval duration) { timing_.duration = duration; }
  // In media time; zero means "when added to a layer", which then sets it.
  CFTimeInterval beginTime() const { return timing_.beginTime; }
  void setBeginTime(CFTimeInterval time) { timing_.beginTime = time; }
  bool isRemovedOnCompletion() const { return timing_.removedOnCompletion; }
  void setRemovedOnCompletion(bool flag) { timing_.removedOnCompletion = flag; }
  const std::string &fillMode() const { return timing_.fillMode; }
  void setFillMode(const std::string &mode) { timing_.fillMode = mode; }

  // The delegate is retained, as Core Animation retains it, until the animation goes.
  CAAnimationDelegate *delegate() const { return delegate_; }
  template <class Delegate> void setDelegate(Delegate *delegate) {
    delegateObject_ = NSRef<NSObject *>::retain(delegate);
    delegate_ = delegate;
  }
  void setDelegate(std::nullptr_t) {
    delegateObject_.reset();
    delegate_ = nullptr;
  }

  // The duration that applies (the default for zero).
  CFTimeInterval effectiveDuration() const;
  // A copy, as a layer keeps of what is added to it.
  virtual NSRef<CAAnimation *> copy() const = 0;

protected:
  CAAnimation() = default;
  void copyAnimationTo(CAAnimation &copy) const;

private:
  struct Timing {
    CFTimeInterval duration = 0;
    CFTimeInterval beginTime = 0;
    bool removedOnCompletion = true;
    std::string fillMode = kCAFillModeRemoved;
  } timing_;
  NSRef<NSObject *> delegateObject_;
  CAAnimationDelegate *delegate_ = nullptr;
};

// An animation of one property of a layer, named by its key path ("position", "anchorPoint",
// "opacity", "transform", "bounds").
class CAPropertyAnimation : public CAAnimation {
public:
  const std::string &keyPath() const { return keyPath_; }
  void setKeyPath(const std::string &keyPath) { keyPath_ = keyPath; }
  // The value at a point of the active time, 0 at its start and 1 at its end, for a property
  // whose model value is given; none when the animation gives nothing there.
  virtual CAAnimationValue valueAtProgress(double progress,
                                           const CAAnimationValue &modelValue) const = 0;

protected:
  CAPropertyAnimation() = default;

private:
  std::string keyPath_;
};

// From one value to another, linearly. A missing value is the property's model value.
class CABasicAnimation : public CAPropertyAnimation {
public:
  static NSRef<CABasicAnimation *> animationWithKeyPath(const std::string &keyPath);

  const CAAnimationValue &fromValue() const { return fromValue_; }
  void setFromValue(const CAAnimationValue &value) { fromValue_ = value; }
  const CAAnimationValue &toValue() const { return toValue_; }
  void setToValue(const CAAnimationValue &value) { toValue_ = value; }

  NSRef<CAAnimation *> copy() const override;
  CAAnimationValue valueAtProgress(double progress,
                                   const CAAnimationValue &modelValue) const override;

  CABasicAnimation() = default;

private:
  CAAnimationValue fromValue_;
  CAAnimationValue toValue_;
};

// Through values at key times (fractions of the duration, rising from 0 to 1), linearly between
// neighbours; without key times the values are spread evenly.
class CAKeyframeAnimation : public CAPropertyAnimation {
public:
  static NSRef<CAKeyframeAnimation *> animationWithKeyPath(const std::string &keyPath);

  const std::vector<CAAnimationValue> &values() const { return values_; }
  void setValues(const std::vector<CAAnimationValue> &values) { values_ = values; }
  const std::vector<CGFloat> &keyTimes() const { return keyTimes_; }
  void setKeyTimes(const std::vector<CGFloat> &keyTimes) { keyTimes_ = keyTimes; }

  NSRef<CAAnimation *> copy() const override;
  CAAnimationValue valueAtProgress(double progress,
                                   const CAAnimationValue &modelValue) const override;

  CAKeyframeAnimation() = default;

private:
  std::vector<CAAnimationValue> values_;
  std::vector<CGFloat> keyTimes_;
};

namespace quartzcore {

// The value a fraction of the way from one value to another of the same kind, component by
// component; none when the kinds differ.
CAAnimationValue interpolate(const CAAnimationValue &from, const CAAnimationValue &to,
                             double fraction);

} // namespace quartzcore
