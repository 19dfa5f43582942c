// The host's text engine behind an IGraphics: every text operation of the graphics is forwarded
// to the operation of the same name with the suffix _ig, with the same arguments and answer.
#pragma once

#include "host/support/CoordRect.h"

class IGraphics;
class IGraphicsTextLayout;
class IGraphicsTextStyle;

class IGraphicsTextImplementation {
public:
  explicit IGraphicsTextImplementation(IGraphics *graphics = nullptr) : graphics_(graphics) {}
  virtual ~IGraphicsTextImplementation() = default;

  // The graphics this engine serves.
  virtual void SetIGraphics(IGraphics *graphics) { graphics_ = graphics; }
  IGraphics *GetIGraphics() const { return graphics_; }

  virtual void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordPoint &point, float value) = 0;
  virtual void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordRect &rect, float value) = 0;
  virtual void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordRect &rect) = 0;
  virtual Zenth::CoordPoint
  XGraphicsLegacy_CharOffsetToScreenPos_ig(const IGraphicsTextLayout &layout,
                                           unsigned int offset) = 0;
  virtual unsigned int XGraphicsLegacy_ScreenPosToCharOffset_ig(const IGraphicsTextLayout &layout,
                                                                const Zenth::CoordPoint &point) = 0;
  virtual float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &layout) = 0;
  virtual float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &layout,
                                               unsigned int value) = 0;
  virtual float XGraphicsLegacy_GetAverageGraphemeWidth_ig(const IGraphicsTextStyle &style) = 0;
  // The text is `length` UTF-16 code units; `value` is the host's and passes through unchanged.
  virtual void RenderText_ig(const IGraphicsTextStyle &style, const Zenth::CoordPoint &point,
                             const char16_t *text, unsigned int value, unsigned int length) = 0;
  virtual void RenderText_ig(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point) = 0;
  virtual void RenderText_ig(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point,
                             unsigned int value) = 0;
  virtual float GraphemeWidth_ig(const IGraphicsTextStyle &style, const char16_t *text,
                                 unsigned long first, unsigned long second) const = 0;
  virtual void GetFontMetrics_ig(const IGraphicsTextStyle &style, float &first, float &second,
                                 float &third) const = 0;

private:
  IGraphics *graphics_;
};
