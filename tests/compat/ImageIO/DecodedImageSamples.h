// Test helper: the first image of a file decoded by the ImageIO stand-in, as 8-bit RGBA samples.
#pragma once

#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <filesystem>
#include <string>

namespace imageio_test {

struct DecodedSamples {
  size_t width = 0;
  size_t height = 0;
  std::string rgba; // 4 bytes a pixel, top row first; empty when no image came
};

// Decoded through an image source over the file's bytes; 32-bit pixels are expected.
inline DecodedSamples decodeFirstImage(const std::filesystem::path &path) {
  const std::string content = tbx_test::readFile(path);
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(content.data()),
                                static_cast<CFIndex>(content.size()));
  CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
  CFRelease(data);
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
  CFRelease(source);
  DecodedSamples decoded;
  if (image == nullptr || CGImageGetBitsPerPixel(image) != 32) {
    CGImageRelease(image);
    return decoded;
  }
  decoded.width = CGImageGetWidth(image);
  decoded.height = CGImageGetHeight(image);
  const auto *samples =
      static_cast<const char *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  for (size_t y = 0; y < decoded.height; ++y)
    decoded.rgba.append(samples + y * CGImageGetBytesPerRow(image), 4 * decoded.width);
  CGImageRelease(image);
  return decoded;
}

} // namespace imageio_test
