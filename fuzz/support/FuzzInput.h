// Splits one fuzz input into the choices and pieces a target needs, deterministically, so that
// a stored input always replays the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tbx_fuzz {

class FuzzInput {
public:
  FuzzInput(const uint8_t *data, size_t size)
      : bytes_(reinterpret_cast<const char *>(data), size) {}

  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }

  // The next byte, 0 once the input is used up.
  uint8_t takeByte() {
    if (bytes_.empty())
      return 0;
    const uint8_t byte = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }

  // The next count bytes as a little-endian number (count at most 8).
  uint64_t takeNumber(size_t count) {
    uint64_t value = 0;
    for (size_t index = 0; index < count; ++index)
      value |= static_cast<uint64_t>(takeByte()) << (8 * index);
    return value;
  }

  bool takeBool() { return (takeByte() & 1) != 0; }

  // A value from 0 to count - 1 taken from one byte (count at most 256).
  size_t takeChoice(size_t count) { return count == 0 ? 0 : takeByte() % count; }

  // The bytes up to the next separator (which is dropped), or all that is left.
  std::string_view takeUntil(char separator) {
    const size_t end = bytes_.find(separator);
    const std::string_view piece = bytes_.substr(0, end);
    bytes_.remove_prefix(end == std::string_view::npos ? bytes_.size() : end + 1);
    return piece;
  }

  // A piece whose length is given by the next two bytes (cut to what is left).
  std::string_view takeCounted() {
    const size_t count = static_cast<size_t>(takeNumber(2));
    const std::string_view piece = bytes_.substr(0, count);
    bytes_.remove_prefix(piece.size());
    return piece;
  }

  std::string_view rest() {
    const std::string_view piece = bytes_;
    bytes_ = {};
    return piece;
  }

private:
  std::string_view bytes_;
};

} // namespace tbx_fuzz
