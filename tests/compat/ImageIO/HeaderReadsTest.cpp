// Header queries of an image file read its header, not the file: a picture of every format that
// headers are read field by field or through its codec, followed by gigabytes of a sparse tail,
// tells its type, count and size while the process reads less than a mebibyte (the bytes the
// kernel counts as read by this process, /proc/self/io).
#include "tests/support/FixtureTools.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kSparseSize = uintmax_t{3} << 30;

// The bytes this process has read through read() and pread() so far.
uint64_t bytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:")
      return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

int64_t integerOf(CFDictionaryRef properties, CFStringRef key) {
  int64_t value = 0;
  const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(properties, key));
  if (number != nullptr)
    CFNumberGetValue(number, kCFNumberSInt64Type, &value);
  return value;
}

TEST(HeaderReads, ReadTheHeaderOfAFileOfGigabytes) {
  tbx_test::ScratchEnvironment scratch;
  const char *const formats[] = {"jpg", "png", "gif", "tif", "bmp", "psd"};
  for (const char *format : formats) {
    SCOPED_TRACE(format);
    const fs::path path = scratch.root() / (std::string("picture.") + format);
    tbx_test::runTool(
        {tbx_test::kImageMagickConvert, "-size", "64x48", "gradient:red-blue", path.string()});
    fs::resize_file(path, kSparseSize);
    const uint64_t before = bytesReadByThisProcess();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
        static_cast<CFIndex>(path.string().size()), false);
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    CFRelease(url);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(CGImageSourceGetStatus(source), kCGImageStatusComplete);
    EXPECT_NE(CGImageSourceGetType(source), nullptr);
    EXPECT_EQ(CGImageSourceGetCount(source), 1u);
    CFDictionaryRef sourceProperties = CGImageSourceCopyProperties(source, nullptr);
    ASSERT_NE(sourceProperties, nullptr);
    EXPECT_EQ(integerOf(sourceProperties, kCGImagePropertyFileSize),
              static_cast<int64_t>(kSparseSize));
    CFRelease(sourceProperties);
    CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(integerOf(properties, kCGImagePropertyPixelWidth), 64);
    EXPECT_EQ(integerOf(properties, kCGImagePropertyPixelHeight), 48);
    CFRelease(properties);
    CFRelease(source);
    EXPECT_LT(bytesReadByThisProcess() - before, uint64_t{1} << 20);
    fs::remove(path);
  }
}

} // namespace
