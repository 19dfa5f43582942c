// Inside the ImageIO stand-in: bounds-checked reads of little- and big-endian fields, for the
// formats read field by field (BMP, ICO, Photoshop). A field outside the bytes reads as 0.
#pragma once

#include "compat/ImageIO/ImageHeaders.h"

#include <cstring>

namespace imageio {

class FieldReader {
public:
  explicit FieldReader(ImageBytes bytes) : bytes_(bytes) {}
  bool has(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size && length <= bytes_.size - offset;
  }
  uint32_t little16(std::size_t offset) const {
    return has(offset, 2) ? bytes_.data[offset] | bytes_.data[offset + 1] << 8 : 0;
  }
  uint32_t little32(std::size_t offset) const {
    return has(offset, 4) ? little16(offset) | little16(offset + 2) << 16 : 0;
  }
  uint32_t big16(std::size_t offset) const {
    return has(offset, 2) ? bytes_.data[offset] << 8 | bytes_.data[offset + 1] : 0;
  }
  uint32_t big32(std::size_t offset) const {
    return has(offset, 4) ? big16(offset) << 16 | big16(offset + 2) : 0;
  }
  bool equals(std::size_t offset, const char *text, std::size_t length) const {
    return has(offset, length) && std::memcmp(bytes_.data + offset, text, length) == 0;
  }
  ImageBytes from(std::size_t offset) const {
    return has(offset, 0) ? ImageBytes{bytes_.data + offset, bytes_.size - offset} : ImageBytes{};
  }

private:
  ImageBytes bytes_;
};

} // namespace imageio
