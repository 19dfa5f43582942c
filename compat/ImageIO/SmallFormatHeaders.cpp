// Headers of the formats simple enough to read field by field: BMP, ICO and Photoshop documents.
// Every field is read through a bounds-checked reader.
#include "compat/ImageIO/FieldReader.h"
#include "compat/ImageIO/ImageHeaders.h"

#include <cmath>
#include <cstring>

namespace imageio {
namespace {

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kIcoEntry = 16;

} // namespace

bool readBmpHeader(ImageBytes bytes, ImageHeader &header) {
  const FieldReader fields(bytes);
  const uint32_t headerSize = fields.little32(kBmpFileHeader);
  header.colorModel = ColorModel::Rgb;
  header.bitsPerComponent = 8;
  if (headerSize == 12) { // the OS/2 core header
    if (!fields.has(kBmpFileHeader, 12))
      return false;
    header.width = fields.little16(18);
    header.height = fields.little16(20);
    return true;
  }
  if (!fields.has(kBmpFileHeader, 40))
    return false;
  const int32_t width = static_cast<int32_t>(fields.little32(18));
  const int32_t height = static_cast<int32_t>(fields.little32(22)); // negative: rows top-down
  header.width = width < 0 ? 0u : static_cast<uint32_t>(width);
  header.height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
  const uint32_t bitCount = fields.little16(28);
  // The alpha mask follows the colour masks in the version 3 header and later ones.
  header.hasAlpha = bitCount == 32 && headerSize >= 56 && fields.little32(kBmpFileHeader + 52) != 0;
  const int32_t xPerMetre = static_cast<int32_t>(fields.little32(38));
  const int32_t yPerMetre = static_cast<int32_t>(fields.little32(42));
  // Pixels per metre to whole dots per inch, as for PNG files: 3779 per metre is 96 dpi.
  if (xPerMetre > 0 && yPerMetre > 0) {
    header.dpiWidth = std::round(xPerMetre * 0.0254);
    header.dpiHeight = std::round(yPerMetre * 0.0254);
  }
  return true;
}

std::size_t countIcoImages(ImageBytes bytes) {
  const FieldReader fields(bytes);
  const std::size_t declared = fields.little16(4);
  // Only the directory entries the data holds count.
  const std::size_t room = bytes.size < 6 ? 0 : (bytes.size - 6) / kIcoEntry;
  return declared < room ? declared : room;
}

bool readIcoHeader(ImageBytes bytes, std::size_t index, ImageHeader &header) {
  if (index >= countIcoImages(bytes))
    return false;
  const FieldReader fields(bytes);
  const std::size_t entry = 6 + index * kIcoEntry;
  const uint32_t offset = fields.little32(entry + 12);
  // An entry stored as PNG data is told by its own header.
  if (fields.equals(offset, "\x89PNG\r\n\x1A\n", 8) && readPngHeader(fields.from(offset), header))
    return true;
  header = ImageHeader{};
  header.width = bytes.data[entry] == 0 ? 256u : bytes.data[entry];
  header.height = bytes.data[entry + 1] == 0 ? 256u : bytes.data[entry + 1];
  header.colorModel = ColorModel::Rgb;
  header.bitsPerComponent = 8;
  header.hasAlpha = true; // icon entries carry a transparency mask
  return true;
}

bool readPhotoshopHeader(ImageBytes bytes, ImageHeader &header) {
  const FieldReader fields(bytes);
  if (!fields.has(0, 26))
    return false;
  const uint32_t channels = fields.big16(12);
  header.height = fields.big32(14);
  header.width = fields.big32(18);
  header.bitsPerComponent = fields.big16(22);
  uint32_t colorChannels = 0;
  switch (fields.big16(24)) {
  case 0: // bitmap
  case 1: // grayscale
  case 8: // duotone
    header.colorModel = ColorModel::Gray;
    colorChannels = 1;
    break;
  case 2: // indexed: told as the RGB samples of its table
    header.colorModel = ColorModel::Rgb;
    header.bitsPerComponent = 8;
    colorChannels = 1;
    break;
  case 3:
    header.colorModel = ColorModel::Rgb;
    colorChannels = 3;
    break;
  case 4:
    header.colorModel = ColorModel::Cmyk;
    colorChannels = 4;
    break;
  case 9:
    header.colorModel = ColorModel::Lab;
    colorChannels = 3;
    break;
  default:
    break;
  }
  header.hasAlpha = colorChannels > 0 && channels > colorChannels;
  // The resolution resource (1005) among the image resources behind the colour mode data:
  // horizontal and vertical resolution as 16.16 pixels per inch.
  const std::size_t modeDataLength = fields.big32(26);
  if (!fields.has(30, modeDataLength))
    return true;
  const std::size_t resourcesStart = 30 + modeDataLength + 4;
  if (!fields.has(resourcesStart - 4, 4))
    return true;
  const std::size_t resourcesLength = fields.big32(resourcesStart - 4);
  const std::size_t resourcesEnd =
      fields.has(resourcesStart, resourcesLength) ? resourcesStart + resourcesLength : bytes.size;
  std::size_t position = resourcesStart;
  while (position + 12 <= resourcesEnd && fields.equals(position, "8BIM", 4)) {
    const uint32_t identifier = fields.big16(position + 4);
    if (!fields.has(position + 6, 1))
      break;
    const std::size_t nameLength = (bytes.data[position + 6] + 2u) & ~1u; // padded to even
    const std::size_t sizeAt = position + 6 + nameLength;
    if (sizeAt + 4 > resourcesEnd)
      break;
    const std::size_t dataLength = fields.big32(sizeAt);
    const std::size_t dataAt = sizeAt + 4;
    if (dataLength > resourcesEnd - dataAt)
      break;
    if (identifier == 1005 && dataLength >= 16) {
      const uint32_t horizontal = fields.big32(dataAt);
      const uint32_t vertical = fields.big32(dataAt + 8);
      if (horizontal > 0 && vertical > 0) {
        header.dpiWidth = horizontal / 65536.0;
        header.dpiHeight = vertical / 65536.0;
      }
      break;
    }
    position = dataAt + ((dataLength + 1) & ~static_cast<std::size_t>(1));
  }
  return true;
}

} // namespace imageio
