// Sizing, drawing and encoding of thumbnails and icons over the AppKit and Core Graphics stand-ins.
#include "fileplugin/media/images/ImageScaling.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/images/ReducedImageOpening.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImageRep.h>
#include <CoreGraphics/CGContext.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSObject.h>
#include <ImageIO/CGImageSource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace varnel {
namespace {

// Turns an image from a file, from bytes, from a picture or from an object into encoded JPEG or
// PNG bytes. The entry points check their arguments and open an NSImage; the output size is then
// worked out in pixels, the image is drawn at that size into a fresh bitmap, and the bitmap is
// encoded and copied into memory for the caller. A JPEG source may instead be opened at a reduced
// scale, which brings its output size along. The first failing step returns its error code and
// leaves the output record empty.
constexpr float kRadiansPerDegree = 0.017453293f;

// Makes the calling thread's current graphics context the bitmap's for one scope, restoring the
// previous one (and its saved state) afterwards.
class CurrentContextScope {
public:
  // The previous context is noted and its state saved while it is still current; only then does
  // the new one take its place.
  explicit CurrentContextScope(NSGraphicsContext *context)
      : previous_(NSGraphicsContext::currentContext()) {
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(context);
  }
  // The previous context has to be current again before the restore, so that the restore acts on
  // the context whose state was saved.
  ~CurrentContextScope() {
    NSGraphicsContext::setCurrentContext(previous_);
    NSGraphicsContext::restoreGraphicsState();
  }
  // A copy would run the destructor twice and restore one saved state too many.
  CurrentContextScope(const CurrentContextScope &) = delete;
  CurrentContextScope &operator=(const CurrentContextScope &) = delete;

private:
  // Held as a plain pointer, so the previous context must outlive this scope.
  NSGraphicsContext *previous_;
};

// Owns one Core Foundation reference.
float rotationOf(int orientation) {
  // Mirrored orientations share the angle of their unmirrored partner. 1, 2 and values outside 1
  // to 8 give 0, which the drawing code takes as no turn.
  switch (orientation) {
  case 3:
  case 4:
    return 180.0f * kRadiansPerDegree;
  case 5:
  case 6:
    // The bitmap's y axis points up, so a negative angle turns clockwise, as orientation 6 needs.
    return -90.0f * kRadiansPerDegree;
  case 7:
  case 8:
    return 90.0f * kRadiansPerDegree;
  default:
    return 0.0f;
  }
}

uint32_t capSide(uint32_t side) {
  // The lower bound keeps a side from becoming 0, and the upper one lets it fit the 16-bit sizes
  // of EncodedImage.
  return std::clamp<uint32_t>(side, 1, kMaximumImageSide);
}

// The output size for the image: from its best representation's pixels, else its point size.
OutputSize outputSizeOf(const ThumbnailOptions &options, NSImage *image, int orientation) {
  const uint32_t requested = options.size;
  NSImageRep *best = image->bestRepresentationForRect(
      {{0, 0}, {static_cast<CGFloat>(requested), static_cast<CGFloat>(requested)}});
  uint32_t width, height;
  // A representation without a pixel count, such as a vector one, reports 0 here, and the size in
  // points stands in for it.
  if (best != nullptr && best->pixelsWide() > 0 && best->pixelsHigh() > 0) {
    // Limiting before the cast keeps a huge count from wrapping to a small one.
    width = static_cast<uint32_t>(std::min<NSInteger>(best->pixelsWide(), UINT32_MAX));
    height = static_cast<uint32_t>(std::min<NSInteger>(best->pixelsHigh(), UINT32_MAX));
  } else {
    width = static_cast<uint32_t>(std::max<CGFloat>(0, image->size().width));
    height = static_cast<uint32_t>(std::max<CGFloat>(0, image->size().height));
  }
  return thumbnailOutputSize(options, width, height, orientation);
}

// Draws the image at the output size and encodes it.
int32_t drawAndEncode(const ThumbnailOptions *options, NSImage *image, int orientation,
                      OutputSize out, EncodedImage *output, float quality, bool icon) {
  *output = EncodedImage{};
  // Temporary objects made while drawing and encoding are let go when this function returns,
  // instead of gathering in the caller's pool.
  [[maybe_unused]] NSAutoreleasePool pool;
  const NSSize points = image->size();
  NSRect source{{0, 0}, points};
  // The source rectangle is in points, unlike the output size. An image of 300 x 200 points gives
  // a side of 200 and an origin of (50, 0), which trims 50 points at the left and at the right.
  if (options->square) {
    const float side = static_cast<float>(std::min(points.width, points.height));
    source = {{static_cast<float>((points.width - side) / 2),
               static_cast<float>((points.height - side) / 2)},
              {side, side}};
  }
  auto space = NSRef<CGColorSpaceRef>::adopt(options->addColorSync
                                                 ? CGColorSpaceCreateWithName(kCGColorSpaceSRGB)
                                                 : CGColorSpaceCreateDeviceRGB());
  CGImageRef drawnImage = nullptr;
  const int32_t drawn = drawImageIntoBitmap(
      image, source, {{0, 0}, {static_cast<CGFloat>(out.width), static_cast<CGFloat>(out.height)}},
      orientation, options->ignoreAlpha, space.get(), &drawnImage);
  // Ownership is taken before the status is looked at, so each return below releases the drawn
  // image.
  auto drawnOwner = NSRef<CGImageRef>::adopt(drawnImage);
  if (drawn != 0)
    return drawn;
  NSRef<NSBitmapImageRep *> rep = NSBitmapImageRep::initWithCGImage(drawnImage);
  if (!rep)
    return kNoDrawnImageError;

  auto properties = NSRef<CFMutableDictionaryRef>::adopt(CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  const float factor = std::clamp(quality, 0.0f, 1.0f);
  auto factorNumber =
      NSRef<CFNumberRef>::adopt(CFNumberCreate(nullptr, kCFNumberFloatType, &factor));
  CFDictionarySetValue(properties.get(), NSImageCompressionFactor, factorNumber.get());
  if (options->addColorSync) {
    auto profile = NSRef<CFTypeRef>::adopt(rep->copyValueForProperty(NSImageColorSyncProfileData));
    // The dictionary retains its values, so a missing profile must not be stored as null.
    if (profile)
      CFDictionarySetValue(properties.get(), NSImageColorSyncProfileData, profile.get());
  }
  // Only the point size changes, not the pixels: 64 pixels become 32 points, which marks the file
  // as 144 dpi.
  if (icon && options->retina)
    rep->setSize({static_cast<CGFloat>(rep->pixelsWide()) * 72 / 144,
                  static_cast<CGFloat>(rep->pixelsHigh()) * 72 / 144});
  // JPEG needs output type 1 and no icon; every other value, 0 included, gives PNG.
  const NSBitmapImageFileType type =
      !icon && options->outputType == 1 ? NSBitmapImageFileTypeJPEG : NSBitmapImageFileTypePNG;
  auto data = NSRef<CFDataRef>::adopt(rep->representationUsingType(type, properties.get()));
  if (!data || CFDataGetLength(data.get()) <= 0)
    return kNoDrawnImageError;
  const auto count = static_cast<size_t>(CFDataGetLength(data.get()));
  // The encoded data is released on return, so the caller gets a copy of its own from malloc. The
  // output record is filled only after this copy is made.
  auto *bytes = static_cast<unsigned char *>(std::malloc(count));
  if (bytes == nullptr)
    return kOutOfMemoryError;
  std::memcpy(bytes, CFDataGetBytePtr(data.get()), count);
  *output = {bytes, static_cast<uint32_t>(count), static_cast<uint16_t>(rep->pixelsWide()),
             static_cast<uint16_t>(rep->pixelsHigh())};
  return 0;
}

int32_t scaleAndEncode(const ThumbnailOptions *options, NSImage *image, int orientation,
                       EncodedImage *output, float quality, bool icon) {
  // This check has to come before the call below, which dereferences the options while its
  // arguments are evaluated.
  if (options == nullptr || image == nullptr || output == nullptr)
    return kParameterError;
  return drawAndEncode(options, image, orientation, outputSizeOf(*options, image, orientation),
                       output, quality, icon);
}

// A thumbnail of the source's picture: a JPEG decoded at a reduced scale when the output is far
// smaller than the picture, anything else opened whole by the given opener.
template <typename WholeOpener>
int32_t thumbnailFromSource(const ThumbnailOptions *options, CGImageSourceRef source,
                            int orientation, EncodedImage *output, float quality,
                            WholeOpener openWhole) {
  // The size comes back together with the reduced image and is used as it is, not worked out again
  // from the reduced image's fewer pixels.
  OutputSize out{};
  NSRef<NSImage *> reduced = openReducedJpeg(source, *options, orientation, out);
  // This function consumes the source: callers hand over their reference and must not release it.
  // It is let go before the whole image is opened.
  if (source != nullptr)
    CFRelease(source);
  if (reduced)
    return drawAndEncode(options, reduced.get(), orientation, out, output, quality, false);
  NSRef<NSImage *> image = openWhole();
  if (!image)
    return kNotAnImageError;
  return scaleAndEncodeImage(options, image.get(), orientation, output, quality);
}

} // namespace

// For 4000 x 3000 pixels at size 256, rw is 15.625 and rh about 11.72, so the width becomes 256
// and the height 3000 / 15.625 = 192. With orientation 6 the sides are swapped first and the
// result is 192 x 256.
OutputSize thumbnailOutputSize(const ThumbnailOptions &options, uint32_t width, uint32_t height,
                               int orientation) {
  const uint32_t requested = options.size;
  // The result describes the upright image, so a quarter turn exchanges the sides before any
  // comparison.
  if (orientation >= 5 && orientation <= 8)
    std::swap(width, height);
  // A square output always takes the requested size, so a small image is enlarged here, unlike
  // below.
  if (options.square)
    return {capSide(requested), capSide(requested)};
  // An image that already fits keeps its size, except that a side below 8 is raised to 8: 3 x 20
  // becomes 8 x 20.
  if (width <= requested && height <= requested)
    return {std::clamp<uint32_t>(width, 8, kMaximumImageSide),
            std::clamp<uint32_t>(height, 8, kMaximumImageSide)};
  const float rw = static_cast<float>(width) / static_cast<float>(requested);
  const float rh = static_cast<float>(height) / static_cast<float>(requested);
  // Converting a float too large for the integer type is undefined, so the limit is applied before
  // the cast. A fraction below 1 becomes 0 and is raised to 1 by capSide.
  const auto truncated = [](float value) {
    return value >= static_cast<float>(kMaximumImageSide) ? kMaximumImageSide
                                                          : static_cast<uint32_t>(value);
  };
  if (rw > rh)
    return {capSide(requested), capSide(truncated(static_cast<float>(height) / rw))};
  return {capSide(truncated(static_cast<float>(width) / rh)), capSide(requested)};
}

// Changes the image object itself, so whoever shares it sees the opaque pixels afterwards. Colour
// samples are left as they are.
void makeBitmapOpaque(NSImage *image) {
  if (image == nullptr || image->representations().empty())
    return;
  auto *rep = dynamic_cast<NSBitmapImageRep *>(image->representations().front().get());
  if (rep == nullptr || !rep->hasAlpha())
    return;
  const bool alphaFirst = (rep->bitmapFormat() & NSBitmapFormatAlphaFirst) != 0;
  const auto samples = static_cast<size_t>(rep->samplesPerPixel());
  // With four samples per pixel, alpha is sample 0 when it comes first and sample 3 otherwise.
  const size_t alphaIndex = alphaFirst ? 0 : samples - 1;
  const bool wide = rep->bitsPerSample() == 16;
  unsigned char *data = rep->bitmapData();
  for (NSInteger line = 0; line < rep->pixelsHigh(); ++line) {
    // Rows are stepped by bytesPerRow because a row may be padded beyond its pixels.
    unsigned char *row = data + static_cast<size_t>(line) * static_cast<size_t>(rep->bytesPerRow());
    for (NSInteger x = 0; x < rep->pixelsWide(); ++x) {
      // Pixel 2 of a four-sample row with alpha last has its alpha at sample 11, which is byte 11
      // at 8 bits and byte 22 at 16 bits.
      const size_t sample = static_cast<size_t>(x) * samples + alphaIndex;
      if (wide) {
        // All bits are set, so byte order does not matter; memcpy avoids relying on the row's
        // alignment.
        const uint16_t full = 65535;
        std::memcpy(row + 2 * sample, &full, 2);
      } else {
        row[sample] = 255;
      }
    }
  }
}

int32_t drawImageIntoBitmap(NSImage *image, NSRect source, NSRect destination, int orientation,
                            bool ignoreAlpha, CGColorSpaceRef space, CGImageRef *drawn) {
  if (image == nullptr || drawn == nullptr)
    return kParameterError;
  *drawn = nullptr;
  if (ignoreAlpha)
    makeBitmapOpaque(image);
  const auto width = static_cast<size_t>(destination.size.width);
  const auto height = static_cast<size_t>(destination.size.height);
  // The bitmap context draws straight into this buffer, so the buffer is declared first and
  // thereby freed after the context. Zeroed memory makes untouched pixels transparent.
  std::unique_ptr<void, decltype(&std::free)> pixels(std::calloc(height, 4 * width), &std::free);
  if (!pixels)
    return kOutOfMemoryError;
  auto context = NSRef<CGContextRef>::adopt(CGBitmapContextCreate(
      pixels.get(), width, height, 8, 4 * width, space, kCGImageAlphaPremultipliedLast));
  if (!context)
    return kNoBitmapContextError;
  {
    // The context is unflipped, with its origin at the bottom left. The enclosing block ends the
    // scope object, so the thread's previous context is back before the function returns.
    NSRef<NSGraphicsContext *> graphics =
        NSGraphicsContext::graphicsContextWithCGContext(context.get(), false);
    CurrentContextScope current(graphics.get());
    NSRect target = destination;
    const float angle = rotationOf(orientation);
    // The origin moves to the centre and the axes turn, so the target must be centred on the
    // origin. For a quarter turn its sides are exchanged: an output of 192 x 256 uses a target of
    // 256 x 192 at (-128, -96), which covers the bitmap once turned.
    if (angle != 0.0f) {
      CGContextTranslateCTM(context.get(), destination.size.width / 2, destination.size.height / 2);
      CGContextRotateCTM(context.get(), angle);
      const bool quarterTurn = orientation >= 5;
      const CGFloat w = quarterTurn ? destination.size.height : destination.size.width;
      const CGFloat h = quarterTurn ? destination.size.width : destination.size.height;
      target = {{-w / 2, -h / 2}, {w, h}};
    }
    // The copy operation replaces the bitmap's pixels together with their alpha instead of
    // blending over them.
    image->drawInRectFromRect(target, source, NSCompositingOperationCopy, 1.0);
    *drawn = CGBitmapContextCreateImage(context.get());
  }
  // The created image has its own copy of the pixels and so survives the freeing of the buffer.
  return *drawn != nullptr ? 0 : kNoDrawnImageError;
}

int32_t scaleAndEncodeImage(const ThumbnailOptions *options, NSImage *image, int orientation,
                            EncodedImage *output, float quality) {
  return scaleAndEncode(options, image, orientation, output, quality, false);
}

int32_t scaleAndEncodeIcon(const ThumbnailOptions *options, NSImage *image, int orientation,
                           EncodedImage *output, float quality) {
  return scaleAndEncode(options, image, orientation, output, quality, true);
}

int32_t thumbnailFromImageFile(const ThumbnailOptions *options, CFStringRef path,
                               EncodedImage *output, float quality) {
  if (options == nullptr || path == nullptr || output == nullptr)
    return kParameterError;
  *output = EncodedImage{};
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  // Without a URL the source stays null, and the file is then left to the opener passed below.
  CGImageSourceRef source = url != nullptr ? CGImageSourceCreateWithURL(url, nullptr) : nullptr;
  if (url != nullptr)
    CFRelease(url);
  // A file cut short while it was read (or whose read failed) is an I/O error, never opened again
  // as the shorter file it has become.
  if (source != nullptr && CGImageSourceGetStatus(source) == kCGImageStatusUnexpectedEOF) {
    CFRelease(source);
    return kIOError;
  }
  // Orientation 1 means no turn is applied here. The source's reference passes to the callee.
  return thumbnailFromSource(options, source, 1, output, quality,
                             [path] { return NSImage::initWithContentsOfFile(path); });
}

int32_t thumbnailFromImage(const ThumbnailOptions *options, NSImage *image, bool release,
                           EncodedImage *output, float quality) {
  // Adopting before the argument check is what releases the image on the error return too.
  NSRef<NSImage *> owned = release ? NSRef<NSImage *>::adopt(image) : NSRef<NSImage *>();
  if (options == nullptr || image == nullptr || output == nullptr)
    return kParameterError;
  return scaleAndEncodeImage(options, image, 1, output, quality);
}

int32_t thumbnailFromImageData(ThumbnailOptions *options, const void *bytes, uint32_t count,
                               bool sizeFromImage, int orientation, EncodedImage *output,
                               float quality) {
  if (options == nullptr || bytes == nullptr || output == nullptr)
    return kParameterError;
  *output = EncodedImage{};
  // CFDataCreate copies the bytes, so the caller's buffer is not needed by the opened image.
  auto data = NSRef<CFDataRef>::adopt(
      CFDataCreate(nullptr, static_cast<const UInt8 *>(bytes), static_cast<CFIndex>(count)));
  if (!sizeFromImage)
    return thumbnailFromSource(options, CGImageSourceCreateWithData(data.get(), nullptr),
                               orientation, output, quality,
                               [&data] { return NSImage::initWithData(data.get()); });
  NSRef<NSImage *> image = NSImage::initWithData(data.get());
  if (!image)
    return kNotAnImageError;
  // The size is known only after the whole image is open, so this path skips the reduced JPEG
  // decode. An image of 640.5 x 480 points sets the size to 640.
  options->size = static_cast<uint32_t>(std::max(image->size().width, image->size().height));
  return scaleAndEncodeImage(options, image.get(), orientation, output, quality);
}

int32_t thumbnailFromPicture(ThumbnailOptions *options, const void *pictureBytes, uint32_t count,
                             bool keepOwnSize, EncodedImage *output, float quality) {
  if (options == nullptr || pictureBytes == nullptr || output == nullptr)
    return kParameterError;
  *output = EncodedImage{};
  auto data = NSRef<CFDataRef>::adopt(
      CFDataCreate(nullptr, static_cast<const UInt8 *>(pictureBytes), static_cast<CFIndex>(count)));
  NSRef<NSPICTImageRep *> picture = NSPICTImageRep::imageRepWithData(data.get());
  const NSRect box = picture ? picture->boundingBox() : NSRect{{0, 0}, {0, 0}};
  // This runs before the picture is checked: when none was made the box is empty, and the caller's
  // size becomes 0 although an error is returned.
  if (keepOwnSize)
    options->size = static_cast<uint32_t>(std::max(box.size.width, box.size.height));
  if (!picture)
    return kNotAnImageError;
  NSRef<NSImage *> image = NSObject::make<NSImage>(box.size);
  image->addRepresentation(picture.get());
  return scaleAndEncodeImage(options, image.get(), 1, output, quality);
}

} // namespace varnel
