// A PDF document's first page drawn by the Core Graphics stand-in into a bitmap context whose
// pixels become the image's.
#include "compat/AppKit/PdfFirstPage.h"

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGPDFDocument.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace appkit {
namespace {

// Pages larger than this many points a side are refused rather than drawn.
constexpr double kLargestPageSide = 14400; // 200 inches, the largest page PDF allows

struct DocumentReleaser {
  void operator()(CGPDFDocumentRef document) const { CGPDFDocumentRelease(document); }
};
struct ContextReleaser {
  void operator()(CGContextRef context) const { CGContextRelease(context); }
};

void freePixels(void *, const void *data, size_t) {
  std::free(const_cast<void *>(data));
}

// The first page of the document over the bytes (which outlive it), drawn on white into a new
// bitmap context one pixel a point; null when it cannot be read or is too large.
CGContextRef createFirstPageContext(const void *bytes, std::size_t count) {
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, count, nullptr);
  const std::unique_ptr<CGPDFDocument, DocumentReleaser> document(
      CGPDFDocumentCreateWithProvider(provider));
  CGDataProviderRelease(provider);
  CGPDFPageRef page = CGPDFDocumentGetPage(document.get(), 1);
  if (page == nullptr)
    return nullptr;
  const CGRect box = CGPDFPageGetBoxRect(page, kCGPDFCropBox);
  if (!(box.size.width >= 1 && box.size.height >= 1 && box.size.width <= kLargestPageSide &&
        box.size.height <= kLargestPageSide))
    return nullptr;
  const auto pixelsWide = static_cast<size_t>(std::ceil(box.size.width));
  const auto pixelsHigh = static_cast<size_t>(std::ceil(box.size.height));
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      CGBitmapContextCreate(nullptr, pixelsWide, pixelsHigh, 8, pixelsWide * 4, space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  if (context == nullptr)
    return nullptr;
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, CGRectMake(0, 0, static_cast<CGFloat>(pixelsWide),
                                        static_cast<CGFloat>(pixelsHigh)));
  // The crop box's top left lands on the top left pixel.
  CGContextTranslateCTM(context, -box.origin.x,
                        static_cast<CGFloat>(pixelsHigh) - box.origin.y - box.size.height);
  CGContextDrawPDFPage(context, page);
  CGContextFlush(context);
  return context;
}

} // namespace

bool looksLikePdf(const void *bytes, std::size_t count) {
  return bytes != nullptr && count >= 5 && std::memcmp(bytes, "%PDF-", 5) == 0;
}

CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count) {
  if (!looksLikePdf(bytes, count))
    return nullptr;
  const std::unique_ptr<CGContext, ContextReleaser> context(createFirstPageContext(bytes, count));
  if (context == nullptr)
    return nullptr;
  // The context's B, G, R, A pixels (opaque on white) become packed R, G, B samples.
  const size_t pixelsWide = CGBitmapContextGetWidth(context.get());
  const size_t pixelsHigh = CGBitmapContextGetHeight(context.get());
  const size_t stride = CGBitmapContextGetBytesPerRow(context.get());
  const size_t rowBytes = pixelsWide * 3;
  const size_t size = rowBytes * pixelsHigh;
  auto *pixels = static_cast<unsigned char *>(std::malloc(size));
  if (pixels == nullptr)
    return nullptr;
  const auto *drawn = static_cast<const unsigned char *>(CGBitmapContextGetData(context.get()));
  for (size_t row = 0; row < pixelsHigh; ++row) {
    const unsigned char *source = drawn + stride * row;
    unsigned char *target = pixels + rowBytes * row;
    for (size_t column = 0; column < pixelsWide; ++column) {
      target[3 * column] = source[4 * column + 2];
      target[3 * column + 1] = source[4 * column + 1];
      target[3 * column + 2] = source[4 * column];
    }
  }
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, size, freePixels);
  if (provider == nullptr)
    return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image =
      CGImageCreate(pixelsWide, pixelsHigh, 8, 24, rowBytes, space, kCGImageAlphaNone, provider,
                    nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

} // namespace appkit
