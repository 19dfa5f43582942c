// A colour gradient of the drawing interface: stops of colour and position (nominally 0 to 1) in
// the order they were added, spread by a back end as linear or radial.
#pragma once

#include "views/graphics/igColor.h"

#include <vector>

// How a back end spreads a gradient; back ends ignore any other value.
enum igGradientType : int {
  kLinearGradient = 0,
  kRadialGradient = 1,
};

class igGradient {
public:
  void AddColorStop(const igColor &color, const float &position);

  const std::vector<igColor> &GetColors() const { return colors_; }
  const std::vector<float> &GetPositions() const { return positions_; }

  // Whether every stop is fully opaque (alpha exactly 1); an empty gradient is.
  bool IsOpaque() const;
  // Appends each stop to out with its alpha made 1; stops already in out stay.
  void CopyAsOpaqueGradient(igGradient &out) const;
  // Appends each stop to out as the opaque colour (alpha, 0, 0, 1): the gradient's opacity in the
  // red channel, for drawing it as a mask.
  void CopyAsRubylithMaskGradient(igGradient &out) const;

  // Equal when the stops compare equal as floats, component by component.
  friend bool operator==(const igGradient &, const igGradient &) = default;

private:
  std::vector<igColor> colors_;
  std::vector<float> positions_;
};
