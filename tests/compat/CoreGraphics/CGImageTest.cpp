// PNG images read through data providers made from files: sizes agree with pngcheck, and damaged
// or missing data gives no image.
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

const fs::path kImages = fs::path(TBX_SOURCE_DIR) / "tests/compat/CoreGraphics/images";

// The caller owns the URL and releases it. The byte count is passed because the call takes a
// length, not a terminated string. The last argument declares the path to be no directory, and
// that holds for the scratch folder used further down as well.
CFURLRef createFileURL(const fs::path &path) {
  const std::string text = path.string();
  return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                 reinterpret_cast<const UInt8 *>(text.data()),
                                                 static_cast<CFIndex>(text.size()), false);
}

// The image of a file, or null; the provider and URL are released here.
CGImageRef imageOfFile(const fs::path &path) {
  CFURLRef url = createFileURL(path);
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  // Released ahead of the null check, so the early return for an unreadable file leaks nothing.
  CFRelease(url);
  if (!provider)
    return nullptr;
  CGImageRef image =
      CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

TEST(CGImage, SizesOfValidImagesAgreeWithPngcheck) {
  for (const char *name : {"rgba-3x2.png", "palette-5x7.png", "grey16-11x4.png"}) {
    const tbx_test::PeerResult peer = tbx_test::runPeer({"pngcheck", (kImages / name).string()});
    ASSERT_EQ(peer.exitCode, 0) << name << peer.output;
    std::smatch size;
    // A report containing "(3x2," gives "3" as the first group and "2" as the second. The matches
    // point into peer.output, so peer has to outlive them.
    ASSERT_TRUE(std::regex_search(peer.output, size, std::regex("\\((\\d+)x(\\d+),")))
        << peer.output;
    CGImageRef image = imageOfFile(kImages / name);
    // Stops here on null, since a null image reports a size of 0 and would only blur the failure.
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(CGImageGetWidth(image), std::stoul(size[1])) << name;
    EXPECT_EQ(CGImageGetHeight(image), std::stoul(size[2])) << name;
    CGImageRelease(image);
  }
}

TEST(CGImage, DamagedMissingOrForeignDataGivesNoImage) {
  tbx_test::ScratchEnvironment scratch("UTC");
  tbx_test::writeFile(scratch.root() / "text.png", "not a picture at all");
  tbx_test::writeFile(scratch.root() / "empty.png", "");
  // A null from imageOfFile does not tell whether the provider or the decoder refused, so the
  // checks after these three call each function directly.
  EXPECT_EQ(imageOfFile(kImages / "truncated.png"), nullptr);
  EXPECT_EQ(imageOfFile(scratch.root() / "text.png"), nullptr);
  EXPECT_EQ(imageOfFile(scratch.root() / "empty.png"), nullptr);

  CFURLRef missing = createFileURL(scratch.root() / "missing.png");
  EXPECT_EQ(CGDataProviderCreateWithURL(missing), nullptr);
  CFRelease(missing);
  CFURLRef folder = createFileURL(scratch.root());
  EXPECT_EQ(CGDataProviderCreateWithURL(folder), nullptr);
  CFRelease(folder);
  EXPECT_EQ(CGDataProviderCreateWithURL(nullptr), nullptr);

  EXPECT_EQ(CGImageCreateWithPNGDataProvider(nullptr, nullptr, false, kCGRenderingIntentDefault),
            nullptr);
  EXPECT_EQ(CGImageGetWidth(nullptr), 0u);
  EXPECT_EQ(CGImageGetHeight(nullptr), 0u);
  CGImageRelease(nullptr);
}

TEST(CGImage, AFileProviderHoldsTheFilesBytes) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The explicit length keeps the zero byte: without it the string would end after "a" and hold
  // one byte instead of four.
  tbx_test::writeFile(scratch.root() / "bytes.bin", std::string("a\0b\xff", 4));
  CFURLRef url = createFileURL(scratch.root() / "bytes.bin");
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  CFRelease(url);
  ASSERT_NE(provider, nullptr);
  // The copy is a reference of its own, released separately from the provider.
  CFDataRef data = CGDataProviderCopyData(provider);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                        static_cast<size_t>(CFDataGetLength(data))),
            std::string("a\0b\xff", 4));
  CFRelease(data);
  CGDataProviderRelease(provider);
}

} // namespace
