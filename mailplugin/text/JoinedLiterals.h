// Joining literal texts at compile time, for constant texts made of shared pieces.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// The literal pieces one after the other, as one NUL-terminated array.
template <size_t... Sizes>
consteval std::array<char, (Sizes + ... + 1) - sizeof...(Sizes)>
joinedLiterals(const char (&...pieces)[Sizes]) {
  std::array<char, (Sizes + ... + 1) - sizeof...(Sizes)> text{};
  auto next = text.begin();
  ((next = std::copy_n(pieces, Sizes - 1, next)), ...);
  return text;
}
