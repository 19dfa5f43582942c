// Decoding the formats read field by field: BMP and the bitmaps of ICO files (palettes of 1, 4
// and 8 bits, run-length encoded or not, 16/24/32-bit pixels with or without channel masks,
// icons' AND masks), PNG icon entries through the PNG decoder, and the merged image of a
// Photoshop document (8 or 16 bits, grey, indexed, RGB, CMYK or Lab, raw or PackBits). Every
// output is 8-bit RGBA. These formats are walked in memory: a file is read whole to be decoded,
// as its pixels are.
#include "compat/ImageIO/FieldReader.h"
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"
#include "compat/ImageIO/RunLengthBitmap.h"

#include <CoreGraphics/CGImage.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace imageio {
namespace {

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kIcoEntry = 16;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRunLength8 = 1;
constexpr uint32_t kCompressionRunLength4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;
constexpr uint32_t kPhotoshopGrey = 1;
constexpr uint32_t kPhotoshopIndexed = 2;
constexpr uint32_t kPhotoshopRgb = 3;
constexpr uint32_t kPhotoshopCmyk = 4;
constexpr uint32_t kPhotoshopLab = 9;
// The most of a file these decoders read: room for the largest image they decode, four bytes a
// pixel, and the headers and palettes before it; a Photoshop document's layers come before its
// merged image and count too.
constexpr uint64_t kLargestContentsDecoded = uint64_t{2} << 30;

struct SamplesDeleter {
  void operator()(unsigned char *samples) const { std::free(samples); }
};
using Samples = std::unique_ptr<unsigned char, SamplesDeleter>;

Samples allocateRgba(std::size_t width, std::size_t height) {
  if (width == 0 || height == 0 || width > kMaximumDecodedPixels / height)
    return nullptr;
  return Samples(static_cast<unsigned char *>(std::calloc(width * height, 4)));
}

// One channel of a pixel value through its mask, scaled to 8 bits; `absent` for no mask.
unsigned char maskedChannel(uint32_t value, uint32_t mask, unsigned char absent) {
  if (mask == 0)
    return absent;
  const int shift = std::countr_zero(mask);
  const uint32_t maximum = mask >> shift;
  return static_cast<unsigned char>(((value & mask) >> shift) * 255u / maximum);
}

struct DeviceIndependentBitmap {
  std::size_t width = 0;
  std::size_t height = 0;
  bool bottomUp = true;
  uint32_t bits = 0;
  uint32_t compression = kCompressionNone;
  std::size_t paletteAt = 0;
  std::size_t paletteEntrySize = 4;
  std::size_t paletteCount = 0;
  uint32_t masks[4] = {}; // red, green, blue, alpha
  std::size_t pixelsAt = 0;
  std::size_t stride = 0;
  std::size_t imageSize = 0; // the stored pixels' byte count, when the header tells it
  bool runLength() const {
    return compression == kCompressionRunLength8 || compression == kCompressionRunLength4;
  }
};

// The bitmap header at `at`; icons store twice their height (picture and AND mask).
bool readBitmapHeader(const FieldReader &fields, std::size_t at, bool icon,
                      DeviceIndependentBitmap &bitmap) {
  const uint32_t headerSize = fields.little32(at);
  int64_t width = 0, height = 0;
  std::size_t masksSize = 0;
  if (headerSize == 12) {
    width = fields.little16(at + 4);
    height = fields.little16(at + 6);
    bitmap.bits = fields.little16(at + 10);
    bitmap.paletteEntrySize = 3;
  } else if (headerSize >= 40 && fields.has(at, headerSize)) {
    width = static_cast<int32_t>(fields.little32(at + 4));
    height = static_cast<int32_t>(fields.little32(at + 8));
    bitmap.bits = fields.little16(at + 14);
    bitmap.compression = fields.little32(at + 16);
    bitmap.imageSize = fields.little32(at + 20);
    const uint32_t colorsUsed = fields.little32(at + 32);
    if (bitmap.bits <= 8 && colorsUsed != 0 && colorsUsed < (1u << bitmap.bits))
      bitmap.paletteCount = colorsUsed;
    if (bitmap.compression == kCompressionBitFields ||
        bitmap.compression == kCompressionAlphaBitFields) {
      const std::size_t maskCount = bitmap.compression == kCompressionAlphaBitFields ? 4 : 3;
      // A 40-byte header is followed by its masks; larger headers hold them.
      if (headerSize == 40)
        masksSize = maskCount * 4;
      for (std::size_t mask = 0; mask < maskCount; ++mask)
        bitmap.masks[mask] = fields.little32(at + 40 + mask * 4);
    }
    if (headerSize >= 56 && bitmap.compression == kCompressionBitFields)
      bitmap.masks[3] = fields.little32(at + 52);
  } else {
    return false;
  }
  if (bitmap.bits <= 8 && bitmap.paletteCount == 0)
    bitmap.paletteCount = std::size_t{1} << bitmap.bits;
  if (width <= 0 || height == 0)
    return false;
  bitmap.bottomUp = height > 0;
  bitmap.width = static_cast<std::size_t>(width);
  bitmap.height = static_cast<std::size_t>(height > 0 ? height : -height);
  if (icon)
    bitmap.height /= 2;
  if (bitmap.height == 0 || bitmap.width > kMaximumDecodedPixels / bitmap.height)
    return false;
  const bool supported =
      (bitmap.compression == kCompressionNone &&
       (bitmap.bits == 1 || bitmap.bits == 4 || bitmap.bits == 8 || bitmap.bits == 16 ||
        bitmap.bits == 24 || bitmap.bits == 32)) ||
      ((bitmap.compression == kCompressionBitFields ||
        bitmap.compression == kCompressionAlphaBitFields) &&
       (bitmap.bits == 16 || bitmap.bits == 32)) ||
      (!icon && bitmap.compression == kCompressionRunLength8 && bitmap.bits == 8) ||
      (!icon && bitmap.compression == kCompressionRunLength4 && bitmap.bits == 4);
  if (!supported)
    return false;
  if (bitmap.compression == kCompressionNone && bitmap.bits == 16) {
    bitmap.masks[0] = 0x7C00;
    bitmap.masks[1] = 0x03E0;
    bitmap.masks[2] = 0x001F;
  }
  if (bitmap.compression == kCompressionNone && bitmap.bits == 32) {
    bitmap.masks[0] = 0x00FF0000;
    bitmap.masks[1] = 0x0000FF00;
    bitmap.masks[2] = 0x000000FF;
    bitmap.masks[3] = icon ? 0xFF000000 : 0; // plain bitmaps leave the fourth byte unused
  }
  bitmap.paletteAt = at + headerSize + masksSize;
  bitmap.pixelsAt =
      bitmap.paletteAt + (bitmap.bits <= 8 ? bitmap.paletteCount : 0) * bitmap.paletteEntrySize;
  bitmap.stride = (bitmap.width * bitmap.bits + 31) / 32 * 4;
  return true;
}

// The palette's colour of an index into an RGBA pixel (black beyond the palette).
void paletteColour(const FieldReader &fields, const DeviceIndependentBitmap &bitmap,
                   std::size_t index, unsigned char *out) {
  if (index < bitmap.paletteCount) {
    const std::size_t entry = bitmap.paletteAt + index * bitmap.paletteEntrySize;
    if (fields.has(entry, 3)) {
      const uint8_t *colour = fields.from(entry).data;
      out[0] = colour[2];
      out[1] = colour[1];
      out[2] = colour[0];
    }
  }
  out[3] = 255;
}

// A run-length bitmap's pixels as RGBA; pixels its stream leaves out stay transparent.
CGImageRef decodeRunLengthBitmap(const FieldReader &fields, const DeviceIndependentBitmap &bitmap) {
  ImageBytes stream = fields.from(bitmap.pixelsAt);
  if (stream.data == nullptr)
    return nullptr;
  if (bitmap.imageSize != 0 && bitmap.imageSize < stream.size)
    stream.size = bitmap.imageSize;
  std::vector<int16_t> indices;
  if (!expandRunLengthIndices(stream, bitmap.width, bitmap.height, bitmap.bits, indices))
    return nullptr;
  Samples samples = allocateRgba(bitmap.width, bitmap.height);
  if (!samples)
    return nullptr;
  for (std::size_t y = 0; y < bitmap.height; ++y) {
    const std::size_t storedRow = bitmap.bottomUp ? bitmap.height - 1 - y : y;
    const int16_t *row = indices.data() + storedRow * bitmap.width;
    unsigned char *out = samples.get() + y * bitmap.width * 4;
    for (std::size_t x = 0; x < bitmap.width; ++x, out += 4)
      if (row[x] != kSkippedPixel)
        paletteColour(fields, bitmap, static_cast<std::size_t>(row[x]), out);
  }
  return imageOfSamples(samples.release(), bitmap.width, bitmap.height, 8, 4);
}

// The bitmap's pixels as RGBA; icons without alpha in their pixels take it from the AND mask.
CGImageRef decodeBitmap(const FieldReader &fields, const DeviceIndependentBitmap &bitmap,
                        bool icon) {
  if (bitmap.runLength())
    return decodeRunLengthBitmap(fields, bitmap);
  if (!fields.has(bitmap.pixelsAt, bitmap.stride * bitmap.height))
    return nullptr;
  Samples samples = allocateRgba(bitmap.width, bitmap.height);
  if (!samples)
    return nullptr;
  const ImageBytes data = fields.from(bitmap.pixelsAt);
  bool anyAlpha = false;
  for (std::size_t y = 0; y < bitmap.height; ++y) {
    const std::size_t storedRow = bitmap.bottomUp ? bitmap.height - 1 - y : y;
    const uint8_t *row = data.data + storedRow * bitmap.stride;
    unsigned char *out = samples.get() + y * bitmap.width * 4;
    for (std::size_t x = 0; x < bitmap.width; ++x, out += 4) {
      if (bitmap.bits <= 8) {
        const std::size_t bitOffset = x * bitmap.bits;
        const unsigned shift = 8 - bitmap.bits - bitOffset % 8;
        const std::size_t index = (row[bitOffset / 8] >> shift) & ((1u << bitmap.bits) - 1);
        paletteColour(fields, bitmap, index, out);
      } else if (bitmap.bits == 24) {
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
        out[3] = 255;
      } else {
        const std::size_t size = bitmap.bits / 8;
        uint32_t value = 0;
        for (std::size_t byte = 0; byte < size; ++byte)
          value |= static_cast<uint32_t>(row[x * size + byte]) << (8 * byte);
        out[0] = maskedChannel(value, bitmap.masks[0], 0);
        out[1] = maskedChannel(value, bitmap.masks[1], 0);
        out[2] = maskedChannel(value, bitmap.masks[2], 0);
        out[3] = maskedChannel(value, bitmap.masks[3], 255);
        anyAlpha |= bitmap.masks[3] != 0 && out[3] != 0;
      }
    }
  }
  if (icon && !anyAlpha) {
    const std::size_t maskStride = (bitmap.width + 31) / 32 * 4;
    const std::size_t maskAt = bitmap.pixelsAt + bitmap.stride * bitmap.height;
    const bool hasMask = fields.has(maskAt, maskStride * bitmap.height);
    for (std::size_t y = 0; y < bitmap.height; ++y) {
      const std::size_t storedRow = bitmap.bottomUp ? bitmap.height - 1 - y : y;
      for (std::size_t x = 0; x < bitmap.width; ++x) {
        const bool transparent =
            hasMask &&
            (fields.from(maskAt + storedRow * maskStride + x / 8).data[0] >> (7 - x % 8) & 1);
        samples.get()[(y * bitmap.width + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return imageOfSamples(samples.release(), bitmap.width, bitmap.height, 8, 4);
}

// PackBits runs into `target`; false when the data ends first or a run overflows the row.
bool unpackBits(const uint8_t *data, std::size_t length, std::vector<uint8_t> &target) {
  std::size_t in = 0, out = 0;
  while (in < length && out < target.size()) {
    const int header = static_cast<int8_t>(data[in++]);
    if (header >= 0) {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (count > length - in || count > target.size() - out)
        return false;
      std::copy(data + in, data + in + count, target.begin() + static_cast<std::ptrdiff_t>(out));
      in += count;
      out += count;
    } else if (header != -128) {
      const std::size_t count = static_cast<std::size_t>(1 - header);
      if (in >= length || count > target.size() - out)
        return false;
      std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(out), count, data[in++]);
      out += count;
    }
  }
  return out == target.size();
}

} // namespace

CGImageRef decodeBmpImage(const ImageReader &content) {
  const ContentsInMemory contents(content, kLargestContentsDecoded);
  const FieldReader fields(contents.bytes());
  DeviceIndependentBitmap bitmap;
  if (!fields.equals(0, "BM", 2) || !readBitmapHeader(fields, kBmpFileHeader, false, bitmap))
    return nullptr;
  // The file header says where the pixels begin.
  bitmap.pixelsAt = fields.little32(10);
  return decodeBitmap(fields, bitmap, false);
}

CGImageRef decodeIcoImage(const ImageReader &content, std::size_t index) {
  const ContentsInMemory contents(content, kLargestContentsDecoded);
  const ImageBytes bytes = contents.bytes();
  if (bytes.data == nullptr || index >= countIcoImages(MemoryImageReader(bytes)))
    return nullptr;
  const FieldReader fields(bytes);
  const std::size_t entry = 6 + index * kIcoEntry;
  const uint32_t size = fields.little32(entry + 8);
  const uint32_t offset = fields.little32(entry + 12);
  if (!fields.has(offset, size))
    return nullptr;
  const ImageBytes image{bytes.data + offset, size};
  if (fields.equals(offset, "\x89PNG\r\n\x1A\n", 8))
    return decodePngImage(MemoryImageReader(image));
  const FieldReader imageFields(image);
  DeviceIndependentBitmap bitmap;
  if (!readBitmapHeader(imageFields, 0, true, bitmap))
    return nullptr;
  // The directory entry tells the icon's size (0 for 256); a bitmap of another size is refused.
  const std::size_t entryWidth = bytes.data[entry] == 0 ? 256u : bytes.data[entry];
  const std::size_t entryHeight = bytes.data[entry + 1] == 0 ? 256u : bytes.data[entry + 1];
  if (bitmap.width != entryWidth || bitmap.height != entryHeight)
    return nullptr;
  return decodeBitmap(imageFields, bitmap, true);
}

namespace {

// sRGB's transfer of a linear value, to 8 bits.
unsigned char encodedSrgb(double linear) {
  const double clamped = std::clamp(linear, 0.0, 1.0);
  const double encoded =
      clamped <= 0.0031308 ? 12.92 * clamped : 1.055 * std::pow(clamped, 1 / 2.4) - 0.055;
  return static_cast<unsigned char>(std::lround(encoded * 255));
}

// A Photoshop Lab pixel (L over 0..255, a and b offset by 128) in sRGB, D65 white.
void labToRgb(unsigned char *pixel) {
  const double lightness = pixel[0] * 100.0 / 255.0;
  const double a = pixel[1] - 128.0, b = pixel[2] - 128.0;
  const auto inverse = [](double t) {
    return t > 6.0 / 29.0 ? t * t * t : 3 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
  };
  const double fy = (lightness + 16) / 116;
  const double x = 0.95047 * inverse(fy + a / 500);
  const double y = inverse(fy);
  const double z = 1.08883 * inverse(fy - b / 200);
  pixel[0] = encodedSrgb(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
  pixel[1] = encodedSrgb(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z);
  pixel[2] = encodedSrgb(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
}

} // namespace

CGImageRef decodePhotoshopImage(const ImageReader &content) {
  const ContentsInMemory contents(content, kLargestContentsDecoded);
  const FieldReader fields(contents.bytes());
  if (!fields.equals(0, "8BPS", 4) || fields.big16(4) != 1 || !fields.has(0, 26))
    return nullptr;
  const std::size_t channels = fields.big16(12);
  const std::size_t height = fields.big32(14);
  const std::size_t width = fields.big32(18);
  const std::size_t depth = fields.big16(22);
  const uint32_t mode = fields.big16(24);
  const bool indexed = mode == kPhotoshopIndexed;
  const std::size_t colorChannels = mode == kPhotoshopCmyk                             ? 4
                                    : (mode == kPhotoshopRgb || mode == kPhotoshopLab) ? 3
                                    : (mode == kPhotoshopGrey || indexed)              ? 1
                                                                                       : 0;
  if (colorChannels == 0 || channels < colorChannels || (depth != 8 && depth != 16) ||
      (indexed && depth != 8))
    return nullptr;
  const std::size_t usedChannels = colorChannels + (channels > colorChannels ? 1 : 0);
  // An indexed document's colour mode data is its table: 256 reds, 256 greens, 256 blues.
  const std::size_t paletteAt = 30;
  if (indexed && (fields.big32(26) < 768 || !fields.has(paletteAt, 768)))
    return nullptr;
  // Colour mode data, image resources, layer and mask information, each behind its length.
  std::size_t position = 26;
  for (int section = 0; section < 3; ++section) {
    if (!fields.has(position, 4))
      return nullptr;
    const std::size_t length = fields.big32(position);
    if (!fields.has(position + 4, length))
      return nullptr;
    position += 4 + length;
  }
  const uint32_t compression = fields.big16(position);
  position += 2;
  Samples samples = allocateRgba(width, height);
  if (!samples || (compression != 0 && compression != 1))
    return nullptr;
  const std::size_t bytesPerSample = depth / 8;
  const std::size_t rowBytes = width * bytesPerSample;
  std::size_t rowData = position;
  if (compression == 1) {
    if (!fields.has(position, channels * height * 2))
      return nullptr;
    rowData = position + channels * height * 2;
  }
  std::vector<uint8_t> row(rowBytes);
  for (std::size_t channel = 0; channel < usedChannels; ++channel) {
    for (std::size_t y = 0; y < height; ++y) {
      if (compression == 0) {
        const std::size_t at = position + (channel * height + y) * rowBytes;
        if (!fields.has(at, rowBytes))
          return nullptr;
        std::copy_n(fields.from(at).data, rowBytes, row.begin());
      } else {
        const std::size_t length = fields.big16(position + (channel * height + y) * 2);
        if (!fields.has(rowData, length) || !unpackBits(fields.from(rowData).data, length, row))
          return nullptr;
        rowData += length;
      }
      unsigned char *out = samples.get() + y * width * 4;
      for (std::size_t x = 0; x < width; ++x) {
        const uint8_t value = row[x * bytesPerSample]; // the high byte of a 16-bit sample
        if (channel == colorChannels) {
          out[x * 4 + 3] = value;
        } else if (indexed) {
          const uint8_t *palette = fields.from(paletteAt).data;
          out[x * 4] = palette[value];
          out[x * 4 + 1] = palette[256 + value];
          out[x * 4 + 2] = palette[512 + value];
          out[x * 4 + 3] = 255;
        } else if (colorChannels == 1) {
          out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = value;
          out[x * 4 + 3] = 255;
        } else if (mode == kPhotoshopCmyk && channel == 3) {
          // Photoshop stores inks inverted (255 is no ink): the black scales the other three.
          for (int c = 0; c < 3; ++c)
            out[x * 4 + c] = static_cast<unsigned char>(out[x * 4 + c] * value / 255);
        } else {
          out[x * 4 + channel] = value;
          if (channel == 0)
            out[x * 4 + 3] = 255;
          if (mode == kPhotoshopLab && channel == 2)
            labToRgb(out + x * 4);
        }
      }
    }
  }
  return imageOfSamples(samples.release(), width, height, 8, 4);
}

} // namespace imageio
