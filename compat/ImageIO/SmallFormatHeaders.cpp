// Headers of the formats simple enough to read field by field: BMP, ICO and Photoshop documents.
// Only the parts that hold the header are read, and every field through a bounds-checked reader.
#include "compat/ImageIO/FieldReader.h"
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <cmath>
#include <cstring>

namespace imageio {
namespace {

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::size_t kLargestBitmapHeader = 124;
constexpr std::size_t kIcoEntry = 16;
constexpr std::size_t kPhotoshopHeader = 30;
// A resource's signature, identifier and name's length; its name (at most 255 bytes and a pad
// byte) and the data's length follow.
constexpr std::size_t kLargestResourceHead = 6 + 256 + 4;

} // namespace

bool readBmpHeader(const ImageReader &content, ImageHeader &header) {
  uint8_t head[kBmpFileHeader + kLargestBitmapHeader];
  const FieldReader fields({head, content.read(0, head, sizeof head)});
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

std::size_t countIcoImages(const ImageReader &content) {
  uint8_t head[6];
  const FieldReader fields({head, content.read(0, head, sizeof head)});
  const std::size_t declared = fields.little16(4);
  // Only the directory entries the data holds count.
  const uint64_t room = content.size() < 6 ? 0 : (content.size() - 6) / kIcoEntry;
  return declared < room ? declared : static_cast<std::size_t>(room);
}

bool readIcoHeader(const ImageReader &content, std::size_t index, ImageHeader &header) {
  uint8_t entry[kIcoEntry];
  if (index >= countIcoImages(content) ||
      !content.readExactly(6 + index * kIcoEntry, entry, sizeof entry))
    return false;
  const uint32_t offset = FieldReader({entry, sizeof entry}).little32(12);
  // An entry stored as PNG data is told by its own header.
  const ImageReaderRange image(content, offset, content.size());
  uint8_t signature[8];
  if (image.readExactly(0, signature, sizeof signature) &&
      std::memcmp(signature, "\x89PNG\r\n\x1A\n", 8) == 0 && readPngHeader(image, header))
    return true;
  header = ImageHeader{};
  header.width = entry[0] == 0 ? 256u : entry[0];
  header.height = entry[1] == 0 ? 256u : entry[1];
  header.colorModel = ColorModel::Rgb;
  header.bitsPerComponent = 8;
  header.hasAlpha = true; // icon entries carry a transparency mask
  return true;
}

bool readPhotoshopHeader(const ImageReader &content, ImageHeader &header) {
  uint8_t head[kPhotoshopHeader];
  const FieldReader fields({head, content.read(0, head, sizeof head)});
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
  const uint64_t size = content.size();
  const uint64_t modeDataLength = fields.big32(26);
  if (!fields.has(26, 4) || modeDataLength > size - kPhotoshopHeader)
    return true;
  const uint64_t resourcesStart = kPhotoshopHeader + modeDataLength + 4;
  uint8_t lengthField[4];
  if (!content.readExactly(resourcesStart - 4, lengthField, sizeof lengthField))
    return true;
  const uint64_t resourcesLength = FieldReader({lengthField, 4}).big32(0);
  const uint64_t resourcesEnd =
      resourcesLength <= size - resourcesStart ? resourcesStart + resourcesLength : size;
  uint64_t position = resourcesStart;
  while (position + 12 <= resourcesEnd) {
    uint8_t head[kLargestResourceHead];
    const FieldReader resource({head, content.read(position, head, sizeof head)});
    if (!resource.equals(0, "8BIM", 4) || !resource.has(6, 1))
      break;
    const uint32_t identifier = resource.big16(4);
    const std::size_t nameLength = (head[6] + 2u) & ~1u; // padded to even
    const uint64_t sizeAt = position + 6 + nameLength;
    if (sizeAt + 4 > resourcesEnd)
      break;
    const uint64_t dataLength = resource.big32(6 + nameLength);
    const uint64_t dataAt = sizeAt + 4;
    if (dataLength > resourcesEnd - dataAt)
      break;
    if (identifier == 1005 && dataLength >= 16) {
      uint8_t resolution[16];
      if (!content.readExactly(dataAt, resolution, sizeof resolution))
        break;
      const FieldReader values({resolution, sizeof resolution});
      const uint32_t horizontal = values.big32(0);
      const uint32_t vertical = values.big32(8);
      if (horizontal > 0 && vertical > 0) {
        header.dpiWidth = horizontal / 65536.0;
        header.dpiHeight = vertical / 65536.0;
      }
      break;
    }
    position = dataAt + ((dataLength + 1) & ~uint64_t{1});
  }
  return true;
}

} // namespace imageio
