// Clipping of a (position, count) range to a text, as every text entry point reads it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tbx_sdk {

struct TextRange {
  size_t start;
  size_t length;
};

// A start past the end is the end; a count of 0xFFFFFFFF, or one past the end, runs to the end.
inline TextRange clipRange(size_t size, uint32_t position, uint32_t count) {
  size_t start = std::min<size_t>(position, size);
  size_t end = count == 0xFFFFFFFFu ? size : std::min<size_t>(size, start + size_t(count));
  return {start, end - start};
}

} // namespace tbx_sdk
