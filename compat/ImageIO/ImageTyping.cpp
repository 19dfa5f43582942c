// Typing image content by its signature, and handing each format to its header reader.
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <cstring>

namespace imageio {
namespace {

// The leading bytes every signature (a HEIF file's brands included) lies in.
constexpr std::size_t kSignatureBytes = 4096;

// The size test comes first, so the comparison stays inside the bytes that were read. The length
// is passed in because many signatures contain zero bytes, where strlen would stop early.
bool startsWith(ImageBytes bytes, std::size_t offset, const char *signature, std::size_t length) {
  return bytes.size >= offset + length && std::memcmp(bytes.data + offset, signature, length) == 0;
}

// Both byte orders are accepted, II for little-endian and MM for big-endian, each with the classic
// mark 42 ('*') or the BigTIFF mark 43 ('+').
bool isTiffStructure(ImageBytes bytes) {
  return startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) ||
         startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4);
}

// Camera raw formats that are not TIFF structures, by their own signatures.
bool hasRawSignature(ImageBytes bytes) {
  return startsWith(bytes, 0, "II\x1A\0\0\0HEAPCCDR", 14) || // Canon CRW
         startsWith(bytes, 0, "FUJIFILMCCD-RAW", 15) || startsWith(bytes, 0, "\0MRM", 4) ||
         startsWith(bytes, 0, "IIRO", 4) || startsWith(bytes, 0, "IIRS", 4) ||
         startsWith(bytes, 0, "MMOR", 4) || startsWith(bytes, 0, "IIU\0", 4);
}

// Two letters are weak evidence, so the DIB header size that follows the 14-byte file header must
// also be a known one. It takes up bytes 14 to 17, hence the minimum of 18 bytes.
bool isBmp(ImageBytes bytes) {
  if (!startsWith(bytes, 0, "BM", 2) || bytes.size < 18)
    return false;
  // Little-endian: 28 00 00 00 gives 40. The top byte is widened to unsigned before its shift,
  // because shifting a value of 128 or more by 24 would not fit an int.
  const uint32_t headerSize = bytes.data[14] | bytes.data[15] << 8 | bytes.data[16] << 16 |
                              static_cast<uint32_t>(bytes.data[17]) << 24;
  for (uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (headerSize == known)
      return true;
  return false;
}

// The 22 bytes are the 6-byte directory and its first 16-byte entry. The image count at bytes 4
// and 5 must not be zero, and byte 9, the reserved byte of that entry, must be zero.
bool isIco(ImageBytes bytes) {
  return startsWith(bytes, 0, "\0\0\1\0", 4) && bytes.size >= 22 &&
         (bytes.data[4] | bytes.data[5] << 8) > 0 && bytes.data[9] == 0;
}

bool isPhotoshop(ImageBytes bytes) {
  return startsWith(bytes, 0, "8BPS\0\1", 6) || startsWith(bytes, 0, "8BPS\0\2", 6);
}

// Reads four bytes without a bounds check, so the caller must make sure that they exist.
bool isHeicBrand(const uint8_t *brand) {
  for (const char *heic : {"heic", "heix", "heim", "heis", "hevc", "hevx"})
    if (std::memcmp(brand, heic, 4) == 0)
      return true;
  return false;
}

bool isAvifBrand(const uint8_t *brand) {
  return std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0;
}

// A file of the HEIF family by the brands of its leading ftyp box.
ImageFormat heifFormatOf(ImageBytes bytes) {
  // Sixteen bytes cover the box size, its type, the major brand and the minor version, so the
  // major brand can be read below.
  if (!startsWith(bytes, 4, "ftyp", 4) || bytes.size < 16)
    return ImageFormat::None;
  const uint64_t boxSize = static_cast<uint64_t>(bytes.data[0]) << 24 | bytes.data[1] << 16 |
                           bytes.data[2] << 8 | bytes.data[3];
  // The brand list ends with the box or with the bytes read, whichever comes first.
  const std::size_t end = boxSize < bytes.size ? static_cast<std::size_t>(boxSize) : bytes.size;
  const uint8_t *major = bytes.data + 8;
  if (isHeicBrand(major))
    return ImageFormat::Heic;
  if (isAvifBrand(major))
    return ImageFormat::Avif;
  // Other media files also start with an ftyp box, so an unfamiliar major brand is turned down.
  // The two generic brands don't name the codec, which leaves the choice to the compatible brands.
  if (std::memcmp(major, "mif1", 4) != 0 && std::memcmp(major, "msf1", 4) != 0)
    return ImageFormat::None;
  // Compatible brands start after the minor version. A box of 24 bytes has two, at 16 and 20, and
  // the first recognised one decides.
  for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
    if (isHeicBrand(bytes.data + offset))
      return ImageFormat::Heic;
    if (isAvifBrand(bytes.data + offset))
      return ImageFormat::Avif;
  }
  return ImageFormat::Heif;
}

} // namespace

ImageFormat imageFormatOf(const ImageReader &content) {
  uint8_t head[kSignatureBytes];
  // The size is the count actually read, so short content never exposes the unset rest of the
  // buffer; empty content matches nothing and ends as None.
  const ImageBytes bytes{head, content.read(0, head, sizeof head)};
  if (startsWith(bytes, 0, "\xFF\xD8\xFF", 3))
    return ImageFormat::Jpeg;
  if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n", 8))
    return ImageFormat::Png;
  if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6))
    return ImageFormat::Gif;
  if (hasRawSignature(bytes))
    return ImageFormat::Raw;
  // Many camera raw files share the TIFF signature, so the content itself has to tell them apart.
  if (isTiffStructure(bytes))
    return isCameraRaw(content) ? ImageFormat::Raw : ImageFormat::Tiff;
  if (isBmp(bytes))
    return ImageFormat::Bmp;
  if (isIco(bytes))
    return ImageFormat::Ico;
  if (isPhotoshop(bytes))
    return ImageFormat::Photoshop;
  return heifFormatOf(bytes);
}

// The views point at string literals and stay valid for the whole run.
std::string_view typeIdentifierOf(ImageFormat format) {
  switch (format) {
  case ImageFormat::Jpeg:
    return "public.jpeg";
  case ImageFormat::Png:
    return "public.png";
  case ImageFormat::Gif:
    return "com.compuserve.gif";
  case ImageFormat::Tiff:
    return "public.tiff";
  case ImageFormat::Bmp:
    return "com.microsoft.bmp";
  case ImageFormat::Ico:
    return "com.microsoft.ico";
  case ImageFormat::Photoshop:
    return "com.adobe.photoshop-image";
  case ImageFormat::Heic:
    return "public.heic";
  case ImageFormat::Heif:
    return "public.heif";
  case ImageFormat::Avif:
    return "public.avif";
  case ImageFormat::Raw:
    return "public.camera-raw-image";
  case ImageFormat::None:
    break;
  }
  return {};
}

std::size_t imageCountOf(ImageFormat format, const ImageReader &content) {
  switch (format) {
  case ImageFormat::None:
    return 0;
  case ImageFormat::Gif:
    return countGifImages(content);
  case ImageFormat::Tiff:
    return countTiffImages(content);
  case ImageFormat::Ico:
    return countIcoImages(content);
  case ImageFormat::Heic:
  case ImageFormat::Heif:
  case ImageFormat::Avif:
    return countHeifImages(content);
  // Single-image formats answer 1 without reading the content, so readImageHeader can still fail
  // for index 0.
  default:
    return 1;
  }
}

// The header is reset first, so no value from an earlier image survives. Readers that take no
// index are guarded here by index == 0; the others receive the index and judge it themselves.
bool readImageHeader(ImageFormat format, const ImageReader &content, std::size_t index,
                     ImageHeader &header) {
  header = ImageHeader{};
  switch (format) {
  case ImageFormat::Jpeg:
    return index == 0 && readJpegHeader(content, header);
  case ImageFormat::Png:
    return index == 0 && readPngHeader(content, header);
  case ImageFormat::Gif:
    return readGifHeader(content, index, header);
  case ImageFormat::Tiff:
    return readTiffHeader(content, index, header);
  case ImageFormat::Bmp:
    return index == 0 && readBmpHeader(content, header);
  case ImageFormat::Ico:
    return readIcoHeader(content, index, header);
  case ImageFormat::Photoshop:
    return index == 0 && readPhotoshopHeader(content, header);
  case ImageFormat::Heic:
  case ImageFormat::Heif:
  case ImageFormat::Avif:
    return readHeifHeader(content, index, header);
  case ImageFormat::Raw:
    return index == 0 && readRawHeader(content, header);
  case ImageFormat::None:
    break;
  }
  return false;
}

} // namespace imageio
