// The fixed answers of the graphics that draws nothing.
#include "views/graphics/NullGraphics.h"

// Answers each query with a constant and reads no member or argument, so no earlier setter or
// transform call can change a result.
Zenth::CoordPoint NullGraphics::XGraphicsLegacy_GetEffectiveScaleFactor() const {
  return Zenth::CoordPoint::kZero;
}

Zenth::CoordPoint NullGraphics::GetEffectiveScaling() const {
  return Zenth::CoordPoint::kZero;
}

igColor NullGraphics::GetFillColor() {
  return igColor::kBlack;
}

igColor NullGraphics::GetStrokeColor() {
  return igColor::kBlack;
}

Zenth::Coord3x3Matrix NullGraphics::GetAffineTransform() const {
  return Zenth::Coord3x3Matrix::kIdentity;
}

// Null for any size, so a caller must check the result before drawing into it or passing it on.
IImage *NullGraphics::CreateImage(const Zenth::CoordSize &, bool) {
  return nullptr;
}

float NullGraphics::GetStrokeWidth() const {
  return 0;
}

IGraphicsBitAccess *NullGraphics::BitAccess() {
  return nullptr;
}

bool NullGraphics::CanDrawPictureFormat(const Zenth::QuadChar &) {
  return false;
}

// Agrees with CanDrawPictureFormat: the data is not read and false reports that nothing was drawn.
bool NullGraphics::DrawPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                                     const Zenth::CoordRect &, unsigned int) {
  return false;
}
