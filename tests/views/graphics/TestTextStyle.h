// A host text style of the drawing tests: a point size and nothing else.
#pragma once

#include "views/graphics/IGraphicsTextStyle.h"

// Answers with fixed values apart from the point size: the setters ignore their arguments, so the
// colour stays black and the text horizontal.
class TestTextStyle : public IGraphicsTextStyle {
public:
  explicit TestTextStyle(float size = 12) : size(size) {}
  // The copy carries the size, the one piece of state, and comes from new, so the caller has to
  // delete it.
  IGraphicsTextStyle *Clone() const override { return new TestTextStyle(size); }
  std::int32_t GetFontID() const override { return 0; }
  float GetPointSize() const override { return size; }
  bool IsVertical() const override { return false; }
  void SetIsVertical(bool) override {}
  const igColor &GetColor() const override { return igColor::kBlack; }
  void SetColor(const igColor &) override {}
  std::uint16_t GetSelectedFace() const override { return 0; }
  float GetAverageAccumulatedGraphemeWidth() const override { return 0; }

  float size;
};
