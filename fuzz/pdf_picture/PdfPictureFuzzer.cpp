// PDF pictures and image samples from outside: arbitrary bytes drawn as a PDF picture into a small
// Core Graphics graphics (either sense), and images made over arbitrary bytes with arbitrary
// layouts, whose raw bits must have the size raw bits have and which must draw, whole and tiled,
// within the graphics.
//
// The first byte chooses: even, a PDF picture (the rest are its bytes; bit 1 flips the graphics);
// odd, an image: width, height, a choice of component and pixel sizes, row bytes (two bytes), a
// colour space, the bitmap info (two bytes), then the samples.
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 32;

void drawPicture(tbx_fuzz::FuzzInput &input, bool flipped) {
  const std::string_view bytes = input.rest();
  std::vector<unsigned char> pixels(kSide * kSide * 4);
  CGGraphics graphics(pixels.data(), kSide, kSide, kSide * 4, flipped);
  graphics.DrawPictureFormat(Zenth::QuadChar::kType_PDF,
                             Zenth::ByteBuffer(bytes.data(), bytes.size()),
                             Zenth::CoordRect(2, 3, 27, 25), 0);
}

CGColorSpaceRef spaceOf(tbx_fuzz::FuzzInput &input) {
  switch (input.takeChoice(5)) {
  case 0:
    return CGColorSpaceCreateDeviceRGB();
  case 1:
    return CGColorSpaceCreateDeviceGray();
  case 2:
    return CGColorSpaceCreateDeviceCMYK();
  case 3:
    return nullptr;
  default: {
    CGColorSpaceRef base = CGColorSpaceCreateDeviceRGB();
    const size_t colours = static_cast<size_t>(input.takeNumber(2)) % 300 + 1;
    std::vector<unsigned char> table(colours * 3);
    for (unsigned char &byte : table)
      byte = input.takeByte();
    CGColorSpaceRef indexed = CGColorSpaceCreateIndexed(base, colours - 1, table.data());
    CGColorSpaceRelease(base);
    return indexed;
  }
  }
}

void checkImage(tbx_fuzz::FuzzInput &input) {
  static const size_t kComponentBits[] = {1, 2, 4, 5, 8, 16, 32};
  static const size_t kPixelBits[] = {1, 8, 16, 24, 32, 48, 64, 96, 128};
  const size_t width = input.takeByte() % 40 + 1, height = input.takeByte() % 40 + 1;
  const size_t componentBits = kComponentBits[input.takeChoice(std::size(kComponentBits))];
  const size_t pixelBits = kPixelBits[input.takeChoice(std::size(kPixelBits))];
  const size_t rowBytes = static_cast<size_t>(input.takeNumber(2));
  CGColorSpaceRef space = spaceOf(input);
  const auto bitmapInfo = static_cast<CGBitmapInfo>(input.takeNumber(2));
  const std::string_view samples = input.rest();
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, samples.data(), samples.size(), nullptr);
  CGImageRef cgImage =
      CGImageCreate(width, height, componentBits, pixelBits, rowBytes, space, bitmapInfo, provider,
                    nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  if (cgImage == nullptr)
    return;
  for (const bool flipped : {false, true}) {
    CGImagePT image(cgImage, flipped, 1.0);
    long long rawWidth = 0, rawHeight = 0;
    unsigned long long rawRowBytes = 0, byteCount = 0;
    unsigned char *bits = image.GetRawBitsAsBGRA(rawWidth, rawHeight, rawRowBytes, byteCount);
    if (bits == nullptr || rawWidth != static_cast<long long>(width) ||
        rawHeight != static_cast<long long>(height) || rawRowBytes != width * 4 ||
        byteCount != width * 4 * height + 4) {
      std::fprintf(stderr, "pdf picture: raw bits of a %zu x %zu image are wrong\n", width, height);
      std::abort();
    }
    image.DestroyRawBits(bits);
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    CGGraphics graphics(pixels.data(), kSide, kSide, kSide * 4, flipped);
    graphics.DrawImage(Zenth::CoordRect(1, 1, 30, 20), &image);
    graphics.DrawTiledImageFromRect(Zenth::CoordRect(0, 0, 32, 32), &image,
                                    Zenth::CoordRect(0, 0, 3, 2), Zenth::CoordRect(5, 5, 7, 3));
  }
  CGImageRelease(cgImage);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.takeByte();
  if (choice % 2 == 0)
    drawPicture(input, (choice & 2) != 0);
  else
    checkImage(input);
  return 0;
}
