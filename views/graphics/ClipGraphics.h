// A graphics that draws nothing and keeps only the geometry of what is drawn on it: the areas
// filled, the clip paths, the transforms and the state pushes, as a command buffer. A clip view
// has its shape drawn into one and clips its source to the area that shape fills.
#pragma once

#include "views/graphics/CommandBuffer.h"
#include "views/graphics/IGraphics.h"

#include <vector>

class ClipGraphics : public IGraphics {
public:
  struct GraphicsState {
    igColor fillColor = igColor::kWhite;
    igColor strokeColor = igColor::kBlack;
    float strokeWidth = 1;
    Zenth::Coord3x3Matrix transform;
  };

  // The buffer the calls are written to, owned by the clip graphics.
  CommandBuffer *GetCommandBuffer() { return &commands_; }
  // Sets the colours and the width through the setters.
  void SetState(const GraphicsState &state);

  // It draws no text: the text calls answer zero and leave their arguments as they are.
  // GraphemeWidth and GetFontMetrics stay the text engine's, which a clip graphics has none of.
  Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const override { return {0, 0}; }
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordPoint &, float) override {}
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &, float) override {}
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &) override {}
  Zenth::CoordPoint XGraphicsLegacy_CharOffsetToScreenPos(const IGraphicsTextLayout &,
                                                          unsigned int) override {
    return {0, 0};
  }
  unsigned int XGraphicsLegacy_ScreenPosToCharOffset(const IGraphicsTextLayout &,
                                                     const Zenth::CoordPoint &) override {
    return 0;
  }
  float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &) override { return 0; }
  float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &, unsigned int) override {
    return 0;
  }
  float XGraphicsLegacy_GetAverageGraphemeWidth(const IGraphicsTextStyle &) override { return 0; }
  void RenderText(const IGraphicsTextStyle &, const Zenth::CoordPoint &, const char16_t *,
                  unsigned int, unsigned int) override {}
  void RenderText(const IGraphicsTextLayout &, const Zenth::CoordPoint &) override {}
  void RenderText(const IGraphicsTextLayout &, const Zenth::CoordPoint &, unsigned int) override {}

  void SetGradient(igGradientType, const igGradient &, const Zenth::CoordPoint &,
                   const Zenth::CoordPoint &) override {}
  igColor GetFillColor() override { return state_.fillColor; }
  void SetFillColor(const igColor &color) override { state_.fillColor = color; }
  igColor GetStrokeColor() override { return state_.strokeColor; }
  void SetStrokeColor(const igColor &color) override { state_.strokeColor = color; }
  void SetLineDash(igDashArray, float) override {}

  // A fill (either rule) adds the rect's area; a stroke only ends the path.
  void DrawRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawLinearGradientRect(int mode, const Zenth::CoordRect &rect) override {
    DrawRect(mode, rect);
  }
  void DrawRadialGradientRect(int mode, const Zenth::CoordRect &rect) override {
    DrawRect(mode, rect);
  }
  // Only a non-zero fill adds the polygon's area.
  void DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count) override;
  void SetTextColor(const igColor &) override {}
  void DrawUTF8TextAt(const Zenth::CoordPoint &, const char *) override {}
  void GetUTF8TextMetrics(float &, float &, float &, float &, float &,
                          const char *) const override {}
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) override;
  Zenth::Coord3x3Matrix GetAffineTransform() const override { return state_.transform; }
  void IntersectClipPolygon(const Zenth::CoordPoint *points, unsigned long long count) override;

  using IGraphics::AddLineToPoint;
  using IGraphics::MoveToPoint;
  void BeginPath() override { commands_.AddCommand(CommandBuffer::kBeginPath); }
  void MoveToPoint(const Zenth::CoordPoint &point) override {
    commands_.AddPoint(CommandBuffer::kMoveToPoint, point);
  }
  void AddLineToPoint(const Zenth::CoordPoint &point) override {
    commands_.AddPoint(CommandBuffer::kAddLineToPoint, point);
  }
  void AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                       const Zenth::CoordPoint &end) override {
    commands_.AddCurve(control1, control2, end);
  }
  void AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                     float radius) override {
    commands_.AddArc(point1, point2, radius);
  }
  void AddRect(const Zenth::CoordRect &rect) override {
    commands_.AddRect(CommandBuffer::kAddRect, rect);
  }
  void AddEllipseInRect(const Zenth::CoordRect &rect) override {
    commands_.AddRect(CommandBuffer::kAddEllipseInRect, rect);
  }
  void ClosePath() override { commands_.AddCommand(CommandBuffer::kClosePath); }
  void DrawPath(int mode) override;
  // The even-odd flag is not kept: the command tree clips even-odd throughout.
  void IntersectClipWithCurrentPath(bool) override { commands_.AddCommand(CommandBuffer::kClip); }

  void PushState() override;
  // Stops the program when there is no matching PushState.
  void PopState() override;
  IImage *CreateImage(const Zenth::CoordSize &, bool) override { return nullptr; }
  // An image covers its rect; parts of images, tiles and boxes add nothing.
  void DrawImage(const Zenth::CoordRect &destination, IImage *) override {
    DrawRect(kDrawModeFillNonZero, destination);
  }
  void DrawImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &) override {}
  void DrawTiledImageFromRect(const Zenth::CoordRect &, IImage *, const Zenth::CoordRect &,
                              const Zenth::CoordRect &) override {}
  void DrawImagedBox(const Zenth::CoordRect &, const ImagedBox &) override {}
  void Clear() override { commands_.ClearExceptTransform(); }
  void StrokeLine(const Zenth::CoordPoint &, const Zenth::CoordPoint &) override { BeginPath(); }
  float GetStrokeWidth() const override { return state_.strokeWidth; }
  void SetStrokeWidth(float width) override { state_.strokeWidth = width; }
  void SetAntiAlias(bool) override {}

private:
  CommandBuffer commands_;
  GraphicsState state_;
  std::vector<GraphicsState> savedStates_;
};
