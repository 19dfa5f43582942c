// The layer tree, its geometry and the values it shows while animations run.
#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CATransaction.h>

#include <CoreGraphics/CGAffineTransform.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Shared by all layers and not owned: the caller's vector must stay alive until another log or
// null is set. Null turns logging off.
std::vector<std::string> *changeLog = nullptr;

// The suffix reflects the transaction state at the moment of the change, as in "setOpacity(0.5)
// without actions".
void logChange(const std::string &change) {
  if (changeLog != nullptr)
    changeLog->push_back(change +
                         (CATransaction::disableActions() ? " without actions" : " with actions"));
}

} // namespace

void TBXCALayerSetChangeLog(std::vector<std::string> *log) {
  changeLog = log;
}

// Sublayers retained elsewhere can outlive this layer, so their plain back pointers are cleared.
CALayer::~CALayer() {
  for (auto &sublayer : sublayers_)
    sublayer->superlayer_ = nullptr;
}

void CALayer::addSublayer(CALayer *layer) {
  if (layer == nullptr || layer == this)
    return;
  // Holds the layer across the move, since its old parent may have the last reference. Adding a
  // layer that is already a sublayer here moves it to the end, and a layer with a parent logs its
  // removal before the addition.
  NSRef<CALayer *> keep = NSRef<CALayer *>::retain(layer);
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(keep);
  logChange("addSublayer");
}

void CALayer::removeFromSuperlayer() {
  CALayer *parent = superlayer_;
  if (parent == nullptr)
    return;
  // Erasing the parent's entry may drop the last other reference, while the lambda and the log
  // call still run in this method.
  NSRef<CALayer *> keep = NSRef<CALayer *>::retain(this);
  superlayer_ = nullptr;
  auto &siblings = parent->sublayers_;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [this](const NSRef<CALayer *> &entry) { return entry.get() == this; }),
      siblings.end());
  logChange("removeFromSuperlayer");
}

void CALayer::setOpacity(float opacity) {
  opacity_ = opacity;
  // Checked here as well as in logChange so that no string is built when nobody is logging.
  if (changeLog != nullptr) {
    std::ostringstream change;
    change << "setOpacity(" << opacity << ")";
    logChange(change.str());
  }
}

// Computed on each call, not stored: the bounding box of the transformed bounds, whose origin
// plays no part. Bounds of 100 x 50 with anchor (0.5, 0.5) at position (200, 100), turned by 90
// degrees, give the frame (175, 50, 50, 100).
CGRect CALayer::frame() const {
  const CGAffineTransform transform = CATransform3DGetAffineTransform(transform_);
  // The corners of the bounds relative to the anchor point, transformed, then placed at the
  // position.
  const CGFloat left = -anchorPoint_.x * bounds_.size.width;
  const CGFloat top = -anchorPoint_.y * bounds_.size.height;
  const CGPoint corners[4] = {{left, top},
                              {left + bounds_.size.width, top},
                              {left, top + bounds_.size.height},
                              {left + bounds_.size.width, top + bounds_.size.height}};
  CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const CGPoint &corner : corners) {
    const CGPoint point = CGPointApplyAffineTransform(corner, transform);
    minX = std::min(minX, point.x);
    minY = std::min(minY, point.y);
    maxX = std::max(maxX, point.x);
    maxY = std::max(maxY, point.y);
  }
  return CGRectMake(minX + position_.x, minY + position_.y, maxX - minX, maxY - minY);
}

// Normalizes negative sizes, then places the anchor point. With anchor (0.5, 0.5), the frame (110,
// 20, -100, 50) becomes x 10 and width 100, so the position is (60, 45). The origin of the bounds
// is kept.
void CALayer::setFrame(CGRect frame) {
  const CGFloat width = std::abs(frame.size.width), height = std::abs(frame.size.height);
  const CGFloat x = std::min(frame.origin.x, frame.origin.x + frame.size.width);
  const CGFloat y = std::min(frame.origin.y, frame.origin.y + frame.size.height);
  bounds_.size = CGSizeMake(width, height);
  position_ = CGPointMake(x + anchorPoint_.x * width, y + anchorPoint_.y * height);
}

// The kind returned for each key path is what presentationLayer expects from std::get; opacity is
// widened to CGFloat because the variant has no float. Other key paths give none.
CAAnimationValue CALayer::modelValue(const std::string &keyPath) const {
  if (keyPath == "position")
    return position_;
  if (keyPath == "anchorPoint")
    return anchorPoint_;
  if (keyPath == "bounds")
    return bounds_;
  if (keyPath == "opacity")
    return static_cast<CGFloat>(opacity_);
  if (keyPath == "transform")
    return transform_;
  return {};
}

CAAnimationValue CALayer::presentationValue(const std::string &keyPath,
                                            CFTimeInterval mediaTime) const {
  CAAnimationValue value = modelValue(keyPath);
  // Later animations of a property override earlier ones, as Core Animation stacks them.
  for (const auto &[key, animation] : animations_) {
    auto *property = dynamic_cast<CAPropertyAnimation *>(animation.get());
    if (property == nullptr || property->keyPath() != keyPath)
      continue;
    // The active time includes its begin and excludes its end. With begin 10 and duration 0.25,
    // time 10.1 gives progress 0.4, while 10.25 already counts as finished and shows a value only
    // with a forwards or both fill.
    const CFTimeInterval begin = property->beginTime();
    const CFTimeInterval duration = property->effectiveDuration();
    const std::string &fill = property->fillMode();
    double progress;
    if (mediaTime < begin) {
      if (fill != kCAFillModeBackwards && fill != kCAFillModeBoth)
        continue;
      progress = 0;
    } else if (mediaTime >= begin + duration) {
      if (fill != kCAFillModeForwards && fill != kCAFillModeBoth)
        continue;
      progress = 1;
    } else {
      progress = (mediaTime - begin) / duration;
    }
    // Passes the value reached so far as the model value, so an animation with an unset end starts
    // from or leads to what the earlier ones show. A result of another kind is dropped, which
    // keeps the kind that modelValue chose.
    CAAnimationValue animated = property->valueAtProgress(progress, value);
    if (animated.index() == value.index())
      value = animated;
  }
  return value;
}

NSRef<CALayer *> CALayer::presentationLayer() const {
  // Read once, so that all the properties are taken at the same instant.
  const CFTimeInterval now = CACurrentMediaTime();
  // A detached snapshot: the sublayers, superlayer and animations are not carried over, so later
  // changes to this layer's geometry do not show in it.
  NSRef<CALayer *> presentation = NSObject::make<CALayer>();
  // The std::get calls here and below cannot meet another kind, because presentationValue keeps
  // the kind of the model value for these five key paths.
  presentation->bounds_ = std::get<CGRect>(presentationValue("bounds", now));
  presentation->position_ = std::get<CGPoint>(presentationValue("position", now));
  presentation->anchorPoint_ = std::get<CGPoint>(presentationValue("anchorPoint", now));
  presentation->transform_ = std::get<CATransform3D>(presentationValue("transform", now));
  presentation->opacity_ = static_cast<float>(std::get<CGFloat>(presentationValue("opacity", now)));
  presentation->autoresizingMask_ = autoresizingMask_;
  presentation->hidden_ = hidden_;
  presentation->masksToBounds_ = masksToBounds_;
  presentation->opaque_ = opaque_;
  presentation->borderWidth_ = borderWidth_;
  presentation->borderColor_ = borderColor_;
  presentation->backgroundColor_ = backgroundColor_;
  presentation->contents_ = contents_;
  presentation->contentsScale_ = contentsScale_;
  presentation->contentsCenter_ = contentsCenter_;
  return presentation;
}
