// Drawing of the Quartz Core stand-in: a layer tree as it shows at the media time now (the
// animations' values applied), through cairo, onto a picture or into a PNG; what a screen would
// show of it, for tests and for people to look at.
#pragma once

#include <QuartzCore/CALayer.h>

#include <string>

typedef struct _cairo cairo_t;

namespace quartzcore {

// Draws the layer and its sublayers onto cairo, whose user space is the layer's superlayer's
// coordinates (y downwards): each layer placed by position, anchor point and transform, its
// background colour, contents (as drawLayerContents, over its bounds), shape, sublayers and
// border (all but the border clipped to its bounds when it masks to them), through its mask and
// at its opacity. Hidden layers and their sublayers show nothing.
void drawLayerTree(cairo_t *cairo, const CALayer *layer);

// Writes the layer tree as a PNG of the area (in the layer's superlayer's coordinates, whole
// points, one pixel each) over a transparent background; false with the reason when the picture
// cannot be made or written.
bool writeLayerTreeSnapshot(const CALayer *layer, CGRect area, const std::string &path,
                            std::string &failure);

// The layer's contents over the rectangle (in cairo's user space, y downwards), upright,
// stretched as its contents centre says: the centre stretches both ways, the edges beside it
// along one axis, and the corners keep their size (the contents scale's pixels a point), unless
// the rectangle is too small for both edges.
void drawLayerContents(cairo_t *cairo, const CALayer *layer, CGRect rect);

// A colour's red, green, blue and alpha (a grey colour's level three times); false for a colour
// without components.
bool colorComponentsRGBA(CGColorRef color, CGFloat rgba[4]);
// Makes the colour cairo's source; nothing for a colour without components.
void setSourceColor(cairo_t *cairo, CGColorRef color);

} // namespace quartzcore
