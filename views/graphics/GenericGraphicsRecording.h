// The library's recorder and recording: a graphics that draws nothing and keeps one record per
// drawing call, answering state queries from a small state stack and text, image and device
// questions from the reference graphics it was made for.
#pragma once

#include "views/graphics/GenericGraphicsRecords.h"
#include "views/graphics/IGraphicsRecording.h"

#include <deque>
#include <memory>

namespace GenericGraphicsRecording {

class Recording : public IGraphicsRecording, public IGraphics {
public:
  // The reference graphics is not owned; bounds may be null.
  Recording(IGraphics *reference, const Zenth::CoordRect *bounds);
  ~Recording() override;

  void Playback(IGraphics *target, const Zenth::CoordRect *destination) override;

  // Legacy text goes to the recording's own text engine when one is installed, else to the
  // reference graphics; the text engine calls are recorded.
  Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const override { return {1, 1}; }
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordPoint &point, float value) override;
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &rect, float value) override;
  void XGraphicsLegacy_SnapToPixelSweetSpot(Zenth::CoordRect &rect) override;
  Zenth::CoordPoint XGraphicsLegacy_CharOffsetToScreenPos(const IGraphicsTextLayout &layout,
                                                          unsigned int offset) override;
  unsigned int XGraphicsLegacy_ScreenPosToCharOffset(const IGraphicsTextLayout &layout,
                                                     const Zenth::CoordPoint &point) override;
  float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout) override;
  float XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout, unsigned int value) override;
  float XGraphicsLegacy_GetAverageGraphemeWidth(const IGraphicsTextStyle &style) override;
  void RenderText(const IGraphicsTextStyle &style, const Zenth::CoordPoint &point,
                  const char16_t *text, unsigned int value, unsigned int length) override;
  void RenderText(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point) override;
  void RenderText(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point,
                  unsigned int value) override;
  IGraphics *GetReferenceContextForText() override { return reference_; }

  void SetGradient(igGradientType type, const igGradient &gradient, const Zenth::CoordPoint &start,
                   const Zenth::CoordPoint &end) override;
  igColor GetFillColor() override;
  void SetFillColor(const igColor &color) override;
  igColor GetStrokeColor() override;
  void SetStrokeColor(const igColor &color) override;
  void SetLineDash(igDashArray dashes, float phase) override;

  void DrawRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawLinearGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawRadialGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count) override;
  void SetTextColor(const igColor &color) override;
  // UTF-8 text is not recorded, and its metrics are left as they are.
  void DrawUTF8TextAt(const Zenth::CoordPoint &, const char *) override {}
  void GetUTF8TextMetrics(float &, float &, float &, float &, float &,
                          const char *) const override {}
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) override;
  Zenth::Coord3x3Matrix GetAffineTransform() const override;
  // The state's transform on top of the reference graphics'.
  Zenth::Coord3x3Matrix GetEffectiveTotalAffineTransform() const override;
  void IntersectClipPolygon(const Zenth::CoordPoint *points, unsigned long long count) override;

  using IGraphics::AddLineToPoint;
  using IGraphics::MoveToPoint;
  void BeginPath() override;
  void MoveToPoint(const Zenth::CoordPoint &point) override;
  void AddLineToPoint(const Zenth::CoordPoint &point) override;
  void AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                       const Zenth::CoordPoint &end) override;
  void AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                     float radius) override;
  void AddRect(const Zenth::CoordRect &rect) override;
  void AddEllipseInRect(const Zenth::CoordRect &rect) override;
  void ClosePath() override;
  void DrawPath(int mode) override;
  void IntersectClipWithCurrentPath(bool evenOdd) override;

  void PushState() override;
  // Stops the program when there is no matching PushState.
  void PopState() override;
  // The reference graphics' image; null without one. Nothing is recorded.
  IImage *CreateImage(const Zenth::CoordSize &size, bool flag) override;
  void DrawImage(const Zenth::CoordRect &destination, IImage *image) override;
  void DrawImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                         const Zenth::CoordRect &source) override;
  void DrawTiledImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                              const Zenth::CoordRect &source,
                              const Zenth::CoordRect &tile) override;
  void DrawImagedBox(const Zenth::CoordRect &destination, const ImagedBox &box) override;
  void Clear() override;
  void StrokeLine(const Zenth::CoordPoint &from, const Zenth::CoordPoint &to) override;
  float GetStrokeWidth() const override;
  void SetStrokeWidth(float width) override;
  void SetAntiAlias(bool on) override;

  Zenth::Coord GetLogicalPixelSize() const override;

private:
  // What the getters answer: the last colour and width records made at this level (null for
  // none), which the record queue owns, and the transform.
  struct State {
    const GGRecord_SetColor *fillColor = nullptr;
    const GGRecord_SetColor *strokeColor = nullptr;
    const GGRecord_SetStrokeWidth *strokeWidth = nullptr;
    Zenth::Coord3x3Matrix transform;
  };

  template <typename Record, typename... Arguments> Record *Append(Arguments &&...arguments);
  // The reference graphics, which the delegated queries need.
  IGraphics &Reference(const char *operation) const;

  std::deque<std::unique_ptr<GGRecord>> records_;
  std::deque<State> states_;
  IGraphics *reference_;
  bool hasBounds_;
  Zenth::CoordRect bounds_;
};

class Recorder : public IGraphicsRecorder {
public:
  explicit Recorder(IGraphics *reference) : reference_(reference) {}
  // A recording still in progress is deleted with the recorder.
  ~Recorder() override = default;

  IGraphics *StartRecording(const Zenth::CoordRect *bounds) override;
  IGraphicsRecording *StopRecording() override;
  bool IsCurrentlyRecording() const override { return recording_ != nullptr; }

private:
  std::unique_ptr<Recording> recording_;
  IGraphics *reference_;
};

} // namespace GenericGraphicsRecording
