// Reading the fields of zip records: unsigned little-endian numbers at any alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

// The number stored in the `count` bytes (at most 8) at `bytes`, lowest byte first.
inline uint64_t zipField(const void *bytes, std::size_t count) {
  const auto *at = static_cast<const unsigned char *>(bytes);
  uint64_t value = 0;
  for (std::size_t index = count; index > 0; --index)
    value = value << 8 | at[index - 1];
  return value;
}

} // namespace varnel
