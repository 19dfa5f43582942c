// The PDF page recorder: pages drawn through IGraphics come out as complete documents that pdfinfo,
// qpdf and poppler read, with the graphics' origin at the top left; PDF pictures drawn on a page
// stay alive until the recorder goes.
#include "views/graphics/CGGraphics.h"
#include "views/printing/XMacCGPDFDocumentCache.h"
#include "views/printing/XMacPDFRecorder.h"

#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PdfFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"
#include "tests/support/rendering/RenderingComparison.h"

namespace {

namespace fs = std::filesystem;
using Zenth::ByteBuffer;
using Zenth::CoordRect;
using Zenth::CoordSize;

// One page recorded into a new buffer by `draw`.
template <typename Draw> ByteBuffer recordPage(const CoordSize &size, Draw draw) {
  // Declared outside the inner scope because the recorder writes into it by reference. Leaving
  // that scope destroys the recorder, so the document is finished before the buffer is returned.
  ByteBuffer buffer;
  {
    XMacPDFRecorder recorder(buffer, size);
    // Begin and end must enclose the drawing. With no page dictionary the page takes its size from
    // the context.
    CGPDFContextBeginPage(recorder.GetPDFContext(), nullptr);
    draw(recorder);
    CGPDFContextEndPage(recorder.GetPDFContext());
  }
  return buffer;
}

// Writes the bytes to a file, has qpdf check their structure and returns what pdfinfo says. A
// failed check is reported here but does not stop the run, so the caller still gets pdfinfo's
// output. The file name is fixed, so a second call with the same scratch folder overwrites the
// first.
tbx_test::PeerResult pdfinfo(const tbx_test::ScratchEnvironment &scratch, const ByteBuffer &pdf) {
  const fs::path path = scratch.root() / "page.pdf";
  // The length is passed explicitly, since PDF data can hold zero bytes that would end a C string
  // early.
  tbx_test::writeFile(path,
                      std::string(reinterpret_cast<const char *>(pdf.GetBytes()), pdf.GetLength()));
  const tbx_test::PeerResult check = tbx_test::runPeer({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  return tbx_test::runPeer({"pdfinfo", path.string()});
}

TEST(XMacPDFRecorder, AnEmptyPageIsAValidOnePageDocument) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The draw function does nothing, so beginning and ending the page must be enough to produce
  // one.
  const ByteBuffer pdf = recordPage(CoordSize(300, 200), [](XMacPDFRecorder &) {});
  const tbx_test::PeerResult info = pdfinfo(scratch, pdf);
  ASSERT_EQ(info.exitCode, 0) << info.errors;
  // The spaces are part of the match: they follow the column layout of pdfinfo's output.
  EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page size:       300 x 200 pts"), std::string::npos) << info.output;
}

TEST(XMacPDFRecorder, DrawingLandsFromTheTopLeftAndReadsBackAsADocument) {
  const ByteBuffer pdf = recordPage(CoordSize(100, 80), [](XMacPDFRecorder &recorder) {
    recorder.GetGraphics()->SetFillColor(igColor(1, 0, 0, 1));
    recorder.GetGraphics()->DrawRect(kDrawModeFillNonZero, CoordRect(0, 0, 40, 20));
  });
  CGDataProviderRef provider = pdf.CreateCGDataProvider();
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  // The document keeps its own reference to the provider, so the test's can go at once.
  CGDataProviderRelease(provider);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CGPDFDocumentGetNumberOfPages(document), 1U);
  tbx_test::Raster raster(100, 80);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Alpha first in little-endian 32-bit words makes each pixel read as the integer 0xAARRGGBB, the
  // form the checks below compare with.
  CGContextRef bitmap =
      CGBitmapContextCreate(raster.data(), 100, 80, 8, raster.rowBytes(), space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  CGContextDrawPDFPage(bitmap, CGPDFDocumentGetPage(document, 1));
  // The pixels lie in the raster's own memory, so they remain readable after the context is gone.
  CGContextRelease(bitmap);
  CGPDFDocumentRelease(document);
  // The first two points lie inside the 40 × 20 rectangle; (45, 5) is just to its right and (5,
  // 25) just below it. Measured from PDF's own bottom-left origin, the rectangle would cover rows
  // 60 to 79 and (5, 5) would be empty.
  EXPECT_EQ(raster.pixel(5, 5), 0xffff0000U);
  EXPECT_EQ(raster.pixel(35, 15), 0xffff0000U);
  EXPECT_EQ(raster.pixel(45, 5) >> 24, 0U);
  EXPECT_EQ(raster.pixel(5, 25) >> 24, 0U);
}

TEST(XMacPDFRecorder, PicturesDrawnOnAPageStayAliveUntilTheRecorderGoes) {
  const std::string picture = tbx_test::pdfOf({{"0 0 20 20", "", "0 0 1 rg 0 0 20 20 re f"}});
  const ByteBuffer bytes(picture.data(), picture.size());
  // Set inside the draw function and used only there, because the cache is reached through the
  // recorder's graphics and the recorder is gone once recordPage returns.
  XMacCGPDFDocumentCache *cache = nullptr;
  const ByteBuffer pdf = recordPage(CoordSize(100, 100), [&](XMacPDFRecorder &recorder) {
    cache = dynamic_cast<XMacCGPDFDocumentCache *>(recorder.GetGraphics()->GetPDFDocumentCache());
    ASSERT_NE(cache, nullptr);
    // The same bytes are drawn twice, at x 10 and x 40, to show that the second drawing adds a
    // pair of its own instead of reusing the first.
    for (int copy = 0; copy < 2; ++copy)
      EXPECT_TRUE(recorder.GetGraphics()->DrawPictureFormat(
          Zenth::QuadChar::kType_PDF, bytes, CoordRect(10 + 30 * copy, 10, 20, 20), 0));
    // One pair for each drawing: nothing is found again.
    EXPECT_EQ(cache->GetCachedDocumentCount(), 2U);
  });
  // Reads the page back after the recorder and its cached pictures are gone, so the output must
  // not depend on them.
  CGDataProviderRef provider = pdf.CreateCGDataProvider();
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  CGDataProviderRelease(provider);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 1U);
  CGPDFDocumentRelease(document);
}

TEST(XMacCGPDFDocumentCache, KeepsEveryPairFindsNoneAndReleasesThemOnPurge) {
  const std::string picture = tbx_test::pdfOf({{"0 0 20 20", "", ""}});
  const ByteBuffer bytes(picture.data(), picture.size());
  XMacCGPDFDocumentCache cache;
  CGDataProviderRef provider = bytes.CreateCGDataProvider();
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  ASSERT_NE(document, nullptr);
  // The cache takes over one reference to each object, so an extra one is made for it to keep. The
  // test's own references keep both objects alive after the purge, when their counts are read.
  CGPDFDocumentRetain(document);
  CGDataProviderRetain(provider);
  // Taken after the extra references and before caching, so the counts already include the share
  // the cache will own.
  const CFIndex documentCount = CFGetRetainCount(document);
  const CFIndex providerCount = CFGetRetainCount(provider);
  cache.CacheCGPDFDocument(bytes, document, provider);

  CGPDFDocumentRef found = nullptr;
  CGDataProviderRef foundProvider = nullptr;
  // The very bytes just cached are still not found, and both results stay null.
  EXPECT_FALSE(cache.FindCachedCGPDFDocument(bytes, found, foundProvider));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(foundProvider, nullptr);
  // Unchanged, so neither storing the document nor looking for it took a further reference.
  EXPECT_EQ(CFGetRetainCount(document), documentCount);

  cache.Purge();
  EXPECT_EQ(cache.GetCachedDocumentCount(), 0U);
  // Exactly one reference less for each: the purge gives up the one handed over and leaves the
  // test's own, released below.
  EXPECT_EQ(CFGetRetainCount(document), documentCount - 1);
  EXPECT_EQ(CFGetRetainCount(provider), providerCount - 1);
  CGPDFDocumentRelease(document);
  CGDataProviderRelease(provider);
}

} // namespace
