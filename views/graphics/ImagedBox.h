// A nine-slice image box: one image drawn over a rectangle of any size in nine sections, the
// corners keeping their proportions, the edges stretched or tiled along their length, the centre
// both ways. The box answers the geometry of each section; a back end draws them.
//
// Columns are cut at the slices: 0 the rect's left edge, 1 that plus the centre rect's x, 2 that
// plus the centre rect's width, 3 the rect's right edge (rows likewise with y and height). The
// source centre is in the image's pixels, the destination centre relative to the destination.
#pragma once

#include "views/graphics/IGraphics.h"
#include "views/graphics/IImage.h"

#include "host/support/CoordRect.h"

#include <cstdint>
#include <memory>

struct IGraphics::ImagedBox {
  enum DrawOption : int32_t {
    // Tiles centred in the section.
    kDrawOptionTileCentred = 0,
    // Tiles from the section's origin, their length adjusted so that whole tiles fill it.
    kDrawOptionTileWhole = 1,
    // The section's part of the image scaled into the section.
    kDrawOptionStretch = 2,
  };
  enum HorizPos : int32_t { kLeft = 0, kCentre = 1, kRight = 2 };
  enum VertPos : int32_t { kTop = 0, kMiddle = 1, kBottom = 2 };

  ImagedBox() = default;
  ImagedBox(const ImagedBox &) = default;
  ImagedBox &operator=(const ImagedBox &) = default;

  void SetImage(std::shared_ptr<IImage> newImage) { image = std::move(newImage); }

  // Corners stretch; the top and bottom edges follow the horizontal option, the left and right
  // edges the vertical one, the centre the vertical one unless that stretches.
  DrawOption GetRepeatForSection(HorizPos horizontal, VertPos vertical) const;
  // The section's rect within the image's pixels.
  Zenth::CoordRect GetImageSourceRect(HorizPos horizontal, VertPos vertical) const;
  // The section's rect within the destination.
  Zenth::CoordRect GetDestinationRect(HorizPos horizontal, VertPos vertical,
                                      const Zenth::CoordRect &destination) const;
  // How much an edge's image part is scaled across its length: destination over source height
  // for the top and bottom edges, width for the left and right ones (0 for an empty source); 1 for
  // the other sections.
  Zenth::Coord GetImageScaleFactor(HorizPos horizontal, VertPos vertical,
                                   const Zenth::CoordRect &source,
                                   const Zenth::CoordRect &destination) const;
  // One tile: its origin fixes where tiling starts and its size is the tile's.
  Zenth::CoordRect GetTileOriginRect(HorizPos horizontal, VertPos vertical,
                                     const Zenth::CoordRect &destination) const;

  std::shared_ptr<IImage> image;
  Zenth::CoordRect sourceCentre;
  Zenth::CoordRect destinationCentre;
  // The destination the box was laid out for; the geometry takes the destination from its caller.
  Zenth::CoordRect destinationRect;
  DrawOption horizontalOption = kDrawOptionStretch;
  DrawOption verticalOption = kDrawOptionStretch;
};

// The slice positions along x (vertical slices) and y (horizontal slices); 0 for a slice number
// beyond 3.
Zenth::Coord GetVerticalSlice(const Zenth::CoordRect &rect, const Zenth::CoordRect &centre,
                              unsigned int slice);
Zenth::Coord GetHorizontalSlice(const Zenth::CoordRect &rect, const Zenth::CoordRect &centre,
                                unsigned int slice);
// The section's rect between its slices; the zero rect when it has no width or height.
Zenth::CoordRect GetRectForSegment(const Zenth::CoordRect &rect, const Zenth::CoordRect &centre,
                                   IGraphics::ImagedBox::HorizPos horizontal,
                                   IGraphics::ImagedBox::VertPos vertical);
// The length of tiles that fill the section a whole number of times, as near the tile length as
// that allows; the section's own length (one tile) when the tile length is not a positive number
// or the section holds less than half a tile.
Zenth::Coord GetRoundedTileLength(Zenth::Coord tile, Zenth::Coord section);
