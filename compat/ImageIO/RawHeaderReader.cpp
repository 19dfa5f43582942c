// Camera raw files: recognised among TIFF structures (Canon CR2, DNG, and files whose first
// directory names a camera that LibRaw opens), their size read by LibRaw without unpacking, and
// their embedded preview decoded as the image.
#include "compat/ImageIO/ImageHeaders.h"

#include <CoreGraphics/CGImage.h>

#include <cstdlib>

#include <cstring>
#include <memory>

#include <libraw/libraw.h>

namespace imageio {
namespace {

constexpr uint16_t kMakeTag = 271;
constexpr uint16_t kDngVersionTag = 50706;

struct FirstDirectory {
  bool hasMake = false;
  bool hasDngVersion = false;
};

// The tags of a classic TIFF structure's first directory, read inside the bytes only.
FirstDirectory scanFirstDirectory(ImageBytes bytes) {
  FirstDirectory found;
  if (bytes.size < 8 || bytes.data[2] == '+' || bytes.data[3] == '+') // BigTIFF: not scanned
    return found;
  const bool little = bytes.data[0] == 'I';
  auto read16 = [&](std::size_t at) -> uint32_t {
    return little ? bytes.data[at] | bytes.data[at + 1] << 8
                  : bytes.data[at] << 8 | bytes.data[at + 1];
  };
  auto read32 = [&](std::size_t at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  const uint32_t directory = read32(4);
  if (directory > bytes.size || bytes.size - directory < 2)
    return found;
  const uint32_t entries = read16(directory);
  for (uint32_t entry = 0; entry < entries; ++entry) {
    const std::size_t at = directory + 2 + static_cast<std::size_t>(entry) * 12;
    if (at + 12 > bytes.size)
      break;
    const uint32_t tag = read16(at);
    found.hasMake |= tag == kMakeTag;
    found.hasDngVersion |= tag == kDngVersionTag;
  }
  return found;
}

std::unique_ptr<LibRaw> quietLibRaw() {
  return std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                  LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
}

bool libRawOpens(ImageBytes bytes, ImageHeader *header) {
  const auto processor = quietLibRaw();
  if (processor->open_buffer(const_cast<uint8_t *>(bytes.data), bytes.size) != LIBRAW_SUCCESS)
    return false;
  if (header != nullptr) {
    header->width = processor->imgdata.sizes.width;
    header->height = processor->imgdata.sizes.height;
    header->colorModel = ColorModel::Rgb;
    header->bitsPerComponent = 16; // what a raw file develops to
  }
  return true;
}

} // namespace

bool isCameraRaw(ImageBytes bytes) {
  if (bytes.size >= 10 && std::memcmp(bytes.data, "II*\0", 4) == 0 &&
      std::memcmp(bytes.data + 8, "CR", 2) == 0)
    return true;
  const FirstDirectory directory = scanFirstDirectory(bytes);
  if (directory.hasDngVersion)
    return true;
  return directory.hasMake && libRawOpens(bytes, nullptr);
}

bool readRawHeader(ImageBytes bytes, ImageHeader &header) {
  return libRawOpens(bytes, &header);
}

CGImageRef decodeRawImage(ImageBytes bytes) {
  const auto processor = quietLibRaw();
  if (processor->open_buffer(const_cast<uint8_t *>(bytes.data), bytes.size) != LIBRAW_SUCCESS ||
      processor->unpack_thumb() != LIBRAW_SUCCESS)
    return nullptr;
  const libraw_thumbnail_t &preview = processor->imgdata.thumbnail;
  if (preview.thumb == nullptr)
    return nullptr;
  if (preview.tformat == LIBRAW_THUMBNAIL_JPEG)
    return decodeJpegImage({reinterpret_cast<const uint8_t *>(preview.thumb), preview.tlength});
  const std::size_t pixels = std::size_t{preview.twidth} * preview.theight;
  if (preview.tformat != LIBRAW_THUMBNAIL_BITMAP || preview.tcolors != 3 || pixels == 0 ||
      preview.tlength < pixels * 3)
    return nullptr;
  auto *samples = static_cast<unsigned char *>(std::malloc(pixels * 3));
  if (samples == nullptr)
    return nullptr;
  std::memcpy(samples, preview.thumb, pixels * 3);
  return imageOfSamples(samples, preview.twidth, preview.theight, 8, 3);
}

} // namespace imageio
