// Stops of igGradient and its opaque and mask copies.
#include "views/graphics/igGradient.h"

#include <algorithm>

// Stores gradient stops in two parallel vectors, where one index names the same stop in both.
// Stops are added through this method alone, also by the copies, which keeps the vectors equally
// long.
void igGradient::AddColorStop(const igColor &color, const float &position) {
  colors_.push_back(color);
  positions_.push_back(position);
}

bool igGradient::IsOpaque() const {
  return std::all_of(colors_.begin(), colors_.end(),
                     [](const igColor &color) { return color.alpha == 1.0f; });
}

void igGradient::CopyAsOpaqueGradient(igGradient &out) const {
  // The size is read afresh on each round, so out must be another gradient; appending to itself
  // would never finish.
  for (std::size_t stop = 0; stop < colors_.size(); ++stop) {
    igColor opaque = colors_[stop];
    opaque.alpha = 1.0f;
    out.AddColorStop(opaque, positions_[stop]);
  }
}

void igGradient::CopyAsRubylithMaskGradient(igGradient &out) const {
  for (std::size_t stop = 0; stop < colors_.size(); ++stop)
    out.AddColorStop(igColor(colors_[stop].alpha, 0, 0, 1), positions_[stop]);
}
