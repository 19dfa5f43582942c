// The one drawing interface of the view library. Every view draws into an IGraphics it is lent;
// behind it lie a Core Graphics context, a recording, a clip-only graphics, a printer or nothing.
// The base class implements what works on any back end (clipping by rectangle, effective scaling,
// pixel snapping, forwarding text to the host's text engine, rounded rectangles and arcs); a back
// end implements the pure operations.
//
// Coordinates are logical units with the origin at the top left and y growing downwards.
// ConcatenateAffineTransform(m) makes the transform m x current, where a x b applies b first.
//
// Calling contract: a path is built between BeginPath and exactly one DrawPath or
// IntersectClipWithCurrentPath, never two at once, each subpath starting with MoveToPoint;
// IntersectClipPolygon takes at least three points and is not called while a path is open; every
// PushState is matched by one PopState, which undoes the clip changes between them; text is drawn
// only where a text engine is installed or the back end overrides the text operations.
#pragma once

#include "host/support/ByteBuffer.h"
#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"
#include "host/support/QuadChar.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphicsTextImplementation.h"
#include "views/graphics/igColor.h"
#include "views/graphics/igDashArray.h"
#include "views/graphics/igGradient.h"

#include <array>

struct ALPHASPRITE_;
class IGraphicsBitAccess;
class IGraphicsTextLayout;
class IGraphicsTextStyle;
class IImage;
class NonStandardClipRegion;
// The state of one rendering pass of the view tree; views/core defines it (as
// IViewBackEnd::RenderContext).
struct ViewRenderContext;

// The root of every graphics: the clip entry the state tracker applies to the native context.
class IGraphicsBackend {
public:
  virtual void IntersectClipRect_Raw(const Zenth::CoordRect &rect) = 0;

protected:
  // Graphics are deleted through IGraphics, never through this root.
  ~IGraphicsBackend() = default;
};

class IGraphics : public IGraphicsBackend {
public:
  // The stroke width that asks a back end for lines one device unit wide.
  static const float kForceSingleDeviceUnitLine;

  // A nine-slice image box (drawn by DrawImagedBox).
  struct ImagedBox;

  IGraphics() = default;
  IGraphics(const IGraphics &) = delete;
  IGraphics &operator=(const IGraphics &) = delete;

  // Clipping entry and text.
  // Calls IntersectClipRect; a back end that keeps a clip of its own overrides both, recording in
  // IntersectClipRect and applying to the native context here.
  void IntersectClipRect_Raw(const Zenth::CoordRect &rect) override;
  virtual bool NeedsTextImplementation() const;
  virtual Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const = 0;
  virtual void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordPoint &point, float value);
  virtual void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &rect, float value);
  virtual void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &rect);
  virtual Zenth::CoordPoint XGraphicsLegacy_CharOffsetToScreenPos(const IGraphicsTextLayout &layout,
                                                                  unsigned int offset);
  virtual unsigned int XGraphicsLegacy_ScreenPosToCharOffset(const IGraphicsTextLayout &layout,
                                                             const Zenth::CoordPoint &point);
  virtual float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout);
  virtual float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout, unsigned int value);
  virtual float XGraphicsLegacy_GetAverageGraphemeWidth(const IGraphicsTextStyle &style);
  // The text is `length` UTF-16 code units; `value` is the host's and passes through unchanged.
  virtual void RenderText(const IGraphicsTextStyle &style, const Zenth::CoordPoint &point,
                          const char16_t *text, unsigned int value, unsigned int length);
  virtual void RenderText(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point);
  virtual void RenderText(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point,
                          unsigned int value);
  virtual float GraphemeWidth(const IGraphicsTextStyle &style, const char16_t *text,
                              unsigned long first, unsigned long second) const;
  virtual void GetFontMetrics(const IGraphicsTextStyle &style, float &first, float &second,
                              float &third) const;
  // The graphics whose text metrics stand for this one's.
  virtual IGraphics *GetReferenceContextForText();
  virtual bool SupportsTextRendering() const;
  virtual bool IsPDFGraphics() const;

  // Clip, scaling, lifetime.
  // Clips to the rect's four corners through IntersectClipPolygon.
  virtual void IntersectClipRect(const Zenth::CoordRect &rect);
  // The lengths of the images of the logical unit vectors, x then y.
  virtual Zenth::CoordPoint GetEffectiveScaling() const;
  virtual Zenth::CoordPoint GetEffectiveScalingInPhysicalPixels() const;
  virtual ~IGraphics() = default;
  virtual void SetIntrinsicOrigin(const Zenth::CoordPoint &origin);
  virtual void SetIntrinsicScaling(const Zenth::CoordPoint &scaling);
  virtual Zenth::CoordPoint GetIntrinsicScaling() const;

  // Paint state. For a linear gradient the points are its start and end; for a radial one the
  // first is the centre and the distance to the second the outer radius.
  virtual void SetGradient(igGradientType type, const igGradient &gradient,
                           const Zenth::CoordPoint &start, const Zenth::CoordPoint &end) = 0;
  virtual igColor GetFillColor() = 0;
  virtual void SetFillColor(const igColor &color) = 0;
  virtual igColor GetStrokeColor() = 0;
  virtual void SetStrokeColor(const igColor &color) = 0;
  virtual void SetImageDrawMode(int mode);
  virtual void SetLineDash(igDashArray dashes, float phase) = 0;

  // Primitives and transform; modes are DrawMode bits.
  virtual void DrawRect(int mode, const Zenth::CoordRect &rect) = 0;
  virtual void DrawLinearGradientRect(int mode, const Zenth::CoordRect &rect) = 0;
  virtual void DrawRadialGradientRect(int mode, const Zenth::CoordRect &rect) = 0;
  virtual void DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count) = 0;
  virtual void SetTextColor(const igColor &color) = 0;
  // UTF-8 text with its baseline at the point.
  virtual void DrawUTF8TextAt(const Zenth::CoordPoint &point, const char *text) = 0;
  virtual void GetUTF8TextMetrics(float &first, float &second, float &third, float &fourth,
                                  float &fifth, const char *text) const = 0;
  virtual void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) = 0;
  virtual Zenth::Coord3x3Matrix GetAffineTransform() const = 0;
  // The transform to the device: GetAffineTransform() here; back ends that sit on a further
  // transform (a recording's reference graphics, a device scale) answer the product.
  virtual Zenth::Coord3x3Matrix GetEffectiveTotalAffineTransform() const;
  virtual void SetAffineTransformAsReference(const Zenth::Coord3x3Matrix &matrix);
  virtual void IntersectClipPolygon(const Zenth::CoordPoint *points, unsigned long long count) = 0;

  // Paths.
  virtual void BeginPath() = 0;
  virtual void MoveToPoint(const Zenth::CoordPoint &point) = 0;
  virtual void AddLineToPoint(const Zenth::CoordPoint &point) = 0;
  // A cubic Bezier segment: first control point, second control point, end point.
  virtual void AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                               const Zenth::CoordPoint &end) = 0;
  virtual void AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                             float radius) = 0;
  virtual void AddRect(const Zenth::CoordRect &rect) = 0;
  virtual void AddEllipseInRect(const Zenth::CoordRect &rect) = 0;
  virtual void ClosePath() = 0;
  // Draws the current path with the mode's bits and ends it.
  virtual void DrawPath(int mode) = 0;
  // Intersects the clip with the current path (even-odd when asked, else non-zero) and ends it.
  virtual void IntersectClipWithCurrentPath(bool evenOdd) = 0;

  // State, images, lines. PushState saves at least the transform, the clip, the fill and stroke
  // colours and the stroke width.
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  // A new image owned by the caller, or null; the flag passes to the back end unchanged.
  virtual IImage *CreateImage(const Zenth::CoordSize &size, bool flag) = 0;
  virtual void DrawImage(const Zenth::CoordRect &destination, IImage *image) = 0;
  virtual void DrawImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                                 const Zenth::CoordRect &source) = 0;
  // The tile rect fixes the tiling's origin and tile size.
  virtual void DrawTiledImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                                      const Zenth::CoordRect &source,
                                      const Zenth::CoordRect &tile) = 0;
  virtual void DrawImagedBox(const Zenth::CoordRect &destination, const ImagedBox &box) = 0;
  virtual void Clear() = 0;
  virtual void StrokeLine(const Zenth::CoordPoint &from, const Zenth::CoordPoint &to) = 0;
  virtual float GetStrokeWidth() const = 0;
  virtual void SetStrokeWidth(float width) = 0;
  virtual void SetAntiAlias(bool on) = 0;

  // Device access and special formats.
  virtual Zenth::Coord GetLogicalPixelSize() const;
  virtual IGraphicsBitAccess *BitAccess();
  virtual bool CanDrawPictureFormat(const Zenth::QuadChar &type);
  virtual bool DrawPictureFormat(const Zenth::QuadChar &type, const Zenth::ByteBuffer &data,
                                 const Zenth::CoordRect &destination, unsigned int flags);
  virtual bool CanCreateImageFromPictureFormat(const Zenth::QuadChar &type);
  virtual IImage *CreateImageFromPictureFormat(const Zenth::QuadChar &type,
                                               const Zenth::ByteBuffer &data,
                                               const Zenth::CoordSize &size, unsigned int flags);
  // False with the rect untouched unless the back end tracks its clip.
  virtual bool GetGlobalMinimalClipRect(Zenth::CoordRect &rect) const;
  virtual void CreateClippingSpriteFor(ALPHASPRITE_ *&sprite, long long &x, long long &y,
                                       const NonStandardClipRegion *region);
  virtual void FreePathObject(void *path);

  // Set from outside: the host installs its text engine (which must outlive the graphics; the
  // graphics never deletes it) and a host view sets the logical pixel size, the number of device
  // pixels per logical unit, to its layer's contents scale.
  void SetTextImplementation(IGraphicsTextImplementation *implementation) {
    textImplementation_ = implementation;
  }
  IGraphicsTextImplementation *GetTextImplementation() const { return textImplementation_; }
  void SetLogicalPixelSize(Zenth::Coord size) { logicalPixelSize_ = size; }
  // The rendering pass now drawing into the graphics, which views read when they decide whether
  // to skip drawing; null outside a pass.
  void SetRenderContext(ViewRenderContext *context) { renderContext_ = context; }
  ViewRenderContext *GetRenderContext() const { return renderContext_; }
  // Set while the print view draws pages, on the shadow view's offscreen graphics, and while an
  // image is made from views; read by back ends, never by the base class.
  void SetDrawingPrintedPages(bool on) { drawingPrintedPages_ = on; }
  bool IsDrawingPrintedPages() const { return drawingPrintedPages_; }
  void SetDrawingShadowOffscreen(bool on) { drawingShadowOffscreen_ = on; }
  bool IsDrawingShadowOffscreen() const { return drawingShadowOffscreen_; }
  void SetDrawingImageOfViews(bool on) { drawingImageOfViews_ = on; }
  bool IsDrawingImageOfViews() const { return drawingImageOfViews_; }

  // Geometry under the effective total transform.
  // The images of the vectors (1, 0) and (0, 1), less the image of the origin.
  void GetUnitVectorsInLogicalCoordinateSpace(Zenth::CoordPoint &unitX,
                                              Zenth::CoordPoint &unitY) const;
  // The same, in physical pixels.
  void GetUnitVectorsInPhysicalCoordinateSpace(Zenth::CoordPoint &unitX,
                                               Zenth::CoordPoint &unitY) const;
  void SnapRectToPhysicalPixels_ToEnsureAbuttment(Zenth::CoordRect &rect, bool nudge,
                                                  bool minimumOnePixel) const;
  void SnapRectToPhysicalPixels_Outwards(Zenth::CoordRect &rect, bool widen) const;
  void SnapRectToPhysicalPixels_MaintainSize(Zenth::CoordRect &rect, bool minimumOnePixel) const;
  void SnapPointToPhysicalPixelBoundary_Nearest(Zenth::CoordPoint &point) const;

  void MoveToPoint(const Zenth::Coord &x, const Zenth::Coord &y) { MoveToPoint({x, y}); }
  void AddLineToPoint(const Zenth::Coord &x, const Zenth::Coord &y) { AddLineToPoint({x, y}); }

  // The line box of the text drawn with its baseline at the point, from the back end's metrics.
  void GetUTF8TextBoundingBox(Zenth::CoordRect &box, const Zenth::CoordPoint &at,
                              const char *text) const;

  // Rounded rectangles and arcs, built from the path operations above. Corner sizes run top-left,
  // top-right, bottom-right, bottom-left, each a horizontal and a vertical radius (a size with a
  // component of 0 or less is a square corner); border widths run left, top, right, bottom. The
  // "inside" operations keep the drawing within the rect: the border lies inside it and the fill
  // inside the border.
  //
  // Adds one closed subpath (to a path the caller begins and ends); nothing for an empty rect, the
  // plain rect when the corners do not fit.
  void EmitRoundedRectPath(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                           const Zenth::CoordSize &topRight, const Zenth::CoordSize &bottomRight,
                           const Zenth::CoordSize &bottomLeft);
  // The rounded rect inside the border; nothing when that is empty.
  void EmitRoundedRectPathInsideBorder(const Zenth::CoordRect &rect, float left, float top,
                                       float right, float bottom, const Zenth::CoordSize &topLeft,
                                       const Zenth::CoordSize &topRight,
                                       const Zenth::CoordSize &bottomRight,
                                       const Zenth::CoordSize &bottomLeft);
  // A circular arc from the start angle to the end angle (degrees, y downwards), with angles
  // increasing or decreasing; a wedge runs from the centre to the arc and back. The path is not
  // closed. An arc with a centre, radius or angle that is not finite adds nothing.
  void EmitArcPath(const Zenth::CoordPoint &centre, const Zenth::Coord &radius,
                   const Zenth::Coord &startDegrees, const Zenth::Coord &endDegrees,
                   bool increasing, bool wedge);

  // Fills with the fill colour the rounded rect inside the border (even-odd).
  void FillInsideRoundedRect(const Zenth::CoordRect &rect, float left, float top, float right,
                             float bottom, const Zenth::CoordSize &topLeft,
                             const Zenth::CoordSize &topRight, const Zenth::CoordSize &bottomRight,
                             const Zenth::CoordSize &bottomLeft);
  // Fill the same shape with the current gradient, clipped to it.
  void FillLinearGradientInsideRoundedRect(const Zenth::CoordRect &rect, float left, float top,
                                           float right, float bottom,
                                           const Zenth::CoordSize &topLeft,
                                           const Zenth::CoordSize &topRight,
                                           const Zenth::CoordSize &bottomRight,
                                           const Zenth::CoordSize &bottomLeft);
  void FillRadialGradientInsideRoundedRect(const Zenth::CoordRect &rect, float left, float top,
                                           float right, float bottom,
                                           const Zenth::CoordSize &topLeft,
                                           const Zenth::CoordSize &topRight,
                                           const Zenth::CoordSize &bottomRight,
                                           const Zenth::CoordSize &bottomLeft);
  // Paints the border ring between the outline and the inner rounded rect in the stroke colour.
  void StrokeInsideRoundedRect(const Zenth::CoordRect &rect, float left, float top, float right,
                               float bottom, const Zenth::CoordSize &topLeft,
                               const Zenth::CoordSize &topRight,
                               const Zenth::CoordSize &bottomRight,
                               const Zenth::CoordSize &bottomLeft);

  // Shorthands: no border for the plain fills; a border of the stroke width on every side for
  // the "inside" forms; each also with one corner size for all four corners.
  void FillRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                       const Zenth::CoordSize &topRight, const Zenth::CoordSize &bottomRight,
                       const Zenth::CoordSize &bottomLeft);
  void FillRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &corners);
  void FillLinearGradientRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                                     const Zenth::CoordSize &topRight,
                                     const Zenth::CoordSize &bottomRight,
                                     const Zenth::CoordSize &bottomLeft);
  void FillLinearGradientRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &corners);
  void FillRadialGradientRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                                     const Zenth::CoordSize &topRight,
                                     const Zenth::CoordSize &bottomRight,
                                     const Zenth::CoordSize &bottomLeft);
  void FillRadialGradientRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &corners);
  void FillInsideRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                             const Zenth::CoordSize &topRight, const Zenth::CoordSize &bottomRight,
                             const Zenth::CoordSize &bottomLeft);
  void FillInsideRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &corners);
  void FillLinearGradientInsideRoundedRect(const Zenth::CoordRect &rect,
                                           const Zenth::CoordSize &topLeft,
                                           const Zenth::CoordSize &topRight,
                                           const Zenth::CoordSize &bottomRight,
                                           const Zenth::CoordSize &bottomLeft);
  void FillLinearGradientInsideRoundedRect(const Zenth::CoordRect &rect,
                                           const Zenth::CoordSize &corners);
  void FillRadialGradientInsideRoundedRect(const Zenth::CoordRect &rect,
                                           const Zenth::CoordSize &topLeft,
                                           const Zenth::CoordSize &topRight,
                                           const Zenth::CoordSize &bottomRight,
                                           const Zenth::CoordSize &bottomLeft);
  void FillRadialGradientInsideRoundedRect(const Zenth::CoordRect &rect,
                                           const Zenth::CoordSize &corners);
  void StrokeInsideRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                               const Zenth::CoordSize &topRight,
                               const Zenth::CoordSize &bottomRight,
                               const Zenth::CoordSize &bottomLeft);
  void StrokeInsideRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &corners);
  // The "inside" fill (plain or gradient), then the stroke.
  void FillAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect, const Zenth::CoordSize &topLeft,
                                      const Zenth::CoordSize &topRight,
                                      const Zenth::CoordSize &bottomRight,
                                      const Zenth::CoordSize &bottomLeft);
  void FillAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect,
                                      const Zenth::CoordSize &corners);
  void FillLinearGradientAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect,
                                                    const Zenth::CoordSize &topLeft,
                                                    const Zenth::CoordSize &topRight,
                                                    const Zenth::CoordSize &bottomRight,
                                                    const Zenth::CoordSize &bottomLeft);
  void FillLinearGradientAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect,
                                                    const Zenth::CoordSize &corners);
  void FillRadialGradientAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect,
                                                    const Zenth::CoordSize &topLeft,
                                                    const Zenth::CoordSize &topRight,
                                                    const Zenth::CoordSize &bottomRight,
                                                    const Zenth::CoordSize &bottomLeft);
  void FillRadialGradientAndStrokeInsideRoundedRect(const Zenth::CoordRect &rect,
                                                    const Zenth::CoordSize &corners);

  // Outline lengths, whatever the graphics' state.
  static Zenth::Coord RoundedRectPathLength(const Zenth::CoordRect &rect,
                                            const Zenth::CoordSize &topLeft,
                                            const Zenth::CoordSize &topRight,
                                            const Zenth::CoordSize &bottomRight,
                                            const Zenth::CoordSize &bottomLeft);
  static Zenth::Coord RoundedRectPathInsideBorderLength(const Zenth::CoordRect &rect, float left,
                                                        float top, float right, float bottom,
                                                        const Zenth::CoordSize &topLeft,
                                                        const Zenth::CoordSize &topRight,
                                                        const Zenth::CoordSize &bottomRight,
                                                        const Zenth::CoordSize &bottomLeft);

private:
  // The gradient fills' common work: clip to the inner rounded rect and fill it with the gradient.
  void FillGradientInsideRoundedRect(igGradientType type, const Zenth::CoordRect &rect, float left,
                                     float top, float right, float bottom,
                                     const std::array<Zenth::CoordSize, 4> &corners);

  // The installed text engine; stops the program when there is none (a caller error).
  IGraphicsTextImplementation &TextImplementation(const char *operation) const;

  IGraphicsTextImplementation *textImplementation_ = nullptr;
  bool drawingPrintedPages_ = false;
  bool drawingShadowOffscreen_ = false;
  bool drawingImageOfViews_ = false;
  Zenth::Coord logicalPixelSize_ = 1.0;
  ViewRenderContext *renderContext_ = nullptr;
};
