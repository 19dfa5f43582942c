// An image file that another program cuts short while a source reads it: the source reports the
// cut (kCGImageStatusUnexpectedEOF, no type, no properties, no image) wherever it falls, and the
// process lives on. The cut is made by the read observer, at the block the test chooses.
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>
#include <ImageIO/ImageIOTesting.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The block size the reader asks for, and the cut the observer makes.
constexpr uint64_t kBlock = uint64_t{4} << 20;
uint64_t gCutBefore = 0;
off_t gCutTo = 0;

void cutFile(int descriptor, uint64_t bytesRead) {
  if (bytesRead != gCutBefore)
    return;
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  ASSERT_EQ(truncate(path.c_str(), gCutTo), 0);
}

class FileCutWhileReadTest : public ::testing::Test {
protected:
  void TearDown() override { ImageIOObserveFileReadsForTesting(nullptr); }

  // A BMP header of a 2,000 × 1,200 picture followed by its 24-bit pixels: 7.2 MB, two blocks.
  fs::path largeBitmap() {
    const fs::path path = scratch_.root() / "large.bmp";
    const uint32_t width = 2000, height = 1200, pixels = width * height * 3;
    std::string header(54, '\0');
    auto put = [&header](std::size_t at, uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i)
        header[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    std::ofstream out(path, std::ios::binary);
    out << header << std::string(pixels, '\x80');
    return path;
  }

  CGImageSourceRef sourceOf(const fs::path &path) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
        static_cast<CFIndex>(path.string().size()), false);
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    CFRelease(url);
    return source;
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(FileCutWhileReadTest, ACutAnywhereIsReportedAndNothingIsReadFromTheShorterFile) {
  struct Cut {
    const char *where;
    uint64_t before;
    off_t to;
  };
  const Cut cuts[] = {{"emptied before the first block", 0, 0},
                      {"cut in the header before the first block", 0, 20},
                      {"cut to one block before the second", kBlock, static_cast<off_t>(kBlock)},
                      {"cut inside the second block", kBlock, static_cast<off_t>(kBlock + 1000)}};
  for (const Cut &cut : cuts) {
    SCOPED_TRACE(cut.where);
    const fs::path path = largeBitmap();
    gCutBefore = cut.before;
    gCutTo = cut.to;
    ImageIOObserveFileReadsForTesting(cutFile);
    CGImageSourceRef source = sourceOf(path);
    ImageIOObserveFileReadsForTesting(nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(cut.to));
    EXPECT_EQ(CGImageSourceGetStatus(source), kCGImageStatusUnexpectedEOF);
    EXPECT_EQ(CGImageSourceGetType(source), nullptr);
    EXPECT_EQ(CGImageSourceGetCount(source), 0u);
    EXPECT_EQ(CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr), nullptr);
    EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
    CFRelease(source);
  }
  // Read whole, the same file is a complete, typed source; a file cut before it was opened is
  // only a shorter file.
  const fs::path path = largeBitmap();
  CGImageSourceRef whole = sourceOf(path);
  EXPECT_EQ(CGImageSourceGetStatus(whole), kCGImageStatusComplete);
  CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(whole, 0, nullptr);
  ASSERT_NE(properties, nullptr);
  CFRelease(properties);
  CFRelease(whole);
  fs::resize_file(path, 10);
  CGImageSourceRef shorter = sourceOf(path);
  EXPECT_NE(CGImageSourceGetStatus(shorter), kCGImageStatusUnexpectedEOF);
  CFRelease(shorter);
}

} // namespace
