// The four ways the Core Graphics back end's rendering tests draw a scene: into a bitmap whose user
// space is upright and into one flipped to the library's, each at one device pixel a unit and at
// two with an intrinsic origin; cairo drawing the reference in logical units under
// translate(origin)·scale(scale); and shapes and images as references draw them.
#pragma once

#include "views/graphics/IGraphics.h"

#include "host/support/CoordRect.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <cairo.h>

#include <functional>

namespace graphics_test {

struct Variant {
  const char *name;
  bool flipped;
  double scale;
  double originX, originY;
};

inline const Variant kVariants[] = {
    {"upright-1x", false, 1, 0, 0},
    {"flipped-1x", true, 1, 0, 0},
    {"upright-2x", false, 2, 6, -4},
    {"flipped-2x", true, 2, 6, -4},
};

using SceneDrawing = std::function<void(IGraphics &)>;
using ReferenceDrawing = std::function<void(cairo_t *)>;

// The scene drawn through a CGGraphics of width x height logical units.
tbx_test::Raster render(const Variant &variant, int width, int height, const SceneDrawing &scene);
// The reference drawn by cairo on a raster of the same size.
tbx_test::Raster reference(const Variant &variant, int width, int height,
                           const ReferenceDrawing &scene);

// Adds an ellipse in the rect to cairo's path (one sub-path).
void ellipse(cairo_t *cairo, const Zenth::CoordRect &rect);

// Paints the part of the image inside source scaled into the tile rect, repeated or padded as the
// extend says, clipped to the clip rect (cairo's good filter, as the Core Graphics stand-in draws).
void paintImagePart(cairo_t *cairo, cairo_surface_t *image, const Zenth::CoordRect &clip,
                    const Zenth::CoordRect &source, const Zenth::CoordRect &tile,
                    cairo_extend_t extend);

} // namespace graphics_test
