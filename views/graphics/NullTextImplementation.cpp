// The answers of the silent text engine.
#include "views/graphics/NullTextImplementation.h"

// Every measuring query answers zero without reading its layout, style or text, so these answers
// hold for any input, null text included.
Zenth::CoordPoint
NullTextImplementation::XGraphicsLegacy_CharOffsetToScreenPos_ig(const IGraphicsTextLayout &,
                                                                 unsigned int) {
  return Zenth::CoordPoint::kZero;
}

// Offset 0 for any point, so a hit test lands on the first position wherever the click was.
unsigned int
NullTextImplementation::XGraphicsLegacy_ScreenPosToCharOffset_ig(const IGraphicsTextLayout &,
                                                                 const Zenth::CoordPoint &) {
  return 0;
}

float NullTextImplementation::XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &) {
  return 0;
}

float NullTextImplementation::XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &,
                                                             unsigned int) {
  return 0;
}

float NullTextImplementation::XGraphicsLegacy_GetAverageGraphemeWidth_ig(
    const IGraphicsTextStyle &) {
  return 0;
}

float NullTextImplementation::GraphemeWidth_ig(const IGraphicsTextStyle &, const char16_t *,
                                               unsigned long, unsigned long) const {
  return 0;
}

// Writes all three outputs, so a caller may pass uninitialised floats; line heights built from
// them alone come to zero.
void NullTextImplementation::GetFontMetrics_ig(const IGraphicsTextStyle &, float &first,
                                               float &second, float &third) const {
  first = second = third = 0;
}
