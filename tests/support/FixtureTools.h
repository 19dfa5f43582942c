// Making fixtures with real tools: running one that must succeed, ImageMagick's convert by its
// full path, and a portable pixmap that cjpeg and ImageMagick read.
#pragma once

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tbx_test {

// Runs a fixture tool and fails the test with its messages when it does not succeed.
inline std::string runTool(const std::vector<std::string> &argv) {
  const PeerResult result = runPeer(argv);
  EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.errors;
  return result.output;
}

// ImageMagick's convert by its full path: another program of that name may come first on PATH.
inline const char *const kImageMagickConvert = "/usr/bin/convert";

// A binary PPM of the given size with a colour gradient, as cjpeg and ImageMagick read it.
inline void writePortablePixmap(const std::filesystem::path &path, int width, int height) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bytes += static_cast<char>(x * 255 / (width > 1 ? width - 1 : 1));
      bytes += static_cast<char>(y * 255 / (height > 1 ? height - 1 : 1));
      bytes += static_cast<char>((x + y) & 0xFF);
    }
  writeFile(path, bytes);
}

} // namespace tbx_test
