// Rounding, truncation and division of Support framework coordinates.
#include "host/support/Coord.h"

#include <cmath>
#include <limits>

namespace Zenth {

namespace {

// Converts coordinates to integers without undefined casts, by rounding or truncating first and
// then clamping to the integer range, and gives both division operators one rule for a zero
// divisor.
template <typename Integer> Integer Saturate(double value) {
  if (std::isnan(value))
    return 0;
  if (value <= static_cast<double>(std::numeric_limits<Integer>::min()))
    return std::numeric_limits<Integer>::min();
  // The largest long long becomes 2^63 as a double, one too many to cast back, so equality must
  // saturate too.
  if (value >= static_cast<double>(std::numeric_limits<Integer>::max()))
    return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

} // namespace

int Coord::AsInt() const {
  return Saturate<int>(std::trunc(value_));
}

long long Coord::AsLongLong() const {
  return Saturate<long long>(std::trunc(value_));
}

int Coord::RoundToInt() const {
  return Saturate<int>(std::round(value_));
}

// -3.6 rounds to -4 and so gives 0.
int Coord::RoundToNaturalNumber() const {
  int rounded = RoundToInt();
  return rounded < 0 ? 0 : rounded;
}

Coord Coord::Floor() const {
  return std::floor(value_);
}

Coord Coord::Ceil() const {
  return std::ceil(value_);
}

Coord &Coord::operator/=(Coord other) {
  *this = *this / other;
  return *this;
}

Coord operator/(Coord a, Coord b) {
  if (b.value_ == 0)
    return Coord::kZero;
  return a.value_ / b.value_;
}

} // namespace Zenth
