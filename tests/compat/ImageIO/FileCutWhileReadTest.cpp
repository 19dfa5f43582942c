// An image file that another program cuts short while a source reads it: the source reports the
// cut (kCGImageStatusUnexpectedEOF, no type, no properties, no image) from the query that meets it
// on, wherever it falls, and the process lives on. The cut is made by the read observer, before
// the first read at or past the offset the test chooses.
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

// An offset far past every header: only decoding the picture reads there.
constexpr uint64_t kBlock = uint64_t{4} << 20;
// The cut the observer makes, once.
uint64_t gCutAt = 0;
off_t gCutTo = 0;
bool gCutMade = false;

void cutFile(int descriptor, uint64_t offset) {
  if (offset < gCutAt || gCutMade)
    return;
  gCutMade = true;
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

  // Everything the source tells once the file was found cut.
  void expectCutReported(CGImageSourceRef source) {
    EXPECT_EQ(CGImageSourceGetStatus(source), kCGImageStatusUnexpectedEOF);
    EXPECT_EQ(CGImageSourceGetType(source), nullptr);
    EXPECT_EQ(CGImageSourceGetCount(source), 0u);
    EXPECT_EQ(CGImageSourceCopyProperties(source, nullptr), nullptr);
    EXPECT_EQ(CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr), nullptr);
    EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(FileCutWhileReadTest, ACutAnywhereIsReportedAndNothingIsReadFromTheShorterFile) {
  struct Cut {
    const char *where;
    uint64_t at;
    off_t to;
  };
  // Cuts before the first read are met as the source types the file; cuts past the header only
  // as the picture is decoded, the header having been read whole before.
  const Cut cuts[] = {
      {"emptied before the first read", 0, 0},
      {"cut in the header before the first read", 0, 20},
      {"cut to 4 MiB as the decoder reads past it", kBlock, static_cast<off_t>(kBlock)},
      {"cut inside the pixels as the decoder reads past 4 MiB", kBlock,
       static_cast<off_t>(kBlock + 1000)}};
  for (const Cut &cut : cuts) {
    SCOPED_TRACE(cut.where);
    const fs::path path = largeBitmap();
    gCutAt = cut.at;
    gCutTo = cut.to;
    gCutMade = false;
    ImageIOObserveFileReadsForTesting(cutFile);
    CGImageSourceRef source = sourceOf(path);
    ASSERT_NE(source, nullptr);
    if (cut.at > 0) {
      EXPECT_EQ(CGImageSourceGetStatus(source), kCGImageStatusComplete);
      CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
      EXPECT_NE(properties, nullptr);
      if (properties != nullptr)
        CFRelease(properties);
      EXPECT_FALSE(gCutMade);
      EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
    }
    ImageIOObserveFileReadsForTesting(nullptr);
    EXPECT_TRUE(gCutMade);
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(cut.to));
    expectCutReported(source);
    CFRelease(source);
  }
  // Read whole, the same file is a complete, typed source that decodes; a file cut before it was
  // opened is only a shorter file.
  const fs::path path = largeBitmap();
  CGImageSourceRef whole = sourceOf(path);
  EXPECT_EQ(CGImageSourceGetStatus(whole), kCGImageStatusComplete);
  CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(whole, 0, nullptr);
  ASSERT_NE(properties, nullptr);
  CFRelease(properties);
  CGImageRef image = CGImageSourceCreateImageAtIndex(whole, 0, nullptr);
  ASSERT_NE(image, nullptr);
  CGImageRelease(image);
  CFRelease(whole);
  fs::resize_file(path, 10);
  CGImageSourceRef shorter = sourceOf(path);
  EXPECT_NE(CGImageSourceGetStatus(shorter), kCGImageStatusUnexpectedEOF);
  CFRelease(shorter);
}

// A cut that no read meets (the header was read before it) is found by the file's size: the next
// query reports it rather than reading on in a file that is no longer the one typed.
TEST_F(FileCutWhileReadTest, ACutAfterTheHeaderWasReadIsReportedByTheNextQuery) {
  const fs::path path = largeBitmap();
  CGImageSourceRef source = sourceOf(path);
  ASSERT_EQ(CGImageSourceGetStatus(source), kCGImageStatusComplete);
  fs::resize_file(path, kBlock);
  expectCutReported(source);
  CFRelease(source);
}

} // namespace
