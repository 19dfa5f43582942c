// Images made from encoded bytes through the shared representations beside the codecs decoding
// the same bytes to RGBA directly: 100 distinct 1-megapixel PNGs (libpng) and JPEGs
// (libjpeg-turbo), each picture kept until the round ends; a 512 x 512 crop of a 4000 x 3000
// JPEG-backed image drawn 100 times through the image cache beside cairo painting the same crop
// from a surface decoded once; and a thousand lookups of distinct 100 KB inputs that differ only in
// their last bytes (the costliest comparisons) beside hashing the same bytes.
#include "bench/support/PeerComparison.h"

#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Zenth::QuadChar;

// A smooth picture of its own for each seed, with some texture so that it does not compress to
// nothing.
std::unique_ptr<CGImagePT> pictureOf(int width, int height, int seed) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  unsigned noise = static_cast<unsigned>(seed) * 2654435761u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245 + 12345;
      unsigned char *pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = static_cast<unsigned char>(x * 255 / width + (noise >> 28));
      pixel[1] = static_cast<unsigned char>(y * 255 / height + seed);
      pixel[2] = static_cast<unsigned char>((x ^ y) + seed * 3);
      pixel[3] = 255;
    }
  return std::unique_ptr<CGImagePT>(CGImagePT::CreateWithBGRABits(
      pixels.data(), width, height, static_cast<unsigned>(width) * 4));
}

std::string encode(CGImagePT &image, bool jpeg) {
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  if (jpeg)
    image.Create_JPEG(bytes, length);
  else
    image.Create_PNG(bytes, length);
  std::string encoded(reinterpret_cast<const char *>(bytes), length);
  std::free(bytes);
  return encoded;
}

// Through the representations: decoded, shared, then given up and freed at the flush.
void makeImages(const std::vector<std::string> &inputs) {
  for (const std::string &bytes : inputs) {
    std::unique_ptr<IImage> image(
        IImage::CreateFromEncodedRawBits(bytes.data(), bytes.size(), QuadChar::kType_Unknown));
    if (image == nullptr)
      std::abort();
  }
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

void decodePng(const std::string &bytes, std::vector<unsigned char> &pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    std::abort();
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    std::abort();
}

void decodeJpeg(const std::string &bytes, std::vector<unsigned char> &pixels) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const size_t rowBytes = static_cast<size_t>(info.output_width) * 4;
  pixels.resize(rowBytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &pixels[rowBytes * info.output_scanline];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void distinctImages(benchmark::State &state, bool jpeg) {
  std::vector<std::string> inputs;
  for (int seed = 0; seed < 100; ++seed)
    inputs.push_back(encode(*pictureOf(1000, 1000, seed), jpeg));
  // The codecs' pictures are kept until the round ends, as the representations keep theirs until
  // the flush: both decode into memory of their own.
  std::vector<std::vector<unsigned char>> pictures(inputs.size());
  bench_support::comparePeerRates(
      state,
      jpeg ? "IImage: 100 distinct 1-megapixel JPEGs through the shared representations"
           : "IImage: 100 distinct 1-megapixel PNGs through the shared representations",
      jpeg ? "libjpeg-turbo to RGBA, each kept" : "libpng to RGBA, each kept", 100, "images",
      [&] { makeImages(inputs); },
      [&] {
        for (std::size_t index = 0; index < inputs.size(); ++index)
          jpeg ? decodeJpeg(inputs[index], pictures[index])
               : decodePng(inputs[index], pictures[index]);
        for (std::vector<unsigned char> &picture : pictures)
          std::vector<unsigned char>().swap(picture);
      },
      3);
}

void distinctPngs(benchmark::State &state) {
  distinctImages(state, false);
}
BENCHMARK(distinctPngs)->Unit(benchmark::kMillisecond)->Iterations(1);

void distinctJpegs(benchmark::State &state) {
  distinctImages(state, true);
}
BENCHMARK(distinctJpegs)->Unit(benchmark::kMillisecond)->Iterations(1);

void cachedCrop(benchmark::State &state) {
  constexpr int kWidth = 4000, kHeight = 3000, kCrop = 512, kDraws = 100;
  const std::string jpeg = encode(*pictureOf(kWidth, kHeight, 7), true);
  const std::unique_ptr<IImage> image(
      IImage::CreateFromEncodedRawBits(jpeg.data(), jpeg.size(), QuadChar::kType_Unknown));
  // Cairo's surface of the same decoded picture, made once.
  std::vector<unsigned char> rgba;
  decodeJpeg(jpeg, rgba);
  cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  unsigned char *surfacePixels = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char *from = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      unsigned char *to = surfacePixels + static_cast<size_t>(y) * stride + x * 4;
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 255;
    }
  cairo_surface_mark_dirty(picture);
  std::vector<std::uint32_t> ours(kCrop * kCrop), theirs(kCrop * kCrop);
  const Zenth::CoordRect source(1700, 1200, kCrop, kCrop);
  bench_support::comparePeerRates(
      state, "CGGraphics: a 512 x 512 crop of a 4000 x 3000 JPEG drawn through the image cache",
      "cairo painting it from a surface decoded once", kDraws, "draws",
      [&] {
        CGGraphics graphics(ours.data(), kCrop, kCrop, kCrop * 4, false);
        for (int draw = 0; draw < kDraws; ++draw)
          graphics.DrawImageFromRect({0, 0, kCrop, kCrop}, image.get(), source);
      },
      [&] {
        cairo_surface_t *target =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(theirs.data()),
                                                CAIRO_FORMAT_ARGB32, kCrop, kCrop, kCrop * 4);
        cairo_t *cairo = cairo_create(target);
        for (int draw = 0; draw < kDraws; ++draw) {
          cairo_set_source_surface(cairo, picture, -1700, -1200);
          cairo_paint(cairo);
        }
        cairo_destroy(cairo);
        cairo_surface_destroy(target);
      });
  cairo_surface_destroy(picture);
  // Both draw the same pixels.
  state.counters["pixels_differing_from_peer"] = static_cast<double>(
      kCrop * kCrop - std::inner_product(ours.begin(), ours.end(), theirs.begin(), 0, std::plus<>(),
                                         std::equal_to<>()));
}
BENCHMARK(cachedCrop)->Unit(benchmark::kMillisecond)->Iterations(1);

void lookups(benchmark::State &state) {
  constexpr int kInputs = 1000;
  // One 100 KB PNG (readers stop at its end chunk) followed by padding whose last bytes tell the
  // inputs apart: every comparison runs through nearly all of their bytes.
  std::string png = encode(*pictureOf(160, 160, 3), false);
  png.resize(100 * 1024 - 8, '\0');
  std::vector<std::string> inputs;
  for (int index = 0; index < kInputs; ++index) {
    std::string input = png;
    char number[9];
    std::snprintf(number, sizeof number, "%08d", index);
    inputs.push_back(input + number);
  }
  IImageRepresentationManager &manager = IImageRepresentationManager::GetInstance();
  std::vector<IImageRepresentation> held;
  for (const std::string &input : inputs)
    held.push_back(manager.CreateRepresentationFromRawBits(IImageRepresentationImpl::kUserTypeImage,
                                                           input.data(), input.size(),
                                                           QuadChar::kType_Unknown));
  std::size_t hashes = 0;
  bench_support::comparePeerRates(
      state, "IImageRepresentationManager: 1000 lookups of distinct 100 KB inputs",
      "hashing the same bytes", kInputs, "lookups",
      [&] {
        for (const std::string &input : inputs)
          manager.DestroyRepresentation(manager.CreateRepresentationFromRawBits(
              IImageRepresentationImpl::kUserTypeImage, input.data(), input.size(),
              QuadChar::kType_Unknown));
        manager.FlushUnferefencedImages();
      },
      [&] {
        for (const std::string &input : inputs)
          hashes += std::hash<std::string_view>()(input);
      });
  benchmark::DoNotOptimize(hashes);
  for (const IImageRepresentation &representation : held)
    manager.DestroyRepresentation(representation);
  manager.FlushUnferefencedImages();
}
BENCHMARK(lookups)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
