// Images read from a pasteboard's image data, and an image's TIFF representation.
#include <AppKit/NSImage.h>

#include <AppKit/NSPasteboard.h>

#include "compat/AppKit/TiffEncoding.h"

#include <cairo.h>

#include <cstring>
#include <vector>

namespace {

// The pasteboard's image types, in the order they are preferred (asked for at run time: the
// names are constants of another file).
std::vector<CFStringRef> imageTypes() {
  // The order matters to initWithPasteboard, which takes the first type that has data.
  return {NSPasteboardTypeTIFF, NSPasteboardTypePNG};
}

} // namespace

// Only asks which types are on offer and decodes nothing, so initWithPasteboard can still return
// null after this returned true.
bool NSImage::canInitWithPasteboard(NSPasteboard *pasteboard) {
  if (pasteboard == nullptr)
    return false;
  std::vector<CFStringRef> types = imageTypes();
  // The array's callbacks retain the type strings, and adopt takes over the reference from the
  // create call, so nothing is released by hand.
  NSRef<CFArrayRef> wanted = NSRef<CFArrayRef>::adopt(
      CFArrayCreate(nullptr, reinterpret_cast<const void **>(types.data()),
                    static_cast<CFIndex>(types.size()), &kCFTypeArrayCallBacks));
  return static_cast<bool>(pasteboard->availableTypeFromArray(wanted.get()));
}

NSRef<NSImage *> NSImage::initWithPasteboard(NSPasteboard *pasteboard) {
  if (pasteboard == nullptr)
    return nullptr;
  // The first type with data settles the result, even when that data does not decode.
  for (CFStringRef type : imageTypes())
    if (NSRef<CFDataRef> data = pasteboard->dataForType(type))
      return initWithData(data.get());
  return nullptr;
}

NSRef<CFDataRef> NSImage::TIFFRepresentation() const {
  // A bitmap representation encodes its own samples. Representations of other kinds are passed
  // over, and the cairo surface is the fallback.
  for (const NSRef<NSImageRep *> &rep : reps_)
    if (auto *bitmap = dynamic_cast<NSBitmapImageRep *>(rep.get()))
      return NSRef<CFDataRef>::adopt(
          bitmap->representationUsingType(NSBitmapImageFileTypeTIFF, nullptr));
  if (surface_ == nullptr)
    return nullptr;
  // A picture of cairo's premultiplied native-endian ARGB, written as RGB(A) samples.
  cairo_surface_flush(surface_);
  // A surface in another format than ARGB32 is written as opaque, with three samples a pixel.
  const bool alpha = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32;
  const auto width = static_cast<size_t>(cairo_image_surface_get_width(surface_));
  const auto height = static_cast<size_t>(cairo_image_surface_get_height(surface_));
  const unsigned char *pixels = cairo_image_surface_get_data(surface_);
  const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_));
  if (pixels == nullptr)
    return nullptr;
  return NSRef<CFDataRef>::adopt(appkit::encodeTiff(width, height, alpha, [&](size_t line) {
    std::vector<unsigned char> row;
    row.reserve(width * (alpha ? 4 : 3));
    for (size_t x = 0; x < width; ++x) {
      uint32_t pixel;
      // Read as a whole 32-bit integer, so the shifts below find the channels whatever the
      // machine's byte order. Rows are stride bytes apart, which may be more than width * 4.
      std::memcpy(&pixel, pixels + line * stride + x * 4, 4);
      unsigned components[4] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff,
                                alpha ? (pixel >> 24) & 0xff : 255u};
      // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives (64 * 255 +
      // 64) / 128 = 128. Alpha 0 is left out because it would divide by zero, and 255 because it
      // changes nothing.
      if (components[3] != 0 && components[3] != 255)
        for (int c = 0; c < 3; ++c)
          components[c] = std::min(255u, (components[c] * 255 + components[3] / 2) / components[3]);
      for (int c = 0; c < (alpha ? 4 : 3); ++c)
        row.push_back(static_cast<unsigned char>(components[c]));
    }
    return row;
  }));
}
