// Text styles as the drawing interface passes them to the host's text engine: the interface the
// host's own styles implement, and the plain style the library supplies.
#pragma once

#include "views/graphics/igColor.h"

#include <cstdint>

class IGraphicsTextStyle {
public:
  virtual ~IGraphicsTextStyle() = default;
  // A new style owned by the caller.
  virtual IGraphicsTextStyle *Clone() const = 0;
  virtual std::int32_t GetFontID() const = 0;
  virtual float GetPointSize() const = 0;
  virtual bool IsVertical() const = 0;
  virtual void SetIsVertical(bool vertical) = 0;
  virtual const igColor &GetColor() const = 0;
  virtual void SetColor(const igColor &color) = 0;
  virtual std::uint16_t GetSelectedFace() const = 0;
  virtual float GetAverageAccumulatedGraphemeWidth() const = 0;
};

// A style that is only its fields.
class igBasicTextStyle : public IGraphicsTextStyle {
public:
  igBasicTextStyle(const igBasicTextStyle &other) = default;
  // Reads the other style's font, size, direction, colour and face, in that order.
  explicit igBasicTextStyle(const IGraphicsTextStyle &other);

  IGraphicsTextStyle *Clone() const override;
  std::int32_t GetFontID() const override { return fontID_; }
  float GetPointSize() const override { return pointSize_; }
  bool IsVertical() const override { return vertical_; }
  void SetIsVertical(bool vertical) override { vertical_ = vertical; }
  const igColor &GetColor() const override { return color_; }
  void SetColor(const igColor &color) override { color_ = color; }
  std::uint16_t GetSelectedFace() const override { return selectedFace_; }
  float GetAverageAccumulatedGraphemeWidth() const override { return 0; }

private:
  std::int32_t fontID_;
  float pointSize_;
  bool vertical_;
  igColor color_;
  std::uint16_t selectedFace_;
};
