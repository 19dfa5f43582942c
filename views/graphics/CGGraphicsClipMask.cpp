// Path clips of the Core Graphics back end rasterised into alpha masks for the state tracker: only
// where the graphics can draw, and kept only as large as their non-transparent pixels.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/AlphaSprite.h"
#include "views/graphics/BitmapOperations.h"
#include "views/graphics/NonStandardClipRegion.h"

#include <CoreGraphics/CGPath.h>

using Zenth::Coord;
using Zenth::CoordRect;

namespace {

// Drawing reaches this far beyond a path's bounds (anti-aliasing), and beyond the graphics' area.
constexpr double kMargin = 3;

} // namespace

void CGGraphics::CreateClippingSpriteFor(ALPHASPRITE_ *&sprite, long long &x, long long &y,
                                         const NonStandardClipRegion *region) {
  sprite = nullptr;
  x = y = 0;
  const auto path = static_cast<CGPathRef>(region->GetPathObject());
  // In the space of the effective identity, where the graphics' area is (0, 0, width, height).
  const CGRect pathBounds = CGPathGetBoundingBox(path);
  CoordRect bounds = CGRectIsNull(pathBounds)
                         ? CoordRect::kZero
                         : CoordRect(pathBounds.origin.x, pathBounds.origin.y,
                                     pathBounds.size.width, pathBounds.size.height);
  bounds.Inset(-kMargin, -kMargin);
  const CoordRect area(-kMargin, -kMargin, static_cast<double>(width_) + 2 * kMargin,
                       static_cast<double>(height_) + 2 * kMargin);
  // A path wholly outside the area leaves nothing to draw: one transparent pixel stands for it.
  if (!bounds.CalcIntersection(area, bounds))
    bounds = CoordRect(0.0, 0.0, 1.0, 1.0);
  const Coord left = bounds.x.Floor(), top = bounds.y.Floor();
  bounds = CoordRect(left, top, (bounds.Right() - left).Ceil(), (bounds.Bottom() - top).Ceil());
  const long long maskWidth = bounds.width.AsLongLong(), maskHeight = bounds.height.AsLongLong();
  const long long originX = bounds.x.AsLongLong();
  const long long originY =
      flipped_ ? bounds.y.AsLongLong() : height_ - (bounds.y + bounds.height).AsLongLong();

  void *bits = nullptr;
  unsigned long long rowBytes = 0;
  ALPHASPRITE_CreateBGRABitmapForCreation(&bits, &rowBytes, maskWidth, maskHeight);
  if (bits == nullptr)
    return;
  long long extentLeft = 0, extentTop = 0, extentRight = 0, extentBottom = 0;
  {
    CGGraphics painter(bits, maskWidth, maskHeight, rowBytes, flipped_);
    if (painter.GetCGContext() == nullptr) {
      ALPHASPRITE_DestroyBGRABitmapForCreation(bits);
      return;
    }
    painter.Clear();
    painter.SetFillColor(igColor::kBlack);
    painter.PrimitiveOutput_Start();
    CGContextRef context = painter.GetCGContext();
    CGContextTranslateCTM(context, -bounds.x.Value(), -bounds.y.Value());
    CGContextAddPath(context, path);
    CGContextEOFillPath(context);
    painter.PrimitiveOutput_End();
    long long width = 0, height = 0;
    unsigned long long lockedRowBytes = 0;
    void *pixels = painter.LockRawBGRABits(width, height, lockedRowBytes);
    long long unused[4];
    ScanBGRABitmapExtents(extentLeft, extentTop, extentRight, extentBottom, unused[0], unused[1],
                          unused[2], unused[3], pixels, maskWidth, maskHeight, rowBytes);
    if (extentRight <= extentLeft || extentBottom <= extentTop) {
      extentLeft = extentTop = 0;
      extentRight = extentBottom = 1;
    }
    sprite = ALPHASPRITE_CreateFromBGRABitmap(
        static_cast<const unsigned char *>(pixels) +
            static_cast<unsigned long long>(extentTop) * rowBytes +
            4 * static_cast<unsigned long long>(extentLeft),
        extentRight - extentLeft, extentBottom - extentTop, rowBytes, false);
    painter.UnLockRawBGRABits(pixels);
  }
  ALPHASPRITE_DestroyBGRABitmapForCreation(bits);
  x = extentLeft + originX;
  y = extentTop + originY;
}
