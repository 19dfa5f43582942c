// Text and images on the Core Graphics back end. Core Text output and the image classes are not
// built yet: these calls draw nothing, make no image and measure every text as empty.
#include "views/graphics/CGGraphics.h"

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

void CGGraphics::DrawUTF8TextAt(const CoordPoint &, const char *) {}

void CGGraphics::GetUTF8TextMetrics(float &left, float &right, float &ascent, float &descent,
                                    float &width, const char *) const {
  left = right = ascent = descent = width = 0;
}

IImage *CGGraphics::CreateImage(const CoordSize &, bool) {
  return nullptr;
}

void CGGraphics::DrawImage(const CoordRect &, IImage *) {}

void CGGraphics::DrawImageFromRect(const CoordRect &, IImage *, const CoordRect &) {}

void CGGraphics::DrawTiledImageFromRect(const CoordRect &, IImage *, const CoordRect &,
                                        const CoordRect &) {}

void CGGraphics::DrawImagedBox(const CoordRect &, const ImagedBox &) {}
