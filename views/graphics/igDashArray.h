// The dash pattern of stroked lines, passed by value: up to eleven dash lengths and the count in
// use; a count of 0 draws solid lines.
#pragma once

#include <cstddef>
#include <cstdint>

struct igDashArray {
  static constexpr int kMaximumDashes = 11;

  float lengths[kMaximumDashes] = {};
  std::int32_t count = 0;
};

// The layout crosses the library's boundary as it is.
static_assert(sizeof(igDashArray) == 48 && offsetof(igDashArray, count) == 44);
