// The geometry of nine-slice image boxes: sections, their image parts, repeat options, scale
// factors and tiles.
#include "views/graphics/ImagedBox.h"

#include <cmath>

using Zenth::Coord;
using Zenth::CoordRect;
using Box = IGraphics::ImagedBox;

namespace {

bool isCorner(Box::HorizPos horizontal, Box::VertPos vertical) {
  return horizontal != Box::kCentre && vertical != Box::kMiddle;
}

// The top and bottom edges.
bool isHorizontalEdge(Box::HorizPos horizontal, Box::VertPos vertical) {
  return horizontal == Box::kCentre && vertical != Box::kMiddle;
}

// The left and right edges.
bool isVerticalEdge(Box::HorizPos horizontal, Box::VertPos vertical) {
  return horizontal != Box::kCentre && vertical == Box::kMiddle;
}

// Both sides must be above zero, so a section whose boundaries meet or cross has no area. Callers
// also use this to avoid dividing by a zero side.
bool hasArea(const CoordRect &rect) {
  return rect.width > 0.0 && rect.height > 0.0;
}

} // namespace

// Gives the x of one of four vertical lines, numbered 0 to 3 from the left; column n lies between
// lines n and n + 1. The centre is measured from the rect's own origin: a rect at x 100, 90 wide,
// with a centre at 10, 70 wide, has lines at 100, 110, 180 and 190.
Coord GetVerticalSlice(const CoordRect &rect, const CoordRect &centre, unsigned int slice) {
  switch (slice) {
  case 0:
    return rect.x;
  case 1:
    return rect.x + centre.x;
  case 2:
    return rect.x + centre.x + centre.width;
  case 3:
    return rect.Right();
  default:
    return 0.0;
  }
}

// The same for y, counted from the top: a rect at y 50, 40 high, with a centre at 5, 30 high, has
// lines at 50, 55, 85 and 90.
Coord GetHorizontalSlice(const CoordRect &rect, const CoordRect &centre, unsigned int slice) {
  switch (slice) {
  case 0:
    return rect.y;
  case 1:
    return rect.y + centre.y;
  case 2:
    return rect.y + centre.y + centre.height;
  case 3:
    return rect.Bottom();
  default:
    return 0.0;
  }
}

CoordRect GetRectForSegment(const CoordRect &rect, const CoordRect &centre,
                            Box::HorizPos horizontal, Box::VertPos vertical) {
  // The positions are used as line numbers, so their values must run 0, 1, 2 from left to right
  // and from top to bottom.
  const auto column = static_cast<unsigned int>(horizontal);
  const auto row = static_cast<unsigned int>(vertical);
  const Coord x0 = GetVerticalSlice(rect, centre, column);
  const Coord x1 = GetVerticalSlice(rect, centre, column + 1);
  const Coord y0 = GetHorizontalSlice(rect, centre, row);
  const Coord y1 = GetHorizontalSlice(rect, centre, row + 1);
  const CoordRect segment(x0, y0, x1 - x0, y1 - y0);
  // A centre that touches a side leaves that column or row empty, and one larger than the rect
  // gives negative sizes; both become the zero rect.
  return hasArea(segment) ? segment : CoordRect::kZero;
}

Coord GetRoundedTileLength(Coord tile, Coord section) {
  // Zero, negative and infinite lengths cannot be counted into the section, so one tile fills it.
  if (!(tile > 0.0) || !std::isfinite(tile.Value()))
    return section;
  const int tiles = (section / tile).RoundToNaturalNumber();
  // The length is adjusted so that a whole number of tiles fills the section exactly: 3 tiles in a
  // section of 100 are each 33.3 long. A count below 1 gives one tile as long as the section.
  return tiles < 1 ? section : section / Coord(tiles);
}

Box::DrawOption Box::GetRepeatForSection(HorizPos horizontal, VertPos vertical) const {
  if (isCorner(horizontal, vertical))
    return kDrawOptionStretch;
  if (isHorizontalEdge(horizontal, vertical))
    return horizontalOption;
  if (isVerticalEdge(horizontal, vertical))
    return verticalOption;
  // The centre is stretched only when both options are stretch; otherwise the vertical option wins
  // unless it is stretch.
  return verticalOption == kDrawOptionStretch ? horizontalOption : verticalOption;
}

CoordRect Box::GetImageSourceRect(HorizPos horizontal, VertPos vertical) const {
  const Zenth::CoordSize pixels = image ? image->PixelSize() : Zenth::CoordSize();
  // The source is cut in image pixels from origin 0, 0 with sourceCentre, while destinations are
  // cut with destinationCentre, so the two may have borders of different thickness.
  return GetRectForSegment(CoordRect(0.0, 0.0, pixels.width, pixels.height), sourceCentre,
                           horizontal, vertical);
}

CoordRect Box::GetDestinationRect(HorizPos horizontal, VertPos vertical,
                                  const CoordRect &destination) const {
  return GetRectForSegment(destination, destinationCentre, horizontal, vertical);
}

Coord Box::GetImageScaleFactor(HorizPos horizontal, VertPos vertical, const CoordRect &source,
                               const CoordRect &destination) const {
  // An edge is scaled by its thickness, the side that does not repeat: a top edge 20 pixels high
  // drawn 10 high gives 0.5. A source part without area gives 0, and corners and the centre give
  // 1.
  if (isHorizontalEdge(horizontal, vertical))
    return hasArea(source) ? destination.height / source.height : Coord(0.0);
  if (isVerticalEdge(horizontal, vertical))
    return hasArea(source) ? destination.width / source.width : Coord(0.0);
  return 1.0;
}

CoordRect Box::GetTileOriginRect(HorizPos horizontal, VertPos vertical,
                                 const CoordRect &destination) const {
  const CoordRect source = GetImageSourceRect(horizontal, vertical);
  const CoordRect section = GetDestinationRect(horizontal, vertical, destination);
  if (isCorner(horizontal, vertical))
    return section;
  // Only the size of the source part is carried on; its position is replaced on each path below.
  CoordRect tile = source;
  if (isHorizontalEdge(horizontal, vertical) || isVerticalEdge(horizontal, vertical)) {
    const bool alongX = isHorizontalEdge(horizontal, vertical);
    const DrawOption option = alongX ? horizontalOption : verticalOption;
    if (option == kDrawOptionStretch)
      return section;
    const Coord factor = GetImageScaleFactor(horizontal, vertical, source, section);
    // Both sides take the one factor, which keeps the proportions and makes the tile as thick as
    // the section.
    tile.width *= factor;
    tile.height *= factor;
    if (option == kDrawOptionTileWhole) {
      if (alongX)
        tile.width = GetRoundedTileLength(tile.width, section.width);
      else
        tile.height = GetRoundedTileLength(tile.height, section.height);
      // Whole tiles fill the section exactly, so the first starts at its origin.
      tile.x = section.x;
      tile.y = section.y;
    } else {
      // Otherwise a tile is centred in the section: one 30 wide in a section from 0 to 100 starts
      // at 50 - 15 = 35.
      tile.x = section.x + section.width / 2.0 - tile.width / 2.0;
      tile.y = section.y + section.height / 2.0 - tile.height / 2.0;
    }
    return tile;
  }
  // The centre: across, scaled as the edges above and below it are; down, as those beside it.
  // Tiles start at the section's origin (the image part's origin would put a seam inside the
  // section wherever the two differ).
  tile.x = section.x;
  tile.y = section.y;
  if (horizontalOption == kDrawOptionStretch) {
    tile.width = section.width;
  } else {
    // The width is scaled by the ratio of the heights: a part 30 wide and 20 high in a section 40
    // high gives 2, so a tile 60 wide. A factor of 0 is replaced by 1, which keeps the source
    // width.
    Coord factor = hasArea(source) ? section.height / source.height : Coord(0.0);
    if (factor == 0.0)
      factor = 1.0;
    tile.width *= factor;
    if (horizontalOption == kDrawOptionTileWhole) {
      tile.width = GetRoundedTileLength(tile.width, section.width);
    } else {
      tile.x = section.x + section.width / 2.0 - tile.width / 2.0;
      tile.y = section.y + section.height / 2.0 - tile.height / 2.0;
    }
  }
  if (verticalOption == kDrawOptionStretch) {
    tile.height = section.height;
  } else {
    // The ratio uses source.width, since tile.width may already have been changed above.
    Coord factor = hasArea(source) ? section.width / source.width : Coord(0.0);
    if (factor == 0.0)
      factor = 1.0;
    tile.height *= factor;
    if (verticalOption == kDrawOptionTileWhole)
      tile.height = GetRoundedTileLength(tile.height, section.height);
  }
  return tile;
}
