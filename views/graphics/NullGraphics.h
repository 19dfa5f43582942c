// A graphics that draws and remembers nothing: the answering operations give fixed values
// (opaque black, zero stroke, the identity transform) whatever was set. Text still goes to the
// installed text engine.
#pragma once

#include "views/graphics/IGraphics.h"

// Takes the place of a drawing back end by overriding the drawing, state, path and image
// operations with empty bodies, and the queries with constants defined in the source file. It adds
// no fields, so nothing passes from one call to the next and these overrides need no order of
// calls. A value that was set cannot be read back: after SetStrokeWidth(3), GetStrokeWidth still
// answers 0. Operations that return an object answer null.
class NullGraphics : public IGraphics {
public:
  Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const override;
  void IntersectClipRect(const Zenth::CoordRect &) override {}
  Zenth::CoordPoint GetEffectiveScaling() const override;

  void SetGradient(igGradientType, const igGradient &, const Zenth::CoordPoint &,
                   const Zenth::CoordPoint &) override {}
  igColor GetFillColor() override;
  void SetFillColor(const igColor &) override {}
  igColor GetStrokeColor() override;
  void SetStrokeColor(const igColor &) override {}
  void SetLineDash(igDashArray, float) override {}

  void DrawRect(int, const Zenth::CoordRect &) override {}
  void DrawLinearGradientRect(int, const Zenth::CoordRect &) override {}
  void DrawRadialGradientRect(int, const Zenth::CoordRect &) override {}
  void DrawPoly(int, const Zenth::CoordPoint *, unsigned long) override {}
  void SetTextColor(const igColor &) override {}
  void DrawUTF8TextAt(const Zenth::CoordPoint &, const char *) override {}
  // The five outputs are left unwritten, so a caller must initialise them before the call or it
  // reads indeterminate values.
  void GetUTF8TextMetrics(float &, float &, float &, float &, float &,
                          const char *) const override {}
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &) override {}
  Zenth::Coord3x3Matrix GetAffineTransform() const override;
  void SetAffineTransformAsReference(const Zenth::Coord3x3Matrix &) override {}
  void IntersectClipPolygon(const Zenth::CoordPoint *, unsigned long long) override {}

  using IGraphics::AddLineToPoint;
  using IGraphics::MoveToPoint;
  void BeginPath() override {}
  // Overriding one overload hides the base's others of the same name; the using declarations above
  // keep those callable on a NullGraphics.
  void MoveToPoint(const Zenth::CoordPoint &) override {}
  void AddLineToPoint(const Zenth::CoordPoint &) override {}
  void AddCurveToPoint(const Zenth::CoordPoint &, const Zenth::CoordPoint &,
                       const Zenth::CoordPoint &) override {}
  void AddArcToPoint(const Zenth::CoordPoint &, const Zenth::CoordPoint &, float) override {}
  void AddRect(const Zenth::CoordRect &) override {}
  void AddEllipseInRect(const Zenth::CoordRect &) override {}
  void ClosePath() override {}
  void DrawPath(int) override {}
  void IntersectClipWithCurrentPath(bool) override {}

  // No stack is kept, so an unmatched push or pop has no effect here.
  void PushState() override {}
  void PopState() override {}
  IImage *CreateImage(const Zenth::CoordSize &, bool) override;
  // The image pointer is neither read nor kept, so a null one does no harm and ownership does not
  // change.
  void DrawImage(const Zenth::CoordRect &, IImage *) override {}
  void DrawImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &) override {}
  void DrawTiledImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &,
                              const Zenth::CoordRect &) override {}
  void DrawImagedBox(const Zenth::CoordRect &, const ImagedBox &) override {}
  void Clear() override {}
  void StrokeLine(const Zenth::CoordPoint &, const Zenth::CoordPoint &) override {}
  float GetStrokeWidth() const override;
  void SetStrokeWidth(float) override {}
  void SetAntiAlias(bool) override {}

  IGraphicsBitAccess *BitAccess() override;
  bool CanDrawPictureFormat(const Zenth::QuadChar &) override;
  bool DrawPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                         const Zenth::CoordRect &, unsigned int) override;
};
