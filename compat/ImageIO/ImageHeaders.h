// Inside the ImageIO stand-in: what one image's header tells, the content typing, and one
// header reader per format. Every reader reads only the content it is given, through its reader,
// and only the bytes it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

typedef struct CGImage *CGImageRef;

namespace imageio {

class ImageReader;

struct ImageBytes {
  const uint8_t *data = nullptr;
  std::size_t size = 0;
};

enum class ColorModel { None, Rgb, Gray, Cmyk, Lab };

struct ImageHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  ColorModel colorModel = ColorModel::None;
  bool hasAlpha = false;
  uint32_t bitsPerComponent = 0;
  std::optional<double> dpiWidth;
  std::optional<double> dpiHeight;
  std::optional<uint32_t> pngXPixelsPerMeter;
  std::optional<uint32_t> pngYPixelsPerMeter;
  std::optional<uint32_t> tiffCompression;
};

enum class ImageFormat { None, Jpeg, Png, Gif, Tiff, Bmp, Ico, Photoshop, Heic, Heif, Avif, Raw };

// The format of the content by its signature; TIFF-structured camera raw files are Raw.
ImageFormat imageFormatOf(const ImageReader &content);
// The platform's type identifier of a format; empty for None.
std::string_view typeIdentifierOf(ImageFormat format);

// The number of images the content holds (0 when its structure cannot be read), and the header of
// one of them (false when it cannot be read).
std::size_t imageCountOf(ImageFormat format, const ImageReader &content);
bool readImageHeader(ImageFormat format, const ImageReader &content, std::size_t index,
                     ImageHeader &header);

// One reader per format, over the content of that format.
bool readJpegHeader(const ImageReader &content, ImageHeader &header);
bool readPngHeader(const ImageReader &content, ImageHeader &header);
std::size_t countGifImages(const ImageReader &content);
// Every frame of a GIF is told by the logical screen it is drawn on.
bool readGifHeader(const ImageReader &content, std::size_t index, ImageHeader &header);
std::size_t countTiffImages(const ImageReader &content);
bool readTiffHeader(const ImageReader &content, std::size_t index, ImageHeader &header);
bool readBmpHeader(const ImageReader &content, ImageHeader &header);
std::size_t countIcoImages(const ImageReader &content);
bool readIcoHeader(const ImageReader &content, std::size_t index, ImageHeader &header);
bool readPhotoshopHeader(const ImageReader &content, ImageHeader &header);
std::size_t countHeifImages(const ImageReader &content);
bool readHeifHeader(const ImageReader &content, std::size_t index, ImageHeader &header);
bool isCameraRaw(const ImageReader &content);
bool readRawHeader(const ImageReader &content, ImageHeader &header);

// The resolution that the EXIF data of an APP1 segment or the IFD0 of a TIFF structure holds, in
// dots per inch (a centimetre unit converted); false when it gives none.
bool readExifResolution(ImageBytes tiffStructure, double &dpiWidth, double &dpiHeight);

// The samples decoders make: RGB with alpha last and not premultiplied, or cairo's order for
// drawing (B, G, R, skipped or straight alpha; see kCGImageSourceShouldCacheImmediately).
enum class SampleForm { kPlain, kDrawing };

// The image at the index decoded (see CGImageSourceCreateImageAtIndex); null when it cannot be.
CGImageRef decodeImage(ImageFormat format, const ImageReader &content, std::size_t index,
                       SampleForm form = SampleForm::kPlain);
// A JPEG is decoded whole, or with a minimum for its longer side at the smallest of libjpeg's
// DCT scalings (1/8 to 8/8) that keeps at least that many pixels.
CGImageRef decodeJpegImage(const ImageReader &content, std::size_t minimumLongerSide = 0,
                           SampleForm form = SampleForm::kPlain);
CGImageRef decodePngImage(const ImageReader &content, SampleForm form = SampleForm::kPlain);
// The first frame drawn on the logical screen (transparent where the frame leaves it).
CGImageRef decodeGifImage(const ImageReader &content);
// The page at the index.
CGImageRef decodeTiffImage(const ImageReader &content, std::size_t index);
CGImageRef decodeBmpImage(const ImageReader &content);
CGImageRef decodeIcoImage(const ImageReader &content, std::size_t index);
// The merged image a Photoshop document keeps behind its layers.
CGImageRef decodePhotoshopImage(const ImageReader &content);
CGImageRef decodeHeifImage(const ImageReader &content, std::size_t index);
// A camera raw file's embedded preview.
CGImageRef decodeRawImage(const ImageReader &content);

// The image at the index with its longer side at most maxPixelSize (0: no limit): decoded at a
// reduced scale where the format allows it (JPEG), then scaled down with a good filter to fit.
CGImageRef decodeThumbnail(ImageFormat format, const ImageReader &content, std::size_t index,
                           std::size_t maxPixelSize);

// Larger images are refused rather than decoded.
inline constexpr std::size_t kMaximumDecodedPixels = std::size_t{1} << 28;
// An image over malloc'd samples, RGB or RGBA with alpha last and not premultiplied, 8 or 16
// bits; the samples are taken over (freed here in every case). Null when it cannot be made.
CGImageRef imageOfSamples(unsigned char *samples, std::size_t width, std::size_t height,
                          std::size_t bitsPerComponent, std::size_t components);

} // namespace imageio
