// Images from PNG files drawn by cairo, images of bitmap representations decoded by ImageIO, and
// images of a PDF document's first page, drawn by Core Graphics at the size they are drawn at.
#include <AppKit/NSImage.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSGraphicsContext.h>
#include <ImageIO/CGImageSource.h>

#include "compat/AppKit/PdfFirstPage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

NSImage::NSImage(cairo_surface_t *surface)
    : surface_(surface), size_{static_cast<CGFloat>(cairo_image_surface_get_width(surface)),
                               static_cast<CGFloat>(cairo_image_surface_get_height(surface))} {}

namespace {

cairo_surface_t *surfaceOfImage(CGImageRef image) {
  const int width = static_cast<int>(CGImageGetWidth(image));
  const int height = static_cast<int>(CGImageGetHeight(image));
  const bool opaque =
      (CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst;
  cairo_surface_t *surface =
      cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
  const auto *pixels =
      static_cast<const unsigned char *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  if (pixels == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return surface;
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const size_t sourceStride = CGImageGetBytesPerRow(image);
  for (int row = 0; row < height; ++row)
    std::memcpy(target + static_cast<size_t>(row) * stride, pixels + row * sourceStride,
                static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(surface);
  return surface;
}

// A bitmap representation of the image; an image in cairo's pixel order (which representations
// do not keep) is drawn into an R, G, B, A bitmap first.
NSRef<NSBitmapImageRep *> bitmapRepOfImage(CGImageRef image) {
  if (image == nullptr)
    return nullptr;
  if (NSRef<NSBitmapImageRep *> rep = NSBitmapImageRep::initWithCGImage(image))
    return rep;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                               kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(space);
  if (context == nullptr)
    return nullptr;
  CGContextDrawImage(
      context, CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)), image);
  CGImageRef drawn = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  NSRef<NSBitmapImageRep *> rep =
      drawn != nullptr ? NSBitmapImageRep::initWithCGImage(drawn) : nullptr;
  CGImageRelease(drawn);
  return rep;
}

} // namespace

NSImage::NSImage(CGImageRef image, NSSize size) : NSImage(surfaceOfImage(image)) {
  if (size.width > 0 && size.height > 0)
    size_ = size;
  // The pixels also as a bitmap representation, so that drawing into a Core Graphics context
  // (drawInRectFromRect) shows the image as it does on the platform.
  if (NSRef<NSBitmapImageRep *> rep = bitmapRepOfImage(image))
    addRepresentation(rep.get());
}
NSImage::NSImage(NSSize size) : size_(size) {}

NSImage::~NSImage() {
  if (focusBitmap_ != nullptr)
    unlockFocus();
  if (surface_ != nullptr)
    cairo_surface_destroy(surface_);
}

void NSImage::lockFocus() {
  if (focusBitmap_ != nullptr)
    return;
  const auto width = static_cast<size_t>(std::ceil(std::max<CGFloat>(size_.width, 1)));
  const auto height = static_cast<size_t>(std::ceil(std::max<CGFloat>(size_.height, 1)));
  focusBitmap_ = appkit::createBitmapContext(width, height);
  if (focusBitmap_ == nullptr)
    return;
  drawPictureInto(focusBitmap_, width, height);
  previousContext_ = NSRef<NSGraphicsContext *>::retain(NSGraphicsContext::currentContext());
  focusContext_ = NSGraphicsContext::graphicsContextWithCGContext(focusBitmap_, false);
  NSGraphicsContext::setCurrentContext(focusContext_.get());
}

void NSImage::unlockFocus() {
  if (focusBitmap_ == nullptr)
    return;
  NSGraphicsContext::setCurrentContext(previousContext_.get());
  previousContext_ = nullptr;
  focusContext_ = nullptr;
  CGImageRef drawn = CGBitmapContextCreateImage(focusBitmap_);
  CGContextRelease(focusBitmap_);
  focusBitmap_ = nullptr;
  if (drawn == nullptr)
    return;
  if (surface_ != nullptr)
    cairo_surface_destroy(surface_);
  surface_ = surfaceOfImage(drawn);
  reps_.clear();
  if (NSRef<NSBitmapImageRep *> rep = bitmapRepOfImage(drawn))
    addRepresentation(rep.get());
  CGImageRelease(drawn);
}

namespace {

// An image holding the picture as its one representation (the picture is released).
NSRef<NSImage *> imageOfPicture(CGImageRef picture) {
  if (picture == nullptr)
    return nullptr;
  NSRef<NSBitmapImageRep *> rep = NSBitmapImageRep::initWithCGImage(picture);
  CGImageRelease(picture);
  if (!rep)
    return nullptr;
  NSRef<NSImage *> image = NSObject::make<NSImage>(rep->size());
  image->addRepresentation(rep.get());
  return image;
}

// An image of the source's first picture; null when it does not decode.
NSRef<NSImage *> imageOfSource(CGImageSourceRef source) {
  if (source == nullptr)
    return nullptr;
  CGImageRef picture = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
  CFRelease(source);
  return imageOfPicture(picture);
}

// An image of a PDF document's first page, of the page's size, drawn when it is drawn; null when
// the document cannot be opened.
NSRef<NSImage *> imageOfPdf(CFDataRef data) {
  NSRef<NSPDFImageRep *> rep = NSPDFImageRep::imageRepWithData(data);
  CFRelease(data);
  if (!rep)
    return nullptr;
  NSRef<NSImage *> image = NSObject::make<NSImage>(rep->size());
  image->addRepresentation(rep.get());
  return image;
}

// The whole file when it is a PDF document; nothing for any other file.
std::optional<std::string> pdfFileContents(CFStringRef path) {
  char posixPath[4096];
  if (!CFStringGetCString(path, posixPath, sizeof posixPath, kCFStringEncodingUTF8))
    return std::nullopt;
  std::ifstream file(posixPath, std::ios::binary);
  char start[5] = {};
  if (!file.read(start, sizeof start) || !appkit::looksLikePdf(start, sizeof start))
    return std::nullopt;
  file.seekg(0);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

NSRef<NSImage *> NSImage::initWithContentsOfFile(CFStringRef path) {
  if (path == nullptr)
    return nullptr;
  if (const std::optional<std::string> pdf = pdfFileContents(path))
    return imageOfPdf(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(pdf->data()),
                                   static_cast<CFIndex>(pdf->size())));
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  if (url == nullptr)
    return nullptr;
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  CFRelease(url);
  return imageOfSource(source);
}

NSRef<NSImage *> NSImage::initWithData(CFDataRef data) {
  if (data == nullptr)
    return nullptr;
  const auto *bytes = CFDataGetBytePtr(data);
  const auto count = static_cast<std::size_t>(CFDataGetLength(data));
  if (appkit::looksLikePdf(bytes, count))
    return imageOfPdf(static_cast<CFDataRef>(CFRetain(data)));
  return imageOfSource(CGImageSourceCreateWithData(data, nullptr));
}

void NSImage::addRepresentation(NSImageRep *rep) {
  if (rep != nullptr)
    reps_.push_back(NSRef<NSImageRep *>::retain(rep));
}

NSImageRep *NSImage::bestRepresentationForRect(NSRect) const {
  return reps_.empty() ? nullptr : reps_.front().get();
}

void NSImage::drawInRectFromRect(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                                 CGFloat fraction) const {
  NSGraphicsContext *graphics = NSGraphicsContext::currentContext();
  CGContextRef context = graphics != nullptr ? graphics->CGContext() : nullptr;
  NSImageRep *rep = bestRepresentationForRect(rect);
  if (context == nullptr || rep == nullptr || size_.width <= 0 || size_.height <= 0)
    return;
  // The whole image as many pixels as it covers where it is drawn: the part drawn spreads over
  // the rectangle, which the context's transformation maps to device pixels.
  const CGAffineTransform transformation = CGContextGetCTM(context);
  const double deviceX = std::hypot(transformation.a, transformation.b);
  const double deviceY = std::hypot(transformation.c, transformation.d);
  const double wholeWide = size_.width * rect.size.width / fromRect.size.width * deviceX;
  const double wholeHigh = size_.height * rect.size.height / fromRect.size.height * deviceY;
  CGImageRef whole =
      wholeWide >= 1 && wholeHigh >= 1 && std::isfinite(wholeWide) && std::isfinite(wholeHigh)
          ? rep->copyCGImageForPixelSize(static_cast<size_t>(std::ceil(wholeWide)),
                                         static_cast<size_t>(std::ceil(wholeHigh)))
          : nullptr;
  if (whole == nullptr) {
    // A drawing that could not be made leaves the context without an image rather than with a
    // blank one.
    TBXContextSetDrawingFailed(context);
    return;
  }
  // Points (y upwards) to pixels (rows downwards).
  const double scaleX = static_cast<double>(CGImageGetWidth(whole)) / size_.width;
  const double scaleY = static_cast<double>(CGImageGetHeight(whole)) / size_.height;
  const CGRect pixels =
      CGRectMake(fromRect.origin.x * scaleX,
                 (size_.height - fromRect.origin.y - fromRect.size.height) * scaleY,
                 fromRect.size.width * scaleX, fromRect.size.height * scaleY);
  const bool wholeImage = pixels.origin.x <= 0 && pixels.origin.y <= 0 &&
                          pixels.size.width >= CGImageGetWidth(whole) &&
                          pixels.size.height >= CGImageGetHeight(whole);
  CGImageRef part = wholeImage ? CGImageRetain(whole) : CGImageCreateWithImageInRect(whole, pixels);
  CGImageRelease(whole);
  if (part == nullptr)
    return;
  CGContextSaveGState(context);
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextSetBlendMode(context, operation == NSCompositingOperationCopy ? kCGBlendModeCopy
                                                                         : kCGBlendModeNormal);
  CGContextSetAlpha(context, fraction);
  CGRect target = CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  // In a flipped view the image is turned upright, as drawInRect shows it.
  if (graphics->isFlipped()) {
    CGContextTranslateCTM(context, 0, rect.origin.y + rect.size.height);
    CGContextScaleCTM(context, 1, -1);
    target.origin.y = 0;
  }
  CGContextDrawImage(context, target, part);
  CGContextRestoreGState(context);
  CGImageRelease(part);
}

NSRef<NSImage *> NSImage::imageWithContentsOfFile(CFStringRef path) {
  const std::string file = appkit::utf8Of(path);
  cairo_surface_t *surface = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return NSObject::make<NSImage>(surface);
}

void NSImage::drawInRect(NSRect rect) const {
  if (surface_ == nullptr) {
    drawInRectFromRect(rect, {{0, 0}, size_}, NSCompositingOperationSourceOver, 1.0);
    return;
  }
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr || size_.width <= 0 || size_.height <= 0)
    return;
  cairo_t *cairo = context->cairoContext();
  cairo_save(cairo);
  cairo_translate(cairo, rect.origin.x, rect.origin.y);
  // Image rows run downwards; in a view whose y grows upwards the image is turned upright.
  if (!context->isFlipped()) {
    cairo_translate(cairo, 0, rect.size.height);
    cairo_scale(cairo, 1, -1);
  }
  cairo_scale(cairo, rect.size.width / size_.width, rect.size.height / size_.height);
  cairo_set_source_surface(cairo, surface_, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
}
