// Python's Pango bindings as the peer of text measurement: one line of each text laid out as the
// Core Text stand-in lays it out (the default font map's context, glyphs at fractional positions,
// the font at an absolute size in pixels).
#pragma once

#include <string>
#include <vector>

namespace tbx_test {

struct PangoLineMetrics {
  // The ink rectangle's left edge and width, from the line's origin.
  double inkX = 0;
  double inkWidth = 0;
  // The logical width, and the ascent and descent.
  double width = 0;
  double ascent = 0;
  double descent = 0;
};

// The metrics of each text (UTF-8) in the font; throws std::runtime_error when the peer fails.
std::vector<PangoLineMetrics> pangoLineMetrics(const std::vector<std::string> &texts,
                                               const std::string &family, double size);

// The bytes as lowercase hexadecimal, for handing any text to a peer on one line.
std::string hexOf(const std::string &bytes);

} // namespace tbx_test
