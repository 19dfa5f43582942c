// Alignment of logical rectangles and points with physical pixel boundaries, and the helpers the
// Core Graphics back end uses to rasterise gradients.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"

void TransformPointXWithOrthogonalTransform(Zenth::Coord &x, const Zenth::CoordPoint &scale,
                                            const Zenth::CoordPoint &offset);
void TransformPointYWithOrthogonalTransform(Zenth::Coord &y, const Zenth::CoordPoint &scale,
                                            const Zenth::CoordPoint &offset);
void UnTransformPointXWithOrthogonalTransform(Zenth::Coord &x, const Zenth::CoordPoint &scale,
                                              const Zenth::CoordPoint &offset);
void UnTransformPointYWithOrthogonalTransform(Zenth::Coord &y, const Zenth::CoordPoint &scale,
                                              const Zenth::CoordPoint &offset);

void GetUnitVectorsInLogicalCoordinateSpace(Zenth::CoordPoint &unitX, Zenth::CoordPoint &unitY,
                                            const Zenth::Coord3x3Matrix &transform);
void GetUnitVectorsInPhysicalCoordinateSpace(Zenth::CoordPoint &unitX, Zenth::CoordPoint &unitY,
                                             const Zenth::Coord3x3Matrix &transform,
                                             Zenth::Coord scale);

// Describes each logical axis by the physical axis it lands on: physical = logical * scale +
// offset. Fails when the transform turns by other than a quarter turn, shears the x axis, or
// collapses it.
bool GetOrthogonalTransformToPhysicalPixels(Zenth::CoordPoint &scale, Zenth::CoordPoint &offset,
                                            const Zenth::Coord3x3Matrix &transform,
                                            Zenth::Coord pixelScale);

void SnapPointToPhysicalPixelBoundary_Nearest(Zenth::CoordPoint &point,
                                              const Zenth::Coord3x3Matrix &transform,
                                              Zenth::Coord pixelScale);
// Rectangles sharing an edge keep sharing it after snapping.
void SnapRectToPhysicalPixels_ToEnsureAbuttment(Zenth::CoordRect &rect,
                                                const Zenth::Coord3x3Matrix &transform,
                                                Zenth::Coord pixelScale, bool nudge,
                                                bool minimumOnePixel);
// The smallest whole-pixel rectangle containing the rect, widened by 0.00001 when asked.
void SnapRectToPhysicalPixels_Outwards(Zenth::CoordRect &rect,
                                       const Zenth::Coord3x3Matrix &transform,
                                       Zenth::Coord pixelScale, bool widen);
void SnapRectToPhysicalPixels_PreferSizeReduction(Zenth::CoordRect &rect,
                                                  const Zenth::Coord3x3Matrix &transform,
                                                  Zenth::Coord pixelScale, bool minimumOnePixel);
// Rounds the size on its own, so that a rectangle keeps its pixel size wherever it lies.
void SnapRectToPhysicalPixels_MaintainSize(Zenth::CoordRect &rect,
                                           const Zenth::Coord3x3Matrix &transform,
                                           Zenth::Coord pixelScale, bool minimumOnePixel);
// The largest whole-pixel rectangle inside the rect.
void ShrinkRectToPhysicalPixels(Zenth::CoordRect &rect, const Zenth::Coord3x3Matrix &transform,
                                Zenth::Coord pixelScale);

bool TransformsDiffersBeyondTranslation(const Zenth::Coord3x3Matrix &a,
                                        const Zenth::Coord3x3Matrix &b);

// The size of the bitmap a gradient over the rect is rasterised into: at most 1024 on the longer
// side, in the rect's aspect ratio.
Zenth::CoordSize GetGradientImageSize(const Zenth::CoordRect &rect);
// The factor by which GetGradientImageSize scales both sides of the rect.
Zenth::Coord GetGradientImageScaleFactor(const Zenth::CoordRect &rect);

// Sets up the graphics of a gradient image so that drawing the rect in the caller's coordinates
// fills the image. Works on any drawing object with GetAffineTransform() and
// ConcatenateAffineTransform(matrix), where concatenation makes the transform (given x current).
template <typename Graphics>
void TransformGradientImageGraphics(Graphics *graphics, const Zenth::CoordRect &rect) {
  Zenth::Coord3x3Matrix current = graphics->GetAffineTransform();
  Zenth::Coord factor = GetGradientImageScaleFactor(rect);
  graphics->ConcatenateAffineTransform(current.Inverse());
  graphics->ConcatenateAffineTransform(
      current * Zenth::Coord3x3Matrix::CreateAffineScale(factor, factor) *
      Zenth::Coord3x3Matrix::CreateAffineTranslation(-rect.x, -rect.y));
}

int ColorComponent_Float0through1ToInteger0through255(float component);
float MapScaleFactor(float scale);
