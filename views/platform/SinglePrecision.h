// Values that AppKit and Core Animation keep in single precision, rounded as they are kept.
#pragma once

// The value is stored where the optimiser must keep it: g++ 12 drops a pair of
// double-to-float-to-double round trips that it vectorises.
inline double singlePrecision(double value) {
  volatile float stored = static_cast<float>(value);
  return stored;
}
