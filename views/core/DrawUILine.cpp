// Edge bands of the drawn controls.
#include "views/core/DrawUILine.h"

#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include <algorithm>

// Fills one edge band after flipping negative extents, and the band lies inwards from its edge.
// The rectangle {10, 10, -4, 6} becomes left 6, top 10, width 4, height 6, so side 1 with w 1
// fills {9, 10, 1, 6}.
void DrawUILine(IGraphics *graphics, const Zenth::CoordRect &rect, int side, Zenth::Coord w) {
  const Zenth::Coord left = std::min(rect.x, rect.x + rect.width);
  const Zenth::Coord top = std::min(rect.y, rect.y + rect.height);
  const Zenth::Coord width = rect.width.Abs();
  const Zenth::Coord height = rect.height.Abs();
  Zenth::CoordRect band;
  switch (side) {
  case 0:
    band = {left, top, width, w};
    break;
  case 1:
    band = {left + width - w, top, w, height};
    break;
  case 2:
    band = {left, top + height - w, width, w};
    break;
  case 3:
    band = {left, top, w, height};
    break;
  default:
    return;
  }
  graphics->DrawRect(kDrawModeFillNonZero, band);
}
