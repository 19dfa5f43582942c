// Text drawn by pangocairo on its own, as the reference of text renderings: the default font
// map's context with glyphs at fractional positions, the font at an absolute size in pixels.
#pragma once

#include "tests/support/rendering/RenderingComparison.h"

namespace tbx_test {

struct TextReference {
  const char *text;
  const char *family = "DejaVu Sans";
  double size = 12;
  // The colour, red, green, blue and alpha.
  double color[4] = {0, 0, 0, 1};
  // Lines broken at words to this width; 0 for one line.
  double wrapWidth = 0;
};

// Draws the text into the raster with the top left of its layout at (x, y) (cairo's space, y
// downwards), or with its first baseline there when atBaseline.
void drawTextReference(Raster &raster, const TextReference &reference, double x, double y,
                       bool atBaseline);

} // namespace tbx_test
