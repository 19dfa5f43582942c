// PDF documents read by poppler through the stand-in: pages and their boxes, documents encrypted by
// qpdf with and without a user password, bytes that are no document, and pages drawn into bitmaps
// (against pdftocairo's rendering) and into PDF contexts (where they stay vector, as pdfimages
// sees).
#include <CoreGraphics/CoreGraphics.h>

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/compat/CoreGraphics/BitmapFixtures.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

using cg_test::Bitmap;
using tbx_test::PageSpec;
using tbx_test::pdfOf;
using tbx_test::Raster;

const fs::path kPictures = fs::path(TBX_BUILD_DIR) / "rendering/cg";

// The first page: media box 200 x 100, crop box (20, 10, 100, 50) holding a red and a blue
// rectangle; a green one lies outside the crop box.
const PageSpec kCroppedPage = {"0 0 200 100", "20 10 120 60",
                               "1 0 0 rg 20 10 50 25 re f 0 0 1 rg 70 35 50 25 re f "
                               "0 1 0 rg 0 0 20 10 re f 0 0 1 rg 150 70 40 20 re f"};
const PageSpec kPlainPage = {"0 0 300 400", "", "0.5 0.5 0 rg 0 0 300 400 re f"};

// Returns a document the caller must release, or null when the bytes are not a PDF. A document
// that still needs its password is not null. CFDataCreate copies the bytes, so the string may be a
// temporary, and each object is released here as soon as the next one has been made from it.
CGPDFDocumentRef documentOf(const std::string &bytes) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  CGDataProviderRelease(provider);
  return document;
}

// The document encrypted by qpdf with AES-256 and the passwords given.
std::string encrypted(const tbx_test::ScratchEnvironment &scratch, const std::string &pdf,
                      const std::string &user, const std::string &owner) {
  // The file names are fixed, so a second call in the same scratch folder overwrites the first
  // one's files. That does no harm, because the result is returned as bytes in memory.
  const fs::path plain = scratch.root() / "plain.pdf", locked = scratch.root() / "locked.pdf";
  tbx_test::writeFile(plain, pdf);
  const tbx_test::PeerResult qpdf = tbx_test::runPeer(
      {"qpdf", "--encrypt", user, owner, "256", "--", plain.string(), locked.string()});
  // An ASSERT would not compile here: it returns without a value, and this function returns a
  // string.
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.errors;
  return tbx_test::readFile(locked);
}

// Exact comparison of floating-point values works because the boxes used here are whole numbers,
// which a CGFloat holds without rounding.
void expectBox(CGRect box, CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  EXPECT_EQ(box.origin.x, x);
  EXPECT_EQ(box.origin.y, y);
  EXPECT_EQ(box.size.width, width);
  EXPECT_EQ(box.size.height, height);
}

// Call this only from a running test: outside one, current_test_info() is null.
std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

} // namespace

TEST(CGPDFDocument, PagesAndTheirCropBoxes) {
  CGPDFDocumentRef document = documentOf(pdfOf({kCroppedPage, kPlainPage}));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(CFGetTypeID(document), CGPDFDocumentGetTypeID());
  EXPECT_FALSE(CGPDFDocumentIsEncrypted(document));
  EXPECT_TRUE(CGPDFDocumentIsUnlocked(document));
  // With nothing to unlock, whatever password is given counts as a success.
  EXPECT_TRUE(CGPDFDocumentUnlockWithPassword(document, "anything"));
  ASSERT_EQ(CGPDFDocumentGetNumberOfPages(document), 2u);
  // Pages are numbered from 1, so 0 and 3 are the nearest numbers outside a document of two pages.
  EXPECT_EQ(CGPDFDocumentGetPage(document, 0), nullptr);
  EXPECT_EQ(CGPDFDocumentGetPage(document, 3), nullptr);

  CGPDFPageRef first = CGPDFDocumentGetPage(document, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CGPDFDocumentGetPage(document, 1), first) << "one page object a page";
  EXPECT_EQ(CGPDFPageGetPageNumber(first), 1u);
  EXPECT_EQ(CGPDFPageGetDocument(first), document);
  // The page gives its crop box as two corners, 20 10 120 60, while the rectangle holds origin and
  // size: 120 - 20 = 100 wide and 60 - 10 = 50 high.
  expectBox(CGPDFPageGetBoxRect(first, kCGPDFCropBox), 20, 10, 100, 50);
  CGPDFPageRef second = CGPDFDocumentGetPage(document, 2);
  ASSERT_NE(second, nullptr);
  expectBox(CGPDFPageGetBoxRect(second, kCGPDFCropBox), 0, 0, 300, 400);
  expectBox(CGPDFPageGetBoxRect(second, kCGPDFMediaBox), 0, 0, 300, 400);

  // A page kept beyond its document forgets it.
  CGPDFPageRetain(second);
  // Only the second page was retained, so the first must not be used from here on.
  CGPDFDocumentRelease(document);
  // The page does not keep its document alive: its link reads null afterwards, while its boxes can
  // still be read.
  EXPECT_EQ(CGPDFPageGetDocument(second), nullptr);
  expectBox(CGPDFPageGetBoxRect(second, kCGPDFCropBox), 0, 0, 300, 400);
  CGPDFPageRelease(second);
}

TEST(CGPDFDocument, BytesThatAreNoDocumentGiveNone) {
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  // The size is passed because the array contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(documentOf(std::string(reinterpret_cast<const char *>(png), sizeof png)), nullptr);
  EXPECT_EQ(documentOf(""), nullptr);
  EXPECT_EQ(documentOf("%PDF-1.4\n% nothing more"), nullptr);
  EXPECT_EQ(CGPDFDocumentCreateWithProvider(nullptr), nullptr);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(nullptr), 0u);
  EXPECT_EQ(CGPDFDocumentGetPage(nullptr, 1), nullptr);
  // The null rectangle is a special value, different from an empty one at the origin, so it takes
  // CGRectIsNull to recognise it.
  EXPECT_TRUE(CGRectIsNull(CGPDFPageGetBoxRect(nullptr, kCGPDFCropBox)));
}

TEST(CGPDFDocument, AnEncryptedDocumentOpensWithTheEmptyPasswordOrWaitsForItsOwn) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const std::string pdf = pdfOf({kPlainPage});

  CGPDFDocumentRef open = documentOf(encrypted(scratch, pdf, "", "owner"));
  ASSERT_NE(open, nullptr);
  // Encrypted and unlocked are separate answers: a document that opened without being asked for a
  // password still reports that it is encrypted.
  EXPECT_TRUE(CGPDFDocumentIsEncrypted(open));
  EXPECT_TRUE(CGPDFDocumentIsUnlocked(open));
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(open), 1u);
  EXPECT_NE(CGPDFDocumentGetPage(open, 1), nullptr);
  CGPDFDocumentRelease(open);

  CGPDFDocumentRef locked = documentOf(encrypted(scratch, pdf, "user", "owner"));
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(CGPDFDocumentIsEncrypted(locked));
  EXPECT_FALSE(CGPDFDocumentIsUnlocked(locked));
  // The file has one page, but until it is unlocked the document counts none and hands none out.
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(locked), 0u);
  EXPECT_EQ(CGPDFDocumentGetPage(locked, 1), nullptr);
  EXPECT_FALSE(CGPDFDocumentUnlockWithPassword(locked, ""));
  EXPECT_FALSE(CGPDFDocumentUnlockWithPassword(locked, "wrong"));
  // Unlocking changes this same document, so the pointer held since before now reports its page.
  // The two failed attempts do not stand in the way.
  EXPECT_TRUE(CGPDFDocumentUnlockWithPassword(locked, "user"));
  EXPECT_TRUE(CGPDFDocumentIsUnlocked(locked));
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(locked), 1u);
  EXPECT_NE(CGPDFDocumentGetPage(locked, 1), nullptr);
  CGPDFDocumentRelease(locked);

  // A fresh document is needed, as the previous one was already unlocked with the user password.
  CGPDFDocumentRef byOwner = documentOf(encrypted(scratch, pdf, "user", "owner"));
  EXPECT_TRUE(CGPDFDocumentUnlockWithPassword(byOwner, "owner"));
  CGPDFDocumentRelease(byOwner);
}

TEST(CGPDFDocument, APageDrawsItsCropBoxAsPdftocairoDoes) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const std::string pdf = pdfOf({kCroppedPage});
  const fs::path file = scratch.root() / "page.pdf";
  tbx_test::writeFile(file, pdf);
  // At 72 dots an inch one point becomes one pixel, so the crop box of 100 x 50 points gives a
  // picture of 100 x 50. With -singlefile no page number is added to the name, hence page.png.
  const tbx_test::PeerResult peer =
      tbx_test::runPeer({"pdftocairo", "-png", "-r", "72", "-cropbox", "-singlefile", file.string(),
                         (scratch.root() / "page").string()});
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  const Raster reference = tbx_test::readPngRaster(scratch.root() / "page.png");
  ASSERT_EQ(reference.width(), 100);
  ASSERT_EQ(reference.height(), 50);

  CGPDFDocumentRef document = documentOf(pdf);
  CGPDFPageRef page = CGPDFDocumentGetPage(document, 1);
  Bitmap bitmap(100, 50);
  // pdftocairo puts the page on white, so the bitmap needs the same ground before the two can be
  // compared.
  CGContextSetRGBFillColor(bitmap.context, 1, 1, 1, 1);
  CGContextFillRect(bitmap.context, CGRectMake(0, 0, 100, 50));
  // Drawing uses the page's own coordinates, so the crop box's corner (20, 10) is moved to the
  // bitmap's origin and its far corner (120, 60) lands on (100, 50).
  CGContextTranslateCTM(bitmap.context, -20, -10);
  CGContextDrawPDFPage(bitmap.context, page);
  CGContextFlush(bitmap.context);
  EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference, 2, kPictures, testName()));
  // Raster rows count from the top: row 45 of 50 lies about 4.5 points above the bottom, which is
  // near (25.5, 14.5) on the page, inside the red rectangle.
  EXPECT_EQ(bitmap.raster.pixel(5, 45), 0xFFFF0000u) << "red at the crop box's bottom left";
  CGPDFDocumentRelease(document);
}

TEST(CGPDFDocument, APageDrawnIntoAPdfContextStaysVector) {
  tbx_test::ScratchEnvironment scratch("UTC");
  CGPDFDocumentRef document = documentOf(pdfOf({kCroppedPage}));
  const fs::path output = scratch.root() / "drawn.pdf";
  cairo_surface_t *surface = cairo_pdf_surface_create(output.c_str(), 100, 50);
  cairo_t *cairo = cairo_create(surface);
  CGContextRef context = TBXCGContextCreateWithCairo(cairo, 50);
  // Core Graphics' upright space over the page, with the crop box's corner at the origin.
  cairo_matrix_t upright;
  // Cairo's y runs downwards from the top. This matrix maps y to 50 - y, so 0 falls on the bottom
  // edge and 50 on the top.
  cairo_matrix_init(&upright, 1, 0, 0, -1, 0, 50);
  cairo_set_matrix(cairo, &upright);
  CGContextTranslateCTM(context, -20, -10);
  CGContextDrawPDFPage(context, CGPDFDocumentGetPage(document, 1));
  CGContextRelease(context);
  cairo_destroy(cairo);
  // Finishing the surface writes the rest of the PDF, so it has to happen before pdfimages and
  // pdftocairo read the file.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  CGPDFDocumentRelease(document);

  const tbx_test::PeerResult images = tbx_test::runPeer({"pdfimages", "-list", output.string()});
  ASSERT_EQ(images.exitCode, 0) << images.errors;
  // Only the two header lines: no picture of the page, its rectangles are paths.
  EXPECT_EQ(std::count(images.output.begin(), images.output.end(), '\n'), 2) << images.output;
  const tbx_test::PeerResult peer =
      tbx_test::runPeer({"pdftocairo", "-png", "-r", "72", "-singlefile", output.string(),
                         (scratch.root() / "drawn").string()});
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  const Raster drawn = tbx_test::readPngRaster(scratch.root() / "drawn.png");
  EXPECT_EQ(drawn.pixel(5, 45), 0xFFFF0000u);
  // Column 95, row 5 is near (115.5, 54.5) on the page, inside the blue rectangle. Together with
  // the red corner it shows that the page is neither shifted nor upside down.
  EXPECT_EQ(drawn.pixel(95, 5), 0xFF0000FFu);
}
