// A graphics for tests that draws nothing and logs every call of a back-end operation, with its
// numbers, so that tests can compare whole call lists. It keeps the state the base class reads
// back (colours, stroke width, transform, saved states) and answers text metrics it is given.
#pragma once

#include "views/graphics/IGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

struct LoggedCall {
  std::string name;
  std::vector<double> numbers;
};

std::ostream &operator<<(std::ostream &stream, const LoggedCall &call);

class LoggingGraphics : public IGraphics {
public:
  std::vector<LoggedCall> calls;
  // What GetUTF8TextMetrics answers.
  std::array<float, 5> textMetrics{};

  Zenth::CoordPoint XGraphicsLegacy_GetEffectiveScaleFactor() const override { return {1, 1}; }

  void SetGradient(igGradientType type, const igGradient &, const Zenth::CoordPoint &start,
                   const Zenth::CoordPoint &end) override;
  igColor GetFillColor() override { return state_.fill; }
  void SetFillColor(const igColor &color) override;
  igColor GetStrokeColor() override { return state_.stroke; }
  void SetStrokeColor(const igColor &color) override;
  void SetLineDash(igDashArray dashes, float phase) override;

  void DrawRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawLinearGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawRadialGradientRect(int mode, const Zenth::CoordRect &rect) override;
  void DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count) override;
  void SetTextColor(const igColor &color) override;
  void DrawUTF8TextAt(const Zenth::CoordPoint &point, const char *text) override;
  void GetUTF8TextMetrics(float &first, float &second, float &third, float &fourth, float &fifth,
                          const char *text) const override;
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) override;
  Zenth::Coord3x3Matrix GetAffineTransform() const override { return state_.transform; }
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
  void PopState() override;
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
  float GetStrokeWidth() const override { return state_.strokeWidth; }
  void SetStrokeWidth(float width) override;
  void SetAntiAlias(bool on) override;

  // The calls logged so far, and a fresh start.
  std::vector<LoggedCall> TakeCalls();

private:
  struct State {
    igColor fill = igColor::kBlack;
    igColor stroke = igColor::kBlack;
    float strokeWidth = 1;
    Zenth::Coord3x3Matrix transform;
  };

  void Log(std::string name, std::vector<double> numbers = {});

  State state_;
  std::vector<State> saved_;
};

// Numbers of a point, a rect or a colour, for building expected calls.
std::vector<double> Numbers(const Zenth::CoordRect &rect);

// Compares names and numbers (within 1e-9 of each other, or both not a number) and prints both
// lists when they differ.
::testing::AssertionResult CallsMatch(const std::vector<LoggedCall> &actual,
                                      const std::vector<LoggedCall> &expected);
