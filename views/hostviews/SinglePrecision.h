// Values that AppKit and Core Animation keep in single precision, rounded as they are kept.
// (g++ would drop pairs of these round trips in its straight-line vectoriser: cmake/Toolchain.cmake
// turns it off.)
#pragma once

inline double singlePrecision(double value) {
  return static_cast<float>(value);
}
