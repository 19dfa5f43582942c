// TIFF through libtiff over the source's reader: the directories' tags, and the first image decoded
// through libtiff's RGBA interface. libtiff reads what it needs through the client procedures,
// never a mapping; its messages go to handlers of this one open, not to standard error.
#include "compat/ImageIO/ImageHeaders.h"
#include "compat/ImageIO/ImageReader.h"

#include <CoreGraphics/CGImage.h>

#include <cstdlib>
#include <memory>

#include <tiffio.h>

namespace imageio {
namespace {

// No directory chain is followed further than this: a loop-free file with more pages is
// unheard of, and the bound keeps a hostile chain cheap.
constexpr tdir_t kMostDirectories = 65535;

struct TiffInput {
  const ImageReader *content = nullptr;
  uint64_t offset = 0;
};

tmsize_t readProc(thandle_t handle, void *target, tmsize_t count) {
  auto *input = static_cast<TiffInput *>(handle);
  if (count <= 0)
    return 0;
  const std::size_t taken =
      input->content->read(input->offset, target, static_cast<std::size_t>(count));
  input->offset += taken;
  return static_cast<tmsize_t>(taken);
}

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) {
  return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto *input = static_cast<TiffInput *>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = input->offset;
  else if (whence == SEEK_END)
    base = input->content->size();
  input->offset = base + offset;
  return input->offset;
}

int closeProc(thandle_t) {
  return 0;
}
toff_t sizeProc(thandle_t handle) {
  return static_cast<TiffInput *>(handle)->content->size();
}

// Opened with "m", libtiff never asks for a mapping; it would get none.
int mapProc(thandle_t, void **, toff_t *) {
  return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

int quietHandler(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

std::unique_ptr<TIFF, TiffCloser> openTiff(TiffInput &input) {
  TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
  // Tag arrays and strip buffers stay small; a file claiming gigabytes of them is refused.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 * 1024 * 1024);
  TIFF *tiff = TIFFClientOpenExt("image source", "rm", &input, readProc, refuseWrite, seekProc,
                                 closeProc, sizeProc, mapProc, unmapProc, options);
  TIFFOpenOptionsFree(options);
  return std::unique_ptr<TIFF, TiffCloser>(tiff);
}

ColorModel colorModelOf(uint16_t photometric, uint16_t samples) {
  switch (photometric) {
  case PHOTOMETRIC_MINISWHITE:
  case PHOTOMETRIC_MINISBLACK:
    return ColorModel::Gray;
  case PHOTOMETRIC_RGB:
  case PHOTOMETRIC_PALETTE:
  case PHOTOMETRIC_YCBCR:
    return ColorModel::Rgb;
  case PHOTOMETRIC_SEPARATED:
    return samples >= 4 ? ColorModel::Cmyk : ColorModel::None;
  case PHOTOMETRIC_CIELAB:
  case PHOTOMETRIC_ICCLAB:
  case PHOTOMETRIC_ITULAB:
    return ColorModel::Lab;
  default:
    return ColorModel::None;
  }
}

void describe(TIFF *tiff, ImageHeader &header) {
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  header.width = width;
  header.height = height;
  uint16_t bits = 1, samples = 1, photometric = 0xFFFF, compression = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  header.colorModel = colorModelOf(photometric, samples);
  // A palette image is told as the RGB samples its colour map holds.
  header.bitsPerComponent = photometric == PHOTOMETRIC_PALETTE ? 8u : bits;
  uint16_t extraCount = 0;
  uint16_t *extraTypes = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0)
    header.hasAlpha =
        extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
  if (TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression))
    header.tiffCompression = compression;
  float xResolution = 0, yResolution = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_NONE && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) &&
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) && xResolution > 0 && yResolution > 0) {
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    header.dpiWidth = xResolution * scale;
    header.dpiHeight = yResolution * scale;
  }
}

} // namespace

std::size_t countTiffImages(const ImageReader &content) {
  TiffInput input{&content};
  const auto tiff = openTiff(input);
  if (!tiff)
    return 0;
  std::size_t count = 1;
  while (count < kMostDirectories && TIFFReadDirectory(tiff.get()) == 1)
    ++count;
  return count;
}

bool readTiffHeader(const ImageReader &content, std::size_t index, ImageHeader &header) {
  TiffInput input{&content};
  const auto tiff = openTiff(input);
  if (!tiff || index >= kMostDirectories)
    return false;
  for (std::size_t directory = 0; directory < index; ++directory)
    if (TIFFReadDirectory(tiff.get()) != 1)
      return false;
  describe(tiff.get(), header);
  return true;
}

CGImageRef decodeTiffImage(const ImageReader &content, std::size_t index) {
  TiffInput input{&content};
  const auto tiff = openTiff(input);
  if (!tiff || index >= kMostDirectories)
    return nullptr;
  for (std::size_t directory = 0; directory < index; ++directory)
    if (TIFFReadDirectory(tiff.get()) != 1)
      return nullptr;
  ImageHeader header;
  describe(tiff.get(), header);
  const std::size_t pixels = std::size_t{header.width} * header.height;
  if (pixels == 0 || pixels > kMaximumDecodedPixels)
    return nullptr;
  // libtiff's RGBA raster: one 32-bit value a pixel, red in its lowest byte.
  auto *raster = static_cast<uint32_t *>(std::malloc(pixels * sizeof(uint32_t)));
  if (raster == nullptr)
    return nullptr;
  if (TIFFReadRGBAImageOriented(tiff.get(), header.width, header.height, raster,
                                ORIENTATION_TOPLEFT, 0) != 1) {
    std::free(raster);
    return nullptr;
  }
  auto *samples = reinterpret_cast<unsigned char *>(raster);
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    const uint32_t value = raster[pixel];
    unsigned char *out = samples + pixel * 4;
    out[0] = static_cast<unsigned char>(TIFFGetR(value));
    out[1] = static_cast<unsigned char>(TIFFGetG(value));
    out[2] = static_cast<unsigned char>(TIFFGetB(value));
    out[3] = static_cast<unsigned char>(TIFFGetA(value));
  }
  return imageOfSamples(samples, header.width, header.height, 8, 4);
}

} // namespace imageio
