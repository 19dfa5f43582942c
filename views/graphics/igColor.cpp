// Hue-saturation-value arithmetic of igColor.
#include "views/graphics/igColor.h"

#include <algorithm>
#include <cmath>

// Converts colours between RGB and hue-saturation-value form and derives darker and lighter
// variants. Darken() and Lighten() share one helper, which splits the colour, shifts and clamps
// value and saturation, and rebuilds it, so the original alpha is lost on the way. Dark() scales
// the RGB channels directly and keeps alpha. The named colours are constant-initialised, so static
// initialisers elsewhere can read them.
const igColor igColor::kTransparentWhite(1, 1, 1, 0);
const igColor igColor::kWhite(1, 1, 1, 1);
const igColor igColor::kDarkenedWhite(0.671f, 0.671f, 0.671f, 1);
const igColor igColor::kBlack(0, 0, 0, 1);
const igColor igColor::kGray50(0.5f, 0.5f, 0.5f, 1);

namespace {

// Moves the colour's value towards the target (1 lightens, 0 darkens) by the amount and its
// saturation the other way.
igColor ColorWithBlendedValue(const igColor &color, float target, float amount) {
  float hue, saturation, value;
  color.HSVComponents(hue, saturation, value);
  // The target is compared exactly, so it has to be 1 or 0, the two values the callers below pass.
  value = target == 1.0f ? value + amount : value - amount;
  saturation = target == 0.0f ? saturation + amount : saturation - amount;
  value = std::max(std::min(value, 1.0f), 0.0f);
  saturation = std::max(std::min(saturation, 1.0f), 0.0f);
  // A grey has no usable hue, so darkening grey 0.5 by 0.2 raises its saturation to 0.2 yet still
  // gives the plain grey 0.3.
  return igColor::igColorFromHSVComponents(hue, saturation, value);
}

} // namespace

void igColor::HSVComponents(float &hue, float &saturation, float &value) const {
  float maximum = std::max({red, green, blue});
  float minimum = std::min({red, green, blue});
  float delta = maximum - minimum;
  value = maximum;
  saturation = maximum == 0.0f ? 0.0f : delta / maximum;
  // Black would divide by zero, so it takes -1, which the steps below turn into -60 and then 300.
  // A grey divides 0 by 0, and its hue stays not a number because the comparison with 0 fails.
  if (maximum == 0.0f)
    hue = -1.0f;
  else if (red == maximum)
    hue = (green - blue) / delta;
  else if (green == maximum)
    hue = (blue - red) / delta + 2.0f;
  else
    hue = (red - green) / delta + 4.0f;
  hue *= 60.0f;
  // Reds leaning to blue come out negative: (1, 0, 0.5) gives -30, hence 330.
  if (hue < 0.0f)
    hue += 360.0f;
}

igColor igColor::igColorFromHSVComponents(float hue, float saturation, float value) {
  if (saturation == 0.0f)
    return {value, value, value, 1};
  hue /= 60.0f;
  float sector = std::trunc(hue);
  // Tested as a float first: a hue that is not a number has no integer sector.
  if (!(sector >= 0.0f && sector <= 5.0f))
    return {value, value, value, 1};
  // Within a sector p is the lowest channel, q the falling one and t the rising one. Hue 90 at
  // full saturation and value gives sector 1, fraction 0.5, p 0 and q 0.5, hence (0.5, 1, 0).
  float fraction = hue - sector;
  float p = value * (1.0f - saturation);
  float q = value * (1.0f - saturation * fraction);
  float t = value * (1.0f - saturation * (1.0f - fraction));
  switch (static_cast<int>(sector)) {
  case 0:
    return {value, t, p, 1};
  case 1:
    return {q, value, p, 1};
  case 2:
    return {p, value, t, 1};
  case 3:
    return {p, q, value, 1};
  case 4:
    return {t, p, value, 1};
  default:
    return {value, p, q, 1};
  }
}

igColor igColor::Dark() const {
  // Alpha takes part in the comparison, so a translucent white is scaled like other colours.
  if (*this == kWhite)
    return kDarkenedWhite;
  float maximum = std::max({red, green, blue});
  // The largest channel drops by 0.33 and the others keep their ratio to it: (0.66, 0.33, 0) is
  // halved to (0.33, 0.165, 0).
  float factor = (maximum - 0.33f) / maximum;
  // Channels all below 0.33 end as black. The negated test also catches a factor that is not a
  // number.
  if (!(factor >= 0.0f))
    factor = 0.0f;
  return {red * factor, green * factor, blue * factor, alpha};
}

igColor igColor::Darken(float amount) const {
  return ColorWithBlendedValue(*this, 0.0f, amount);
}

igColor igColor::Lighten(float amount) const {
  return ColorWithBlendedValue(*this, 1.0f, amount);
}
