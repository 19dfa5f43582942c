// A colour of the drawing interface: red, green, blue and alpha as floats, nominally 0 to 1, with
// the hue-saturation-value arithmetic that views use for pressed and disabled looks.
#pragma once

struct igColor {
  static const igColor kTransparentWhite;
  static const igColor kWhite;
  // What Dark() makes of white.
  static const igColor kDarkenedWhite;
  static const igColor kBlack;
  static const igColor kGray50;

  // Nothing clamps the components: out-of-range values travel to the back end as given.
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;

  constexpr igColor() = default;
  constexpr igColor(float redValue, float greenValue, float blueValue, float alphaValue)
      : red(redValue), green(greenValue), blue(blueValue), alpha(alphaValue) {}

  // Hue in degrees [0, 360), saturation and value in [0, 1]. Black answers a hue of 300 and a grey
  // a hue that is not a number, as callers of the legacy arithmetic expect.
  void HSVComponents(float &hue, float &saturation, float &value) const;
  // An opaque colour; a hue outside [0, 360) or not a number gives the grey of the value.
  static igColor igColorFromHSVComponents(float hue, float saturation, float value);

  // A darker colour of the same alpha for disabled or pressed looks; white becomes kDarkenedWhite.
  igColor Dark() const;
  // Lowers the value and raises the saturation by the amount (clamped to 0..1); the result is
  // opaque.
  igColor Darken(float amount) const;
  // Raises the value and lowers the saturation by the amount (clamped to 0..1); opaque.
  igColor Lighten(float amount) const;

  friend constexpr bool operator==(const igColor &, const igColor &) = default;
};

// The layout crosses the library's boundary as it is.
static_assert(sizeof(igColor) == 16 && alignof(igColor) == 4);
