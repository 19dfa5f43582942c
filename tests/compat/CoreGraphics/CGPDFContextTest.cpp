// PDF contexts over cairo's PDF surface: pages written through a data consumer, read back by
// pdfinfo, qpdf and poppler, each page starting from a fresh graphics state, a media box away from
// the origin, and a consumer that refuses bytes.
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/compat/CoreGraphics/BitmapFixtures.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(CFDataRef data) {
  return {reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
          static_cast<size_t>(CFDataGetLength(data))};
}

CGPDFDocumentRef documentOf(CFDataRef data) {
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CGPDFDocumentRef document = CGPDFDocumentCreateWithProvider(provider);
  CGDataProviderRelease(provider);
  return document;
}

fs::path written(const tbx_test::ScratchEnvironment &scratch, const std::string &bytes) {
  const fs::path path = scratch.root() / "pages.pdf";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The colour at (x, y) of page `page` drawn into a bitmap of its size.
uint32_t pixelOfPage(CGPDFDocumentRef document, size_t page, int width, int height, int x, int y) {
  cg_test::Bitmap bitmap(width, height);
  CGContextDrawPDFPage(bitmap.context, CGPDFDocumentGetPage(document, page));
  return bitmap.raster.pixel(x, y);
}

TEST(CGPDFContextTest, PagesReachTheConsumerAsAValidDocument) {
  tbx_test::ScratchEnvironment scratch("UTC");
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(data);
  const CGRect mediaBox{{0, 0}, {200, 100}};
  CGContextRef context = CGPDFContextCreate(consumer, &mediaBox, nullptr);
  CGDataConsumerRelease(consumer);
  ASSERT_NE(context, nullptr);
  const CGFloat colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto &colour : colours) {
    CGPDFContextBeginPage(context, nullptr);
    // Each page starts from the first state, so the scale left by the page before has gone.
    CGContextSetRGBFillColor(context, colour[0], colour[1], colour[2], 1);
    CGContextFillRect(context, CGRectMake(0, 0, 50, 50));
    CGContextScaleCTM(context, 4, 4);
    CGPDFContextEndPage(context);
  }
  CGPDFContextClose(context);
  CGContextRelease(context);

  const std::string pdf = bytesOf(data);
  const fs::path path = written(scratch, pdf);
  const tbx_test::PeerResult info = tbx_test::runPeer({"pdfinfo", path.string()});
  ASSERT_EQ(info.exitCode, 0) << info.errors;
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page size:       200 x 100 pts"), std::string::npos) << info.output;
  const tbx_test::PeerResult check = tbx_test::runPeer({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;

  CGPDFDocumentRef document = documentOf(data);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CGPDFDocumentGetNumberOfPages(document), 3U);
  // The square sits at the bottom left, 50 points a side, on every page.
  EXPECT_EQ(pixelOfPage(document, 1, 200, 100, 10, 90), 0xffff0000U);
  EXPECT_EQ(pixelOfPage(document, 2, 200, 100, 10, 90), 0xff00ff00U);
  EXPECT_EQ(pixelOfPage(document, 3, 200, 100, 10, 90), 0xff0000ffU);
  EXPECT_EQ(pixelOfPage(document, 3, 200, 100, 60, 90) >> 24, 0U);
  CGPDFDocumentRelease(document);
  CFRelease(data);
}

TEST(CGPDFContextTest, MediaBoxOriginAndUnclosedRelease) {
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(data);
  const CGRect mediaBox{{100, 200}, {80, 60}};
  CGContextRef context = CGPDFContextCreate(consumer, &mediaBox, nullptr);
  CGDataConsumerRelease(consumer);
  CGPDFContextBeginPage(context, nullptr);
  CGContextSetRGBFillColor(context, 0, 0, 1, 1);
  CGContextFillRect(context, CGRectMake(100, 200, 20, 20));
  // Released without closing: the page and the end of the document are still written.
  CGContextRelease(context);

  CGPDFDocumentRef document = documentOf(data);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CGPDFDocumentGetNumberOfPages(document), 1U);
  EXPECT_EQ(pixelOfPage(document, 1, 80, 60, 5, 55), 0xff0000ffU);
  EXPECT_EQ(pixelOfPage(document, 1, 80, 60, 30, 55) >> 24, 0U);
  CGPDFDocumentRelease(document);
  CFRelease(data);
}

TEST(CGPDFContextTest, RefusedBytesAndBadArguments) {
  const CGRect empty{{0, 0}, {0, 10}};
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(data);
  EXPECT_EQ(CGPDFContextCreate(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CGPDFContextCreate(consumer, &empty, nullptr), nullptr);
  CGDataConsumerRelease(consumer);
  CFRelease(data);

  // A consumer that takes nothing: the context fails quietly and nothing is left half-written.
  struct Refusals {
    int calls = 0;
  } refusals;
  const CGDataConsumerCallbacks callbacks{[](void *info, const void *, size_t) -> size_t {
                                            ++static_cast<Refusals *>(info)->calls;
                                            return 0;
                                          },
                                          nullptr};
  CGDataConsumerRef refusing = CGDataConsumerCreate(&refusals, &callbacks);
  CGContextRef context = CGPDFContextCreate(refusing, nullptr, nullptr);
  CGDataConsumerRelease(refusing);
  ASSERT_NE(context, nullptr);
  CGPDFContextBeginPage(context, nullptr);
  CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
  CGPDFContextEndPage(context);
  CGPDFContextClose(context);
  // Drawing after the close does nothing harmful.
  CGPDFContextBeginPage(context, nullptr);
  CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
  CGContextRelease(context);
  EXPECT_GE(refusals.calls, 1);
}

} // namespace
