// Scaling and encoding of Support framework bitmaps through libjpeg-turbo and libpng.
#include "host/support/Image2D.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

namespace Zenth {

namespace {

// Takes in 32-bit R, G, B, A bitmaps with straight alpha and turns them into JPEG or PNG bytes,
// scaled when another size is asked for. LoadBitmap or BorrowBitmap must succeed first; both
// validate through SetSize and then set the pixel source and its row length. CreateThumbnail reads
// the rows, passes them through ScaledPixels if the size differs, and hands them to one encoder.
// The libraries report errors by long jumps, so buffers that need destructors are kept in
// CreateThumbnail, outside the encoder frames.
constexpr long kLargestSide = 1 << 16;

// The range is tested before the cast, so NaN and huge values never reach it; 100.5 is refused
// because it is not whole.
bool IsUsableSide(double side) {
  return side >= 1 && side <= kLargestSide && side == static_cast<double>(static_cast<long>(side));
}

// The standard member must stay first: JpegErrorExit receives a pointer to it and casts that back
// to the whole struct.
struct JpegErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf jump;
};

// libjpeg expects this handler not to return; its default one ends the process.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

void JpegSilentMessage(j_common_ptr) {}

// Only plain data lives in this frame, because libjpeg reports errors by a long jump out of it.
// Each row of R, G, B, A is composed on black into the caller's row of R, G, B before it is
// written.
bool EncodeJpeg(const unsigned char *rgba, std::size_t rowBytes, long width, long height,
                int quality, unsigned char *rgbRow, unsigned char **bytes, unsigned long *length) {
  jpeg_compress_struct compressor;
  JpegErrorManager errors;
  compressor.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = JpegErrorExit;
  errors.standard.output_message = JpegSilentMessage;
  // Set before jpeg_create_compress, which can already report an error. It returns 0 here and 1
  // after a jump.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&compressor);
    std::free(*bytes);
    *bytes = nullptr;
    *length = 0;
    return false;
  }
  jpeg_create_compress(&compressor);
  jpeg_mem_dest(&compressor, bytes, length);
  compressor.image_width = static_cast<JDIMENSION>(width);
  compressor.image_height = static_cast<JDIMENSION>(height);
  compressor.input_components = 3;
  // Must be set before jpeg_set_defaults, which derives the file's colour space from it.
  compressor.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, quality, TRUE);
  jpeg_start_compress(&compressor, TRUE);
  while (compressor.next_scanline < compressor.image_height) {
    const unsigned char *source = rgba + compressor.next_scanline * rowBytes;
    for (long pixel = 0; pixel < width; ++pixel) {
      // JPEG has no alpha. Adding 127 rounds the division: 200 at alpha 128 gives 25727 / 255 =
      // 100.
      const unsigned alpha = source[pixel * 4 + 3];
      for (int channel = 0; channel < 3; ++channel)
        rgbRow[pixel * 3 + channel] =
            static_cast<unsigned char>((source[pixel * 4 + channel] * alpha + 127) / 255);
    }
    JSAMPROW row = rgbRow;
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  return true;
}

// Lives in CreateThumbnail's frame, so the bytes can still be reached after a long jump inside
// EncodePng.
struct PngOutput {
  unsigned char *bytes;
  std::size_t length;
  std::size_t capacity;
  bool failed;
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto *output = static_cast<PngOutput *>(png_get_io_ptr(png));
  if (output->failed)
    return;
  if (output->length + size > output->capacity) {
    std::size_t capacity = output->capacity == 0 ? 4096 : output->capacity;
    while (capacity < output->length + size)
      capacity *= 2;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, and output->bytes must still lead to it for freeing.
    auto *grown = static_cast<unsigned char *>(std::realloc(output->bytes, capacity));
    if (grown == nullptr) {
      output->failed = true;
      png_error(png, "out of memory");
    }
    output->bytes = grown;
    output->capacity = capacity;
  }
  std::memcpy(output->bytes + output->length, data, size);
  output->length += size;
}

void PngFlush(png_structp) {}

void PngSilentWarning(png_structp, png_const_charp) {}

[[noreturn]] void PngErrorExit(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Only plain data lives in this frame, because libpng reports errors by a long jump out of it.
bool EncodePng(const unsigned char *rgba, std::size_t rowBytes, long width, long height,
               PngOutput *output) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngSilentWarning);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  // Both pointers are assigned before setjmp and not changed until cleanup, so they keep their
  // values after a jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, output, PngWrite, PngFlush);
  // PNG stores straight alpha at 8 bits a channel here, so the rows go out without conversion.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (long row = 0; row < height; ++row)
    png_write_row(png, rgba + static_cast<std::size_t>(row) * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return !output->failed;
}

} // namespace

// Checks everything before touching the fields, so refused arguments leave the earlier bitmap in
// use. bytesPerRow may exceed width * 4, for padded rows.
bool Image2D::SetSize(int depth, const CoordSize &size, std::size_t bytesPerRow,
                      const void *pixels) {
  if (depth != 32 || pixels == nullptr || !IsUsableSide(size.width.Value()) ||
      !IsUsableSide(size.height.Value()) ||
      bytesPerRow < static_cast<std::size_t>(size.width.Value()) * 4)
    return false;
  width_ = static_cast<long>(size.width.Value());
  height_ = static_cast<long>(size.height.Value());
  return true;
}

bool Image2D::LoadBitmap(int depth, const CoordSize &size, std::size_t bytesPerRow,
                         const void *pixels) {
  if (!SetSize(depth, size, bytesPerRow, pixels))
    return false;
  const std::size_t rowLength = static_cast<std::size_t>(width_) * 4;
  std::vector<unsigned char> copy(rowLength * static_cast<std::size_t>(height_));
  const auto *source = static_cast<const unsigned char *>(pixels);
  // Row padding is dropped: width 3 with 16 bytes per row is stored at 12.
  for (long row = 0; row < height_; ++row)
    std::memcpy(copy.data() + rowLength * row, source + bytesPerRow * row, rowLength);
  owned_ = std::move(copy);
  borrowed_ = nullptr;
  rowBytes_ = rowLength;
  return true;
}

bool Image2D::BorrowBitmap(int depth, const CoordSize &size, std::size_t bytesPerRow,
                           const void *pixels) {
  if (!SetSize(depth, size, bytesPerRow, pixels))
    return false;
  owned_ = {};
  // No copy is made, so the caller's pixels must stay valid for as long as this image reads them.
  borrowed_ = static_cast<const unsigned char *>(pixels);
  rowBytes_ = bytesPerRow;
  return true;
}

namespace {

void Premultiply(std::vector<unsigned char> &rgba) {
  for (std::size_t pixel = 0; pixel + 3 < rgba.size(); pixel += 4)
    for (int channel = 0; channel < 3; ++channel)
      rgba[pixel + channel] =
          static_cast<unsigned char>((rgba[pixel + channel] * rgba[pixel + 3] + 127) / 255);
}

void Unpremultiply(std::vector<unsigned char> &rgba) {
  for (std::size_t pixel = 0; pixel + 3 < rgba.size(); pixel += 4) {
    const unsigned alpha = rgba[pixel + 3];
    for (int channel = 0; channel < 3; ++channel) {
      const unsigned value = rgba[pixel + channel];
      // Rounds to nearest, and alpha 0 gives black rather than a division by zero: 100 at alpha
      // 128 gives 25564 / 128 = 199.
      const unsigned straight = alpha == 0 ? 0 : (value * 255 + alpha / 2) / alpha;
      // A colour above its alpha would pass 255 and wrap in the cast: 3 at alpha 2 gives 383.
      rgba[pixel + channel] = static_cast<unsigned char>(straight > 255 ? 255 : straight);
    }
  }
}

} // namespace

// Bilinear resampling, sampling at pixel centres, of premultiplied pixels (so that transparent
// pixels lend no colour to their neighbours); the result has straight alpha again.
std::vector<unsigned char> Image2D::ScaledPixels(long width, long height) const {
  const std::size_t rowLength = static_cast<std::size_t>(width_) * 4;
  // A tightly packed copy, so premultiplying leaves the bitmap as it was and sample can index by
  // width_ alone.
  std::vector<unsigned char> source(rowLength * static_cast<std::size_t>(height_));
  for (long row = 0; row < height_; ++row)
    std::memcpy(source.data() + rowLength * row, Pixels() + rowBytes_ * row, rowLength);
  Premultiply(source);
  std::vector<unsigned char> scaled(static_cast<std::size_t>(width) * height * 4);
  double stepX = static_cast<double>(width_) / width;
  double stepY = static_cast<double>(height_) / height;
  auto sample = [&](long x, long y, int channel) {
    return static_cast<double>(source[(static_cast<std::size_t>(y) * width_ + x) * 4 + channel]);
  };
  for (long row = 0; row < height; ++row) {
    // Maps the centre of a target row into the source. Shrinking 4 rows to 2 gives 0.5 and 2.5,
    // even blends of rows 0 and 1 and of rows 2 and 3.
    double sourceY = (row + 0.5) * stepY - 0.5;
    sourceY = sourceY < 0 ? 0 : sourceY;
    long y0 = static_cast<long>(sourceY);
    // The last row is its own neighbour, which keeps the read inside the bitmap.
    long y1 = y0 + 1 < height_ ? y0 + 1 : y0;
    double fy = sourceY - y0;
    for (long column = 0; column < width; ++column) {
      double sourceX = (column + 0.5) * stepX - 0.5;
      sourceX = sourceX < 0 ? 0 : sourceX;
      long x0 = static_cast<long>(sourceX);
      long x1 = x0 + 1 < width_ ? x0 + 1 : x0;
      double fx = sourceX - x0;
      for (int channel = 0; channel < 4; ++channel) {
        double top = sample(x0, y0, channel) * (1 - fx) + sample(x1, y0, channel) * fx;
        double bottom = sample(x0, y1, channel) * (1 - fx) + sample(x1, y1, channel) * fx;
        scaled[(static_cast<std::size_t>(row) * width + column) * 4 + channel] =
            static_cast<unsigned char>(top * (1 - fy) + bottom * fy + 0.5);
      }
    }
  }
  Unpremultiply(scaled);
  return scaled;
}

bool Image2D::CreateThumbnail(QuadChar type, float quality, unsigned char *&bytes,
                              const CoordSize &size, std::size_t &length) const {
  // Cleared first, so a failure leaves null and 0. After success the caller owns the bytes and
  // releases them with free.
  bytes = nullptr;
  length = 0;
  if (width_ == 0 || (type != QuadChar::kType_JPEG && type != QuadChar::kType_PNG) ||
      !IsUsableSide(size.width.Value()) || !IsUsableSide(size.height.Value()))
    return false;
  const long width = static_cast<long>(size.width.Value());
  const long height = static_cast<long>(size.height.Value());
  // The bitmap's own rows are encoded as they are when not scaled.
  std::vector<unsigned char> scaled;
  const unsigned char *rgba = Pixels();
  std::size_t rowBytes = rowBytes_;
  if (width != width_ || height != height_) {
    scaled = ScaledPixels(width, height);
    rgba = scaled.data();
    rowBytes = static_cast<std::size_t>(width) * 4;
  }

  if (type == QuadChar::kType_JPEG) {
    std::vector<unsigned char> rgbRow(static_cast<std::size_t>(width) * 3);
    float clamped = quality < 0 ? 0 : (quality > 1 ? 1 : quality);
    // A quality of 0.8 becomes 80; results below 1 are raised to 1 in the call.
    int jpegQuality = static_cast<int>(clamped * 100 + 0.5f);
    unsigned char *encoded = nullptr;
    unsigned long encodedLength = 0;
    if (!EncodeJpeg(rgba, rowBytes, width, height, jpegQuality < 1 ? 1 : jpegQuality, rgbRow.data(),
                    &encoded, &encodedLength))
      return false;
    bytes = encoded;
    length = encodedLength;
    return true;
  }

  PngOutput output{nullptr, 0, 0, false};
  if (!EncodePng(rgba, rowBytes, width, height, &output)) {
    // A failed encode may leave a partial buffer; free also accepts null, when nothing was
    // written.
    std::free(output.bytes);
    return false;
  }
  bytes = output.bytes;
  length = output.length;
  return true;
}

} // namespace Zenth
