// Images backed by shared representations: made from encoded bytes by type, cloned without a
// second decoding, read-only, PDF pictures drawn as vectors and read back as pdftocairo renders
// them, and large bitmaps drawn in part through the image cache.
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageCache.h"
#include "views/graphics/ImageRepresentationManager.h"

#include "tests/support/PdfFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"
#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/EncodedImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using tbx_test::Raster;
using Zenth::CoordRect;
using Zenth::QuadChar;

const fs::path kRenderings = fs::path(TBX_BUILD_DIR) / "rendering/backed-images";

// Straight-alpha B, G, R, A pixels; noisy ones make a JPEG too large to be drawn uncached.
std::vector<unsigned char> pixelsOf(int width, int height, bool noisy) {
  std::vector<unsigned char> pixels;
  // A fixed seed gives the same noise, and so the same encoded size, on each run. The unsigned
  // multiplication wraps by definition.
  unsigned seed = 12345;
  for (int index = 0; index < width * height; ++index) {
    seed = seed * 1103515245 + 12345;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    const auto noise = static_cast<unsigned char>(seed >> 16);
    if (noisy)
      pixels.insert(pixels.end(), {noise, static_cast<unsigned char>(noise * 7),
                                   static_cast<unsigned char>(noise * 13), 255});
    else
      pixels.insert(pixels.end(), {static_cast<unsigned char>(index),
                                   static_cast<unsigned char>(index / width * 9), 90,
                                   static_cast<unsigned char>(128 + index % 100)});
  }
  return pixels;
}

std::unique_ptr<CGImagePT> imageOf(int width, int height, bool noisy) {
  std::vector<unsigned char> pixels = pixelsOf(width, height, noisy);
  return std::unique_ptr<CGImagePT>(
      CGImagePT::CreateWithBGRABits(pixels.data(), width, height, width * 4));
}

std::string encoded(int width, int height, bool noisy, bool jpeg) {
  return encodedImage(*imageOf(width, height, noisy), jpeg);
}

// The result is null when the bytes are not accepted under the given type, so callers test it
// before use.
std::unique_ptr<CGImagePT> backed(const std::string &bytes, QuadChar type) {
  return std::unique_ptr<CGImagePT>(
      CGImagePT::CreateFromEncodedRawBits(bytes.data(), bytes.size(), type));
}

// Copies the pixels out so that the buffer can go straight back to the image that handed it out.
// Width and height are set by the call and are not inputs.
std::vector<unsigned char> rawBits(IImage &image, long long &width, long long &height) {
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  std::vector<unsigned char> copy(bits, bits + rowBytes * static_cast<unsigned long long>(height));
  image.DestroyRawBits(bits);
  return copy;
}

void flush() {
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

} // namespace

TEST(BackedImages, BitmapBytesDecodeAsUnknownAndNotAsPng) {
  const std::string png = encoded(12, 7, false, false);
  // The same bytes are refused under the PNG type and accepted as unknown; the type passed in
  // decides, not the content alone.
  EXPECT_EQ(backed(png, QuadChar::kType_PNG), nullptr);
  const std::unique_ptr<CGImagePT> image = backed(png, QuadChar::kType_Unknown);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsBackedByRepresentation());
  EXPECT_TRUE(image->UsesImageModeRendering());
  EXPECT_EQ(image->PixelSize().width.Value(), 12);
  EXPECT_EQ(image->PixelSize().height.Value(), 7);
  EXPECT_EQ(image->EffectiveScaling().Value(), 1);
  EXPECT_TRUE(image->CanGetEncodedBytes());
  // The string is built with an explicit length because encoded data contains zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(image->GetEncodedBytes()),
                        image->GetEncodedByteLength()),
            png);
  EXPECT_EQ(image->CreateIGraphics(), nullptr) << "shared decoded data is read-only";
  // The raw bits are the pixels the PNG holds: those of the image it was made of.
  long long width = 0, height = 0;
  const std::vector<unsigned char> bits = rawBits(*image, width, height);
  // Both sides are read back through the same call, so the comparison is exact and needs no
  // tolerance. Comparing with the straight-alpha values of pixelsOf would bring in the rounding of
  // premultiplied pixels.
  EXPECT_EQ(bits, rawBits(*imageOf(12, 7, false), width, height));

  // Constant alpha leaves shared data alone.
  image->ApplyConstantAlphaToImage(0.5f);
  // Halving the alpha would have changed each pixel, as they have alphas of 128 and up; equal bits
  // show the call had no effect.
  EXPECT_EQ(rawBits(*image, width, height), bits);
  EXPECT_TRUE(image->IsBackedByRepresentation());
  flush();
}

TEST(BackedImages, TurningTheSenseKeepsThePictureAndLeavesTheSharedDataAlone) {
  const std::string png = encoded(9, 6, false, false);
  const std::unique_ptr<CGImagePT> image = backed(png, QuadChar::kType_Unknown);
  // A second image made from the same bytes serves as the witness: its pixels must still match
  // exactly after the first has been turned.
  const std::unique_ptr<CGImagePT> other = backed(png, QuadChar::kType_Unknown);
  ASSERT_NE(image, nullptr);
  long long width = 0, height = 0;
  const std::vector<unsigned char> before = rawBits(*image, width, height);
  image->FlipImageSense();
  EXPECT_TRUE(image->IsFlipped());
  EXPECT_FALSE(image->IsBackedByRepresentation()) << "the turned rows are its own";
  // Upright as before, within what premultiplying translucent pixels loses.
  const std::vector<unsigned char> after = rawBits(*image, width, height);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t index = 0; index < after.size(); ++index)
    ASSERT_LE(std::abs(after[index] - before[index]), 2) << "byte " << index;
  EXPECT_EQ(rawBits(*other, width, height), before);
  flush();
}

TEST(BackedImages, ClonesShareTheDecodingButNotTheFilePath) {
  const std::string png = encoded(5, 5, false, false);
  const std::unique_ptr<CGImagePT> image = backed(png, QuadChar::kType_Unknown);
  ASSERT_NE(image, nullptr);
  Zenth::UniversalPath path;
  path.posixPath = u"/pictures/a.png";
  image->SetFilePath(path);
  // Clone hands over a new object through its interface type, so it is cast back and owned here.
  const std::unique_ptr<CGImagePT> clone(static_cast<CGImagePT *>(image->Clone()));
  EXPECT_TRUE(clone->GetRepresentation().SharesWith(image->GetRepresentation()));
  // One reference from each of the two images; a holder that counted beyond them would raise this.
  EXPECT_EQ(image->GetRepresentation()->ReferenceCount(), 2);
  EXPECT_EQ(clone->GetCGImage(), image->GetCGImage()) << "one decoding";
  EXPECT_FALSE(clone->HasFilePath());
  EXPECT_TRUE(image->HasFilePath());
  flush();
}

TEST(BackedImages, PdfPicturesDrawAsVectorsAndReadBackAsPdftocairoRendersThem) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // A yellow page with red at the lower left and blue at the upper right, in PDF coordinates with
  // y upwards. Turning the picture upside down, mirroring it or rotating it by half a turn each
  // gives a different result, so a wrong orientation cannot pass.
  const std::string pdf = tbx_test::pdfOf(
      {{"0 0 100 50", "",
        "1 1 0 rg 0 0 100 50 re f 1 0 0 rg 0 0 50 25 re f 0 0 1 rg 50 25 50 25 re f"}});
  const std::unique_ptr<CGImagePT> image = backed(pdf, QuadChar::kType_PDF);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->UsesImageModeRendering());
  EXPECT_EQ(image->PixelSize().width.Value(), 100);
  EXPECT_EQ(image->PixelSize().height.Value(), 50);

  Raster raster(100, 50);
  CGGraphics graphics(raster.data(), 100, 50, raster.rowBytes(), false);
  std::vector<std::string> log;
  // The log records the context's calls during this one drawing, which tells a page drawn as
  // vectors from a bitmap that merely looks the same.
  TBXCGContextSetCallLog(graphics.GetCGContext(), &log);
  graphics.DrawImage(CoordRect(0, 0, 100, 50), image.get());
  // Detached before the test ends: log is declared after graphics and so is destroyed first, which
  // would leave the context with a dangling pointer.
  TBXCGContextSetCallLog(graphics.GetCGContext(), nullptr);
  bool page = false, bitmap = false;
  for (const std::string &line : log) {
    // rfind with position 0 can match just at the start of the line, so this is a prefix test.
    page |= line.rfind("CGContextDrawPDFPage(", 0) == 0;
    bitmap |= line.rfind("CGContextDrawImage(", 0) == 0;
  }
  EXPECT_TRUE(page);
  EXPECT_FALSE(bitmap);

  const fs::path file = scratch.root() / "picture.pdf";
  tbx_test::writeFile(file, pdf);
  // At 72 dots per inch one point is one pixel, which makes the reference 100 by 50 like the
  // image. With -singlefile no page number is added, so the output is picture.png.
  const tbx_test::PeerResult peer =
      tbx_test::runPeer({"pdftocairo", "-png", "-r", "72", "-singlefile", file.string(),
                         (scratch.root() / "picture").string()});
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  const Raster reference = tbx_test::readPngRaster(scratch.root() / "picture.png");
  long long width = 0, height = 0;
  const std::vector<unsigned char> bits = rawBits(*image, width, height);
  ASSERT_EQ(width, reference.width());
  ASSERT_EQ(height, reference.height());
  int worst = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int channel = 0; channel < 4; ++channel) {
        // Channel 0 is the lowest byte of the reference pixel and is compared with the first byte
        // of the raw bits, blue. The index on the other side takes the rows to be packed, width *
        // 4 bytes each.
        const int theirs = static_cast<int>(reference.pixel(x, y) >> (8 * channel) & 0xFF);
        worst = std::max(worst, std::abs(bits[(y * width + x) * 4 + channel] - theirs));
      }
  EXPECT_LE(worst, 2);
  flush();
}

TEST(BackedImages, PartsOfLargeBitmapsAreDrawnThroughTheCache) {
  const std::string jpeg = encoded(400, 400, true, true);
  // Guards the premise of the test: with a smaller file the drawing might bypass the cache and the
  // byte counts below would say nothing.
  ASSERT_GT(jpeg.size(), 65535u);
  const std::unique_ptr<CGImagePT> image = backed(jpeg, QuadChar::kType_Unknown);
  ASSERT_NE(image, nullptr);
  IImageCache &cache = IImageCache::DefaultCache();
  // The default cache is shared across the process, so the test looks at growth from here and not
  // at absolute totals.
  const std::int64_t before = cache.TotalBytes();
  Raster raster(40, 30);
  CGGraphics graphics(raster.data(), 40, 30, raster.rowBytes(), false);
  // Source and target are both 40 by 30, so nothing is scaled. The cache should grow by 4800
  // bytes, where the whole picture would take 400 * 400 * 4 = 640000.
  graphics.DrawImageFromRect(CoordRect(0, 0, 40, 30), image.get(), CoordRect(10, 10, 40, 30));
  EXPECT_EQ(cache.TotalBytes(), before + 40 * 30 * 4) << "a crop the size of the target";
  // The crop drawn is the cached one: the same pixels as an uncached crop.
  Raster direct(40, 30);
  CGGraphics uncached(direct.data(), 40, 30, direct.rowBytes(), false);
  // Wraps the same decoded picture without its representation, so this drawing cannot use the
  // cached crop.
  const std::unique_ptr<CGImagePT> plain(new CGImagePT(image->GetCGImage(), false, 1.0));
  uncached.DrawImageFromRect(CoordRect(0, 0, 40, 30), plain.get(), CoordRect(10, 10, 40, 30));
  EXPECT_TRUE(tbx_test::renderingsMatch(raster, direct, 1, kRenderings, "cached-crop"));
  // Repeats the identical drawing; an unchanged total means no second crop was stored.
  graphics.DrawImageFromRect(CoordRect(0, 0, 40, 30), image.get(), CoordRect(10, 10, 40, 30));
  EXPECT_EQ(cache.TotalBytes(), before + 40 * 30 * 4) << "drawn again from the same crop";
  flush();
}
