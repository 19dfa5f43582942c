// Expanding BMP run-length streams: pairs of a count and a value (a run of one index for RLE8, of
// two alternating indices for RLE4), or an escape (count 0) ending a row, ending the bitmap,
// moving ahead by a delta, or starting an absolute run of indices padded to two bytes.
#include "compat/ImageIO/RunLengthBitmap.h"

#include <new>

namespace imageio {
namespace {

constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

class Expansion {
public:
  Expansion(std::size_t width, std::size_t height, std::vector<int16_t> &indices)
      : width_(width), height_(height), indices_(indices) {}

  bool complete() const { return y_ >= height_; }
  // The last row filled to its end, with no end-of-line mark after it.
  bool lastRowFull() const { return y_ + 1 == height_ && x_ >= width_; }
  void put(int index) {
    if (x_ < width_ && y_ < height_)
      indices_[y_ * width_ + x_] = static_cast<int16_t>(index);
    ++x_;
  }
  void nextLine() {
    x_ = 0;
    ++y_;
  }
  void move(std::size_t right, std::size_t up) {
    x_ += right;
    y_ += up;
  }

private:
  std::size_t width_;
  std::size_t height_;
  std::vector<int16_t> &indices_;
  std::size_t x_ = 0;
  std::size_t y_ = 0;
};

// The index of the n-th pixel of a run's value byte: itself for RLE8, the high then the low
// nibble for RLE4.
int indexAt(uint8_t value, std::size_t n, unsigned bits) {
  if (bits == 8)
    return value;
  return n % 2 == 0 ? value >> 4 : value & 0x0F;
}

} // namespace

bool expandRunLengthIndices(ImageBytes stream, std::size_t width, std::size_t height, unsigned bits,
                            std::vector<int16_t> &indices) {
  try {
    indices.assign(width * height, kSkippedPixel);
  } catch (const std::bad_alloc &) {
    return false;
  }
  Expansion pixels(width, height, indices);
  std::size_t at = 0;
  const auto remaining = [&] { return stream.size - at; };
  while (!pixels.complete()) {
    if (remaining() < 2)
      return pixels.lastRowFull();
    const uint8_t count = stream.data[at];
    const uint8_t value = stream.data[at + 1];
    at += 2;
    if (count > 0) {
      for (std::size_t n = 0; n < count; ++n)
        pixels.put(indexAt(value, n, bits));
      continue;
    }
    switch (value) {
    case kEndOfLine:
      pixels.nextLine();
      break;
    case kEndOfBitmap:
      return true;
    case kDelta:
      if (remaining() < 2)
        return false;
      pixels.move(stream.data[at], stream.data[at + 1]);
      at += 2;
      break;
    default: {
      // An absolute run of `value` indices, one or two to a byte, padded to a 16-bit boundary.
      const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      const std::size_t padded = bytes + bytes % 2;
      if (remaining() < padded)
        return false;
      for (std::size_t n = 0; n < value; ++n)
        pixels.put(indexAt(stream.data[at + (bits == 8 ? n : n / 2)], n, bits));
      at += padded;
      break;
    }
    }
  }
  return true;
}

} // namespace imageio
