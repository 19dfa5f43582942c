// Decoding whole images into RGB samples, or JPEG and PNG straight into cairo's order for drawing:
// JPEG through libjpeg-turbo, PNG through libpng, and the choice of decoder for every format.
// Pixel memory is one malloc block held in plain data, so that a codec's long jump cannot leak it.
#include "compat/ImageIO/CodecCallbacks.h"

#include <CoreGraphics/CGImage.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace imageio {
namespace {

constexpr std::size_t kMaximumPixels = kMaximumDecodedPixels;

void freeSamples(void *, const void *data, size_t) {
  std::free(const_cast<void *>(data));
}

// An RGB image over malloc'd samples, rows without padding (taken over, freed here in every case).
CGImageRef imageOverSamples(unsigned char *samples, std::size_t width, std::size_t height,
                            std::size_t bitsPerComponent, std::size_t bitsPerPixel,
                            CGBitmapInfo info) {
  const std::size_t rowBytes = width * bitsPerPixel / 8;
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, samples, rowBytes * height, freeSamples);
  if (provider == nullptr) {
    std::free(samples);
    return nullptr;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(width, height, bitsPerComponent, bitsPerPixel, rowBytes, space,
                                   info, provider, nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

} // namespace

CGImageRef imageOfSamples(unsigned char *samples, std::size_t width, std::size_t height,
                          std::size_t bitsPerComponent, std::size_t components) {
  // 16-bit samples are decoded in this machine's byte order.
  const CGBitmapInfo info =
      (components == 4 ? kCGImageAlphaLast : kCGImageAlphaNone) |
      (bitsPerComponent == 16 ? kCGBitmapByteOrder16Host : kCGBitmapByteOrderDefault);
  return imageOverSamples(samples, width, height, bitsPerComponent, components * bitsPerComponent,
                          info);
}

namespace {

// An image over malloc'd samples in cairo's order (taken over): four bytes a pixel, B, G, R and a
// skipped byte, or B, G, R and straight alpha.
CGImageRef imageOfDrawingSamples(unsigned char *samples, std::size_t width, std::size_t height,
                                 bool opaque) {
  return imageOverSamples(samples, width, height, 8, 32,
                          (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaFirst) |
                              kCGBitmapByteOrder32Little);
}

bool everyPixelOpaque(const unsigned char *pixels, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index)
    if (pixels[4 * index + 3] != 255)
      return false;
  return true;
}

// The decoder's state outside the frame that calls setjmp.
struct JpegDecoding {
  unsigned char *samples = nullptr;
  unsigned char *row = nullptr;
};

// The smallest of libjpeg's scalings (n/8, n from 1 to 8) whose longer side is at least the
// minimum; the whole size when no minimum is given.
void chooseJpegScaling(jpeg_decompress_struct &info, std::size_t minimumLongerSide) {
  if (minimumLongerSide == 0)
    return;
  info.scale_denom = 8;
  for (unsigned eighths = 1; eighths <= 8; ++eighths) {
    info.scale_num = eighths;
    jpeg_calc_output_dimensions(&info);
    if (std::max<std::size_t>(info.output_width, info.output_height) >= minimumLongerSide)
      return;
  }
}

// Huffman coding spends at least one bit on every 8x8 block of every component: a file too short
// for that declares an image it cannot hold, and decoding it would still make (and, for a
// progressive one, clear) the coefficients of every block. Arithmetic coding has no such floor.
bool dataCanHoldItsBlocks(const jpeg_decompress_struct &info, uint64_t byteCount) {
  if (info.arith_code)
    return true;
  uint64_t blocks = 0;
  for (int component = 0; component < info.num_components; ++component)
    blocks += uint64_t{info.comp_info[component].width_in_blocks} *
              info.comp_info[component].height_in_blocks;
  return blocks <= byteCount * 8;
}

bool decodeJpeg(const ImageReader &content, std::size_t minimumLongerSide, SampleForm form,
                JpegDecoding &state, std::size_t &width, std::size_t &height) {
  jpeg_decompress_struct info;
  SilentJpegErrors errors;
  info.err = silentJpegErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  readJpegFrom(info, content);
  jpeg_read_header(&info, TRUE);
  if (!dataCanHoldItsBlocks(info, content.size()))
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool drawing = form == SampleForm::kDrawing;
  // libjpeg-turbo writes cairo's layout itself.
  info.out_color_space = cmyk ? JCS_CMYK : drawing ? JCS_EXT_BGRX : JCS_RGB;
  chooseJpegScaling(info, minimumLongerSide);
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  if (width == 0 || height == 0 || width * height > kMaximumPixels)
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  const std::size_t pixelBytes = drawing ? 4 : 3;
  state.samples = static_cast<unsigned char *>(std::malloc(width * height * pixelBytes));
  state.row = static_cast<unsigned char *>(std::malloc(width * 4));
  if (state.samples == nullptr || state.row == nullptr)
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  // Red, green and blue at these offsets of each pixel written.
  const int red = drawing ? 2 : 0, blue = drawing ? 0 : 2;
  while (info.output_scanline < info.output_height) {
    unsigned char *out =
        state.samples + static_cast<std::size_t>(info.output_scanline) * width * pixelBytes;
    JSAMPROW target = cmyk ? state.row : out;
    jpeg_read_scanlines(&info, &target, 1);
    // Photoshop's CMYK JPEGs store inverted inks: each sample is already 255 - ink.
    for (std::size_t x = 0; cmyk && x < width; ++x) {
      const unsigned k = state.row[4 * x + 3];
      unsigned char *pixel = out + pixelBytes * x;
      pixel[red] = static_cast<unsigned char>(state.row[4 * x] * k / 255);
      pixel[1] = static_cast<unsigned char>(state.row[4 * x + 1] * k / 255);
      pixel[blue] = static_cast<unsigned char>(state.row[4 * x + 2] * k / 255);
      if (drawing)
        pixel[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct PngDecoding {
  PngInput input;
  unsigned char *samples = nullptr;
  png_bytep *rows = nullptr;
};

bool decodePng(PngDecoding &state, SampleForm form, std::size_t &width, std::size_t &height,
               std::size_t &bitsPerComponent, std::size_t &components) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpOut, pngIgnoreWarning);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state.input, pngReadFromContent);
  TBXSetPNGReadLimits(png);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width * height > kMaximumPixels)
    png_error(png, "image too large");
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  if (form == SampleForm::kDrawing) {
    // libpng writes B, G, R and alpha or a filler byte itself.
    png_set_scale_16(png);
    png_set_bgr(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0 &&
        !png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  } else {
#if BYTE_ORDER == LITTLE_ENDIAN
    png_set_swap(png);
#endif
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  bitsPerComponent = png_get_bit_depth(png, info);
  components = png_get_channels(png, info);
  if ((bitsPerComponent != 8 && bitsPerComponent != 16) || (components != 3 && components != 4) ||
      (form == SampleForm::kDrawing && (bitsPerComponent != 8 || components != 4)))
    png_error(png, "unexpected layout");
  // Alpha a filler byte stands for is no alpha.
  if (form == SampleForm::kDrawing && (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0)
    components = 3;
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  state.samples = static_cast<unsigned char *>(std::malloc(rowBytes * height));
  state.rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * height));
  if (state.samples == nullptr || state.rows == nullptr)
    png_error(png, "out of memory");
  for (std::size_t y = 0; y < height; ++y)
    state.rows[y] = state.samples + y * rowBytes;
  png_read_image(png, state.rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace

CGImageRef decodeJpegImage(const ImageReader &content, std::size_t minimumLongerSide,
                           SampleForm form) {
  JpegDecoding state;
  std::size_t width = 0, height = 0;
  const bool decoded = decodeJpeg(content, minimumLongerSide, form, state, width, height);
  std::free(state.row);
  if (!decoded) {
    std::free(state.samples);
    return nullptr;
  }
  if (form == SampleForm::kDrawing)
    return imageOfDrawingSamples(state.samples, width, height, true);
  return imageOfSamples(state.samples, width, height, 8, 3);
}

CGImageRef decodePngImage(const ImageReader &content, SampleForm form) {
  PngDecoding state{{&content}};
  std::size_t width = 0, height = 0, bits = 0, components = 0;
  const bool decoded = decodePng(state, form, width, height, bits, components);
  std::free(state.rows);
  if (!decoded) {
    std::free(state.samples);
    return nullptr;
  }
  if (form == SampleForm::kDrawing)
    return imageOfDrawingSamples(state.samples, width, height,
                                 components == 3 ||
                                     everyPixelOpaque(state.samples, width * height));
  return imageOfSamples(state.samples, width, height, bits, components);
}

CGImageRef decodeImage(ImageFormat format, const ImageReader &content, std::size_t index,
                       SampleForm form) {
  // Formats that hold several images decode any of them.
  if (format == ImageFormat::Ico)
    return decodeIcoImage(content, index);
  if (format == ImageFormat::Heic || format == ImageFormat::Heif || format == ImageFormat::Avif)
    return decodeHeifImage(content, index);
  if (format == ImageFormat::Tiff)
    return decodeTiffImage(content, index);
  if (index != 0)
    return nullptr;
  switch (format) {
  case ImageFormat::Jpeg:
    return decodeJpegImage(content, 0, form);
  case ImageFormat::Png:
    return decodePngImage(content, form);
  case ImageFormat::Gif:
    return decodeGifImage(content);
  case ImageFormat::Bmp:
    return decodeBmpImage(content);
  case ImageFormat::Photoshop:
    return decodePhotoshopImage(content);
  case ImageFormat::Raw:
    return decodeRawImage(content);
  default:
    return nullptr;
  }
}

} // namespace imageio
