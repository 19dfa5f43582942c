// A coordinate of the Support framework: a double with the framework's rounding and division rules.
#pragma once

#include <compare>

namespace Zenth {

class Coord {
public:
  static const Coord kZero;
  static const Coord kOne;
  static const Coord kTwo;
  static const Coord kOneHalf;
  static const Coord kPi;
  static const Coord kTwoPi;
  static const Coord kHalfPi;

  constexpr Coord() = default;
  constexpr Coord(double value) : value_(value) {}

  constexpr double Value() const { return value_; }
  explicit constexpr operator double() const { return value_; }

  // Truncates towards zero; values beyond the integer range saturate and NaN gives 0.
  int AsInt() const;
  long long AsLongLong() const;
  // Rounds to the nearest integer, halves away from zero; saturates like AsInt.
  int RoundToInt() const;
  // The nearest integer that is not negative.
  int RoundToNaturalNumber() const;
  Coord Floor() const;
  Coord Ceil() const;
  Coord Abs() const { return value_ < 0 ? -value_ : value_; }

  constexpr Coord operator-() const { return -value_; }
  Coord &operator+=(Coord other) {
    value_ += other.value_;
    return *this;
  }
  Coord &operator-=(Coord other) {
    value_ -= other.value_;
    return *this;
  }
  Coord &operator*=(Coord other) {
    value_ *= other.value_;
    return *this;
  }
  Coord &operator/=(Coord other);

  friend constexpr Coord operator+(Coord a, Coord b) { return a.value_ + b.value_; }
  friend constexpr Coord operator-(Coord a, Coord b) { return a.value_ - b.value_; }
  friend constexpr Coord operator*(Coord a, Coord b) { return a.value_ * b.value_; }
  // Division by zero gives zero, so that a degenerate scale collapses geometry instead of
  // spreading infinities and NaNs through it.
  friend Coord operator/(Coord a, Coord b);
  friend constexpr bool operator==(Coord a, Coord b) { return a.value_ == b.value_; }
  friend constexpr auto operator<=>(Coord a, Coord b) { return a.value_ <=> b.value_; }

private:
  double value_ = 0;
};

inline constexpr Coord Coord::kZero{0.0};
inline constexpr Coord Coord::kOne{1.0};
inline constexpr Coord Coord::kTwo{2.0};
inline constexpr Coord Coord::kOneHalf{0.5};
inline constexpr Coord Coord::kPi{3.14159265358979323846};
inline constexpr Coord Coord::kTwoPi{6.28318530717958647692};
inline constexpr Coord Coord::kHalfPi{1.57079632679489661923};

inline Coord Min(Coord a, Coord b) {
  return b < a ? b : a;
}
inline Coord Max(Coord a, Coord b) {
  return a < b ? b : a;
}

} // namespace Zenth
