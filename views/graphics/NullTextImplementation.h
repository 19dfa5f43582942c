// The text engine of a graphics that draws no text: every operation answers zero and changes
// nothing, so a caller that wants silent text installs one instead of leaving the engine out.
#pragma once

#include "views/graphics/IGraphicsTextImplementation.h"

// Stands in for a text engine by measuring everything as zero and giving rendering and snapping
// empty bodies. The class adds no state of its own; the graphics pointer only passes through to
// the base class. Its calls may come in any order, since none affects a later one.
class NullTextImplementation : public IGraphicsTextImplementation {
public:
  // Explicit, so a graphics pointer does not silently convert into a text engine.
  explicit NullTextImplementation(IGraphics *graphics) : IGraphicsTextImplementation(graphics) {}

  // The point or rect is passed by reference and keeps the caller's value, so an unsnapped
  // position comes back, not a zero one.
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordPoint &, float) override {}
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordRect &, float) override {}
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(Zenth::CoordRect &) override {}
  Zenth::CoordPoint XGraphicsLegacy_CharOffsetToScreenPos_ig(const IGraphicsTextLayout &,
                                                             unsigned int) override;
  unsigned int XGraphicsLegacy_ScreenPosToCharOffset_ig(const IGraphicsTextLayout &,
                                                        const Zenth::CoordPoint &) override;
  float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &) override;
  float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &, unsigned int) override;
  float XGraphicsLegacy_GetAverageGraphemeWidth_ig(const IGraphicsTextStyle &) override;
  // The text pointer and its range are not looked at.
  void RenderText_ig(const IGraphicsTextStyle &, const Zenth::CoordPoint &, const char16_t *,
                     unsigned int, unsigned int) override {}
  void RenderText_ig(const IGraphicsTextLayout &, const Zenth::CoordPoint &) override {}
  void RenderText_ig(const IGraphicsTextLayout &, const Zenth::CoordPoint &,
                     unsigned int) override {}
  float GraphemeWidth_ig(const IGraphicsTextStyle &, const char16_t *, unsigned long,
                         unsigned long) const override;
  void GetFontMetrics_ig(const IGraphicsTextStyle &, float &first, float &second,
                         float &third) const override;
};
