// The layer tree.
#include <QuartzCore/CALayer.h>

#include <algorithm>

CALayer::~CALayer() {
  for (auto &sublayer : sublayers_)
    sublayer->superlayer_ = nullptr;
}

void CALayer::addSublayer(CALayer *layer) {
  if (layer == nullptr || layer == this)
    return;
  NSRef<CALayer *> keep = NSRef<CALayer *>::retain(layer);
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(keep);
}

void CALayer::removeFromSuperlayer() {
  CALayer *parent = superlayer_;
  if (parent == nullptr)
    return;
  NSRef<CALayer *> keep = NSRef<CALayer *>::retain(this);
  superlayer_ = nullptr;
  auto &siblings = parent->sublayers_;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [this](const NSRef<CALayer *> &entry) { return entry.get() == this; }),
      siblings.end());
}
