// A PDF document's first page drawn by the Core Graphics stand-in, in a child process within a time
// and a memory limit, into a bitmap context over memory shared with the caller, whose pixels
// become the image's.
#include "compat/AppKit/PdfFirstPage.h"

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGLimitedChild.h>
#include <CoreGraphics/CGPDFDocument.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace appkit {
namespace {

// Pages larger than this many points a side are refused rather than drawn.
constexpr double kLargestPageSide = 14400; // 200 inches, the largest page PDF allows
// A page is drawn into at most as many pixels as any image may have.
constexpr std::size_t kLargestPixelCount = std::size_t{1} << 28;

struct DocumentReleaser {
  void operator()(CGPDFDocumentRef document) const { CGPDFDocumentRelease(document); }
};
struct ContextReleaser {
  void operator()(CGContextRef context) const { CGContextRelease(context); }
};

void freePixels(void *, const void *data, size_t) {
  std::free(const_cast<void *>(data));
}

long long limitSetting(const char *variable, long long fallback) {
  const char *setting = std::getenv(variable);
  if (!setting || !*setting)
    return fallback;
  char *rest = nullptr;
  const long long value = std::strtoll(setting, &rest, 10);
  return *rest == '\0' && value > 0 ? value : fallback;
}

// Poppler passes over an image it gets no memory for and draws the rest of the page, so the child
// gets all the memory it asks for, and is ended once it uses more than the limit (beyond the
// pixels it draws into, which are the caller's).
tbx_cg::ChildLimits drawingLimits(std::size_t pixelBytes) {
  return {std::chrono::milliseconds(1000 * limitSetting("TBX_PDF_DRAWING_TIME_LIMIT", 10)), 0,
          (static_cast<size_t>(limitSetting("TBX_PDF_DRAWING_MEMORY_LIMIT_MB", 1024)) << 20) +
              pixelBytes};
}

// What the child hands back, at the start of the memory it shares with the caller: the page's
// crop box, then the pixels it draws (B, G, R, A, one pixel four bytes).
struct PageAnswer {
  CGRect box{};
};

// Memory the child writes and the caller reads once it has ended.
class SharedAnswer {
public:
  explicit SharedAnswer(std::size_t pixelBytes) : size_(sizeof(PageAnswer) + pixelBytes) {
    void *mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    memory_ = mapped == MAP_FAILED ? nullptr : mapped;
  }
  ~SharedAnswer() {
    if (memory_ != nullptr)
      munmap(memory_, size_);
  }
  SharedAnswer(const SharedAnswer &) = delete;
  SharedAnswer &operator=(const SharedAnswer &) = delete;

  bool valid() const { return memory_ != nullptr; }
  PageAnswer *answer() const { return static_cast<PageAnswer *>(memory_); }
  unsigned char *pixels() const {
    return static_cast<unsigned char *>(memory_) + sizeof(PageAnswer);
  }

private:
  std::size_t size_;
  void *memory_ = nullptr;
};

// Opens the document and its first page (in the child) and runs the work on it; 0 when the page
// has a size this reader accepts and the work succeeded.
int withFirstPage(const void *bytes, std::size_t count, PageAnswer *answer,
                  const std::function<int(CGPDFPageRef)> &work) {
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, count, nullptr);
  const std::unique_ptr<CGPDFDocument, DocumentReleaser> document(
      CGPDFDocumentCreateWithProvider(provider));
  CGDataProviderRelease(provider);
  CGPDFPageRef page = CGPDFDocumentGetPage(document.get(), 1);
  if (page == nullptr)
    return 1;
  answer->box = CGPDFPageGetBoxRect(page, kCGPDFCropBox);
  const CGSize size = answer->box.size;
  if (!(size.width >= 1 && size.height >= 1 && size.width <= kLargestPageSide &&
        size.height <= kLargestPageSide))
    return 1;
  return work(page);
}

// Poppler is loaded here, in this process, so that no child has to load it after the fork.
bool pdfDrawingAvailable(const void *bytes, std::size_t count) {
  CGPDFDocumentRelease(CGPDFDocumentCreateWithProvider(nullptr));
  return looksLikePdf(bytes, count);
}

} // namespace

bool looksLikePdf(const void *bytes, std::size_t count) {
  return bytes != nullptr && count >= 5 && std::memcmp(bytes, "%PDF-", 5) == 0;
}

bool firstPdfPageSize(const void *bytes, std::size_t count, double *width, double *height) {
  SharedAnswer shared(0);
  if (!pdfDrawingAvailable(bytes, count) || !shared.valid())
    return false;
  if (!tbx_cg::runInLimitedChild(drawingLimits(0), [&] {
        return withFirstPage(bytes, count, shared.answer(), [](CGPDFPageRef) { return 0; });
      }))
    return false;
  *width = shared.answer()->box.size.width;
  *height = shared.answer()->box.size.height;
  return true;
}

CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count, std::size_t pixelsWide,
                                   std::size_t pixelsHigh) {
  if (!pdfDrawingAvailable(bytes, count) || pixelsWide < 1 || pixelsHigh < 1 ||
      pixelsWide > kLargestPixelCount / pixelsHigh)
    return nullptr;
  const std::size_t stride = pixelsWide * 4;
  SharedAnswer shared(stride * pixelsHigh);
  if (!shared.valid())
    return nullptr;
  // The page is drawn at the size asked: the context is scaled before the page is drawn, so a
  // large page costs what its drawing costs, not its size at one pixel a point.
  const auto drawPage = [&](CGPDFPageRef page) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const std::unique_ptr<CGContext, ContextReleaser> context(
        CGBitmapContextCreate(shared.pixels(), pixelsWide, pixelsHigh, 8, stride, space,
                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
    CGColorSpaceRelease(space);
    if (context == nullptr)
      return 1;
    const CGRect box = shared.answer()->box;
    CGContextSetRGBFillColor(context.get(), 1, 1, 1, 1);
    CGContextFillRect(context.get(), CGRectMake(0, 0, static_cast<CGFloat>(pixelsWide),
                                                static_cast<CGFloat>(pixelsHigh)));
    CGContextScaleCTM(context.get(), static_cast<CGFloat>(pixelsWide) / box.size.width,
                      static_cast<CGFloat>(pixelsHigh) / box.size.height);
    CGContextTranslateCTM(context.get(), -box.origin.x, -box.origin.y);
    CGContextDrawPDFPage(context.get(), page);
    CGContextFlush(context.get());
    return 0;
  };
  if (!tbx_cg::runInLimitedChild(drawingLimits(stride * pixelsHigh), [&] {
        return withFirstPage(bytes, count, shared.answer(), drawPage);
      }))
    return nullptr;
  // The B, G, R, A pixels (opaque on white) become packed R, G, B samples.
  const std::size_t rowBytes = pixelsWide * 3;
  const std::size_t size = rowBytes * pixelsHigh;
  auto *pixels = static_cast<unsigned char *>(std::malloc(size));
  if (pixels == nullptr)
    return nullptr;
  for (std::size_t row = 0; row < pixelsHigh; ++row) {
    const unsigned char *source = shared.pixels() + stride * row;
    unsigned char *target = pixels + rowBytes * row;
    for (std::size_t column = 0; column < pixelsWide; ++column) {
      target[3 * column] = source[4 * column + 2];
      target[3 * column + 1] = source[4 * column + 1];
      target[3 * column + 2] = source[4 * column];
    }
  }
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, size, freePixels);
  if (provider == nullptr) {
    std::free(pixels);
    return nullptr;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image =
      CGImageCreate(pixelsWide, pixelsHigh, 8, 24, rowBytes, space, kCGImageAlphaNone, provider,
                    nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return image;
}

} // namespace appkit
