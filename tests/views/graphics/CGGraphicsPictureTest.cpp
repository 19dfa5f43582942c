// PDF pictures drawn through the Core Graphics back end: page 1 stretched from its crop box into
// the rect (against pdftocairo rendering the same), bytes of another format, encrypted documents
// with and without a user password, and the owner's document cache.
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGPDFDocumentCache.h"

#include "tests/support/PdfFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"
#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using tbx_test::PageSpec;
using tbx_test::Raster;
using Zenth::ByteBuffer;
using Zenth::CoordRect;
using Zenth::QuadChar;

const fs::path kPictures = fs::path(TBX_BUILD_DIR) / "rendering/cg-graphics-pictures";

// Crop box 100 x 50 at (20, 10): red in its bottom-left quarter, blue in its top-right one, and
// green outside it; a second page is all black.
const PageSpec kPage = {"0 0 200 100", "20 10 120 60",
                        "1 0 0 rg 20 10 50 25 re f 0 0 1 rg 70 35 50 25 re f "
                        "0 1 0 rg 0 0 20 10 re f"};
const PageSpec kBlackPage = {"0 0 100 50", "", "0 0 0 rg 0 0 100 50 re f"};

ByteBuffer bytesOf(const std::string &text) {
  return ByteBuffer(text.data(), text.size());
}

std::string encrypted(const tbx_test::ScratchEnvironment &scratch, const std::string &pdf,
                      const std::string &user) {
  const fs::path plain = scratch.root() / "plain.pdf", locked = scratch.root() / "locked.pdf";
  tbx_test::writeFile(plain, pdf);
  const tbx_test::PeerResult qpdf = tbx_test::runPeer(
      {"qpdf", "--encrypt", user, "owner", "256", "--", plain.string(), locked.string()});
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.errors;
  return tbx_test::readFile(locked);
}

bool drawsNothing(const Raster &raster) {
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x)
      if (raster.pixel(x, y) != 0)
        return false;
  return true;
}

// Draws the picture into a 60 x 60 bitmap; whether it was drawn.
bool drawPicture(const ByteBuffer &bytes, QuadChar type, Raster &raster,
                 CGPDFDocumentCache *cache = nullptr) {
  CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
  graphics.SetPDFDocumentCache(cache);
  return graphics.DrawPictureFormat(type, bytes, CoordRect(0, 0, 60, 60), 0);
}

// A cache that keeps what it is given and answers from it when asked to.
class RecordingCache : public CGPDFDocumentCache {
public:
  ~RecordingCache() override { Purge(); }
  void CacheCGPDFDocument(const ByteBuffer &bytes, CGPDFDocumentRef document,
                          CGDataProviderRef provider) override {
    ++cached;
    Purge();
    keptBytes = bytes;
    keptDocument = document;
    keptProvider = provider;
  }
  bool FindCachedCGPDFDocument(const ByteBuffer &bytes, CGPDFDocumentRef &document,
                               CGDataProviderRef &provider) override {
    ++asked;
    if (!answers || keptDocument == nullptr || !(bytes == keptBytes))
      return false;
    document = keptDocument;
    provider = keptProvider;
    return true;
  }
  void Purge() override {
    CGPDFDocumentRelease(keptDocument);
    CGDataProviderRelease(keptProvider);
    keptDocument = nullptr;
    keptProvider = nullptr;
  }

  bool answers = false;
  int asked = 0, cached = 0;
  ByteBuffer keptBytes;
  CGPDFDocumentRef keptDocument = nullptr;
  CGDataProviderRef keptProvider = nullptr;
};

} // namespace

TEST(CGGraphicsPictures, OnlyPdfIsAPictureFormat) {
  Raster raster(60, 60);
  CGGraphics graphics(raster.data(), 60, 60, raster.rowBytes(), false);
  EXPECT_TRUE(graphics.CanDrawPictureFormat(QuadChar::kType_PDF));
  EXPECT_FALSE(graphics.CanDrawPictureFormat(QuadChar::kType_PNG));
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_FALSE(drawPicture(ByteBuffer(png, sizeof png), QuadChar::kType_PDF, raster));
  EXPECT_FALSE(drawPicture(bytesOf(tbx_test::pdfOf({kPage})), QuadChar::kType_PNG, raster));
  EXPECT_FALSE(drawPicture(ByteBuffer(), QuadChar::kType_PDF, raster));
  EXPECT_TRUE(drawsNothing(raster));
}

TEST(CGGraphicsPictures, PageOneIsStretchedFromItsCropBoxIntoTheRect) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const std::string pdf = tbx_test::pdfOf({kPage, kBlackPage});
  const fs::path file = scratch.root() / "picture.pdf";
  tbx_test::writeFile(file, pdf);
  // pdftocairo scales the crop box to 200 x 200: by 2 across and 4 down.
  const tbx_test::PeerResult peer = tbx_test::runPeer(
      {"pdftocairo", "-png", "-cropbox", "-scale-to-x", "200", "-scale-to-y", "200", "-singlefile",
       "-f", "1", "-l", "1", file.string(), (scratch.root() / "picture").string()});
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  const Raster page = tbx_test::readPngRaster(scratch.root() / "picture.png");
  ASSERT_EQ(page.width(), 200);
  ASSERT_EQ(page.height(), 200);
  // On white, placed at (10, 20) of a 220 x 230 drawing, so that a misplaced page shows.
  auto scene = [&](IGraphics &graphics) {
    graphics.SetFillColor(igColor::kWhite);
    graphics.DrawRect(2, CoordRect(0, 0, 220, 230));
    EXPECT_TRUE(graphics.DrawPictureFormat(QuadChar::kType_PDF, bytesOf(pdf),
                                           CoordRect(10, 20, 200, 200), 0));
  };
  auto reference = [&](cairo_t *cairo) {
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char *>(page.data()), CAIRO_FORMAT_ARGB32, 200, 200, 800);
    cairo_set_source_surface(cairo, surface, 10, 20);
    cairo_paint(cairo);
    cairo_surface_destroy(surface);
  };
  for (const graphics_test::Variant &variant : graphics_test::kVariants) {
    if (variant.scale != 1)
      continue;
    const std::string name = std::string("stretched-") + variant.name;
    EXPECT_TRUE(tbx_test::renderingsMatch(graphics_test::render(variant, 220, 230, scene),
                                          graphics_test::reference(variant, 220, 230, reference), 2,
                                          kPictures, name));
  }
}

TEST(CGGraphicsPictures, AnEncryptedPictureDrawsOnlyWithTheEmptyUserPassword) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const std::string pdf = tbx_test::pdfOf({kBlackPage});
  Raster open(60, 60), locked(60, 60);
  EXPECT_TRUE(drawPicture(bytesOf(encrypted(scratch, pdf, "")), QuadChar::kType_PDF, open));
  EXPECT_EQ(open.pixel(30, 30), 0xFF000000u);
  EXPECT_FALSE(drawPicture(bytesOf(encrypted(scratch, pdf, "user")), QuadChar::kType_PDF, locked));
  EXPECT_TRUE(drawsNothing(locked));
}

TEST(CGGraphicsPictures, TheCacheIsAskedFirstAndGivenEveryNewDocument) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const ByteBuffer pdf = bytesOf(tbx_test::pdfOf({kBlackPage}));
  RecordingCache cache;
  Raster first(60, 60);
  EXPECT_TRUE(drawPicture(pdf, QuadChar::kType_PDF, first, &cache));
  EXPECT_EQ(cache.asked, 1);
  EXPECT_EQ(cache.cached, 1);
  EXPECT_NE(cache.keptDocument, nullptr);

  // A cache that answers: its document is drawn, and nothing new is handed over.
  cache.answers = true;
  Raster second(60, 60);
  EXPECT_TRUE(drawPicture(pdf, QuadChar::kType_PDF, second, &cache));
  EXPECT_EQ(cache.asked, 2);
  EXPECT_EQ(cache.cached, 1);
  EXPECT_EQ(second.pixel(30, 30), 0xFF000000u);

  // A document that does not draw is handed over all the same.
  const ByteBuffer locked = bytesOf(encrypted(scratch, tbx_test::pdfOf({kBlackPage}), "user"));
  Raster third(60, 60);
  EXPECT_FALSE(drawPicture(locked, QuadChar::kType_PDF, third, &cache));
  EXPECT_EQ(cache.cached, 2);
  EXPECT_TRUE(cache.keptBytes == locked);
}
