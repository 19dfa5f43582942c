// Decoding of encoded images into shared representations: PDF documents, EPS through the
// conversion service, and every bitmap format ImageIO reads.
#include "views/graphics/ImageRepresentation.h"

#include "views/graphics/CGImagePT.h"
#include "views/graphics/EPSImport.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <ImageIO/CGImageProperties.h>

#include <limits>
#include <optional>

namespace {

// Resolutions outside this range are taken for damage and read as 72.
constexpr double kLargestDPI = 1000000;

// CFIndex is signed, so a longer length would turn negative in the cast; such input gives null, as
// does a failed allocation. Callers test the result before going on.
NSRef<CFDataRef> copyOf(const void *bytes, std::size_t length) {
  if (length > static_cast<std::size_t>(std::numeric_limits<CFIndex>::max()))
    return nullptr;
  return NSRef<CFDataRef>::adopt(
      CFDataCreate(nullptr, static_cast<const UInt8 *>(bytes), static_cast<CFIndex>(length)));
}

bool readDouble(CFDictionaryRef properties, CFStringRef key, double &value) {
  const void *number = CFDictionaryGetValue(properties, key);
  // The type is checked before the cast because the dictionary may hold any object under the key.
  // When the key is missing or is not a number, value keeps what the caller put there.
  return number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID() &&
         CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberDoubleType, &value);
}

Zenth::CoordSize readDPI(CGImageSourceRef source, std::size_t index, CFDictionaryRef options) {
  auto properties =
      NSRef<CFDictionaryRef>::adopt(CGImageSourceCopyPropertiesAtIndex(source, index, options));
  // An index without properties gives a null dictionary, which is read as 72 x 72.
  return DPIOfImageProperties(properties.get());
}

} // namespace

Zenth::CoordSize DPIOfImageProperties(CFDictionaryRef properties) {
  double x = 72, y = 72;
  if (properties == nullptr)
    return {x, y};
  const bool hasX = readDouble(properties, kCGImagePropertyDPIWidth, x);
  const bool hasY = readDouble(properties, kCGImagePropertyDPIHeight, y);
  // A lone value is copied to the other axis before the range check, so both axes get the same
  // verdict: a width of 300 alone gives 300 x 300, and -5 alone gives 72 x 72.
  if (hasX && !hasY)
    y = x;
  else if (hasY && !hasX)
    x = y;
  // Each axis is checked by itself: 2000000 x 300 becomes 72 x 300. Zero passes, and NaN fails
  // both comparisons and so becomes 72.
  auto plausible = [](double dpi) { return dpi >= 0 && dpi <= kLargestDPI ? dpi : 72.0; };
  return {plausible(x), plausible(y)};
}

// Needs encodedCopy_ to hold the PDF already. The kind is set before the page is looked up, and
// FreeAll sets it back when there is no page 1.
void IImageRepresentationImpl::AdoptPDFDocumentOfEncodedCopy() {
  pdfProvider_ =
      NSRef<CGDataProviderRef>::adopt(CGDataProviderCreateWithCFData(encodedCopy_.get()));
  pdfDocument_ =
      NSRef<CGPDFDocumentRef>::adopt(CGPDFDocumentCreateWithProvider(pdfProvider_.get()));
  kind_ = kKindPDFDocument;
  CGPDFPageRef page = CGPDFDocumentGetPage(pdfDocument_.get(), 1);
  if (page == nullptr) {
    FreeAll();
    return;
  }
  // PDF lengths are in points of 1/72 inch, so the box size is taken as it is, with 72 DPI and a
  // scaling of 1.
  const CGRect box = CGPDFPageGetBoxRect(page, kCGPDFMediaBox);
  width_ = box.size.width;
  height_ = box.size.height;
  effectiveScaling_ = 1;
  dpiX_ = dpiY_ = 72;
}

void IImageRepresentationImpl::SetFromRawBits_CGImagePT_PDF(const void *bytes, std::size_t length) {
  if (bytes == nullptr)
    return;
  encodedCopy_ = copyOf(bytes, length);
  // Returning here leaves the kind at kKindNone, which callers see as a null representation.
  if (!encodedCopy_)
    return;
  AdoptPDFDocumentOfEncodedCopy();
}

void IImageRepresentationImpl::SetFromRawBits_CGImagePT_EPS(const void *bytes, std::size_t length) {
  if (bytes == nullptr)
    return;
  const std::optional<EPSPostScriptSection> section = FindEPSPostScriptSection(bytes, length);
  if (!section)
    return;
  auto pdfBytes = NSRef<CFMutableDataRef>::adopt(CFDataCreateMutable(nullptr, 0));
  // The plain pointer is taken before the move, since pdfBytes is empty afterwards. encodedCopy_
  // now owns the buffer the conversion writes to, so the bytes kept are those of the PDF and not
  // of the EPS.
  CFMutableDataRef pdf = pdfBytes.get();
  encodedCopy_ = std::move(pdfBytes);
  // The second call runs only when the first reports failure; if both fail, the buffer is freed
  // with the rest.
  if (!MacConvertPSToPDF(section->bytes, section->length, pdf) &&
      !MacConvertPSToPDF(section->bytes, section->length, pdf)) {
    FreeAll();
    return;
  }
  AdoptPDFDocumentOfEncodedCopy();
}

void IImageRepresentationImpl::SetFromRawBits_CGImagePT_CoreGraphics(const void *bytes,
                                                                     std::size_t length) {
  if (bytes == nullptr)
    return;
  encodedCopy_ = copyOf(bytes, length);
  if (!encodedCopy_)
    return;
  // Decoded once, straight into the pixels the Core Graphics back end draws without converting.
  const void *keys[] = {kCGImageSourceShouldCache, kCGImageSourceShouldCacheImmediately};
  const void *values[] = {kCFBooleanFalse, kCFBooleanTrue};
  auto options = NSRef<CFDictionaryRef>::adopt(CFDictionaryCreate(
      nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  imageSource_ = NSRef<CGImageSourceRef>::adopt(
      CGImageSourceCreateWithData(encodedCopy_.get(), options.get()));
  // Set before any image is decoded; the failure path below resets it through FreeAll.
  kind_ = kKindBitmap;

  // Of several sizes of one picture, the widest serves screens of more pixels than points.
  const bool preferWidest = CGImagePT::PreferHighDPIImages();
  const std::size_t count = CGImageSourceGetCount(imageSource_.get());
  NSRef<CGImageRef> kept;
  Zenth::CoordSize keptDPI{72, 72};
  std::size_t narrowest = 0;
  // One pass picks the image to keep and finds the narrowest width of all that decode; those that
  // do not are skipped. With widths 16, 32 and 64, preferring the widest keeps 64, otherwise 16 is
  // kept, and narrowest is 16 either way.
  for (std::size_t index = 0; index < count; ++index) {
    auto image = NSRef<CGImageRef>::adopt(
        CGImageSourceCreateImageAtIndex(imageSource_.get(), index, options.get()));
    if (!image)
      continue;
    const std::size_t width = CGImageGetWidth(image.get());
    if (narrowest == 0 || width < narrowest)
      narrowest = width;
    // The comparisons are strict, so of two images with equal width the earlier stays.
    const bool replaces = !kept || (preferWidest ? width > CGImageGetWidth(kept.get())
                                                 : width < CGImageGetWidth(kept.get()));
    if (replaces) {
      kept = std::move(image);
      // The resolution is read at the same index as the image kept, because each image in the
      // source has its own properties.
      keptDPI = readDPI(imageSource_.get(), index, options.get());
    }
  }
  // Also keeps a zero width from becoming the divisor of the scaling below.
  if (!kept || narrowest == 0) {
    effectiveScaling_ = 0;
    FreeAll();
    return;
  }
  // The size is read before kept is moved into image_, which leaves it empty.
  width_ = static_cast<double>(CGImageGetWidth(kept.get()));
  height_ = static_cast<double>(CGImageGetHeight(kept.get()));
  image_ = std::move(kept);
  dpiX_ = keptDPI.width.Value();
  dpiY_ = keptDPI.height.Value();
  // How many times wider the kept image is than the narrowest: 64 over 16 gives 4, and keeping the
  // narrowest gives 1.
  effectiveScaling_ = width_ / static_cast<double>(narrowest);
}
