// Image samples in every layout CGImageCreate accepts, read into cairo's premultiplied 32-bit
// pixels a row at a time; samples already in cairo's layout are shown as they are.
#include <CoreGraphics/CGImageSamples.h>

#include <climits>
#include <cstring>
#include <vector>

namespace coregraphics {
namespace {

// Turns image samples into cairo surfaces. sampleLayoutOf translates the bit depths, colour space
// and bitmap info into component offsets, and refuses combinations it cannot read; convertRow then
// uses those offsets to write one row of premultiplied pixels. Surfaces are made at full size,
// over the provider's own bytes where cairo can read them directly, or halved repeatedly, with the
// first halving fed by converted rows and later ones by the previous surface. Masks go a separate
// way and become alpha-only surfaces. The caller owns the surface returned, and null means it
// could not be made.
constexpr int kNamedOrderLength = 4;

// The offsets of the components in the order the alpha kind names them (A, R, G, B for alpha
// first; R, G, B, A for alpha last), each a component wide.
void setNamedRGBOffsets(SampleLayout &layout, CGImageAlphaInfo alpha) {
  // Offsets are in bytes: with 16-bit components and alpha first, the alpha sits at 0 and the
  // colours at 2, 4 and 6.
  const int width = static_cast<int>(layout.bytesPerComponent);
  const bool alphaFirst = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                          alpha == kCGImageAlphaNoneSkipFirst;
  const int firstColor = alphaFirst ? 1 : 0;
  for (int component = 0; component < 3; ++component)
    layout.colorOffsets[component] = (firstColor + component) * width;
  // A skipped component still shifts the colours but sets no alphaOffset, so convertRow treats the
  // pixel as opaque.
  const bool skipped = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
  if (alpha != kCGImageAlphaNone && !skipped)
    layout.alphaOffset = alphaFirst ? 0 : 3 * width;
  layout.premultiplied =
      alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
}

// A 32-bit little-endian pixel holds its named components in reverse.
void reverseWithinWord(SampleLayout &layout) {
  // For alpha first, A, R, G, B at 0, 1, 2, 3 become 3, 2, 1, 0, which is B, G, R, A in memory.
  // This works on single bytes, so it suits only four 8-bit components.
  for (int &offset : layout.colorOffsets)
    offset = kNamedOrderLength - 1 - offset;
  if (layout.alphaOffset >= 0)
    layout.alphaOffset = kNamedOrderLength - 1 - layout.alphaOffset;
}

// Packs 8-bit components into one cairo pixel, a native 32-bit word with alpha in the top byte.
// The inputs must not exceed 255, or they would spill into their neighbours.
uint32_t premultipliedPixel(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
                            bool premultiplied) {
  if (premultiplied) {
    // Components above the alpha are not premultiplied values; cairo must never see them.
    red = red < alpha ? red : alpha;
    green = green < alpha ? green : alpha;
    blue = blue < alpha ? blue : alpha;
  } else if (alpha != 255) {
    // Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 =
    // 100. The result cannot exceed the alpha, as cairo requires.
    red = (red * alpha + 127) / 255;
    green = (green * alpha + 127) / 255;
    blue = (blue * alpha + 127) / 255;
  }
  return alpha << 24 | red << 16 | green << 8 | blue;
}

uint32_t opaquePixel(uint32_t red, uint32_t green, uint32_t blue) {
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

// Simple conversion without a colour profile: each ink takes away its share of what black leaves.
// With no cyan and a black of 55, white is 200 and red comes out as 200; full cyan gives a red of
// 0.
uint32_t cmykPixel(uint32_t cyan, uint32_t magenta, uint32_t yellow, uint32_t black) {
  const uint32_t white = 255 - black;
  return opaquePixel(((255 - cyan) * white + 127) / 255, ((255 - magenta) * white + 127) / 255,
                     ((255 - yellow) * white + 127) / 255);
}

// One component as 8 bits.
uint32_t componentAt(const SampleLayout &layout, const uint8_t *pixel, int offset) {
  // offset counts bytes, so a 16-bit component occupies offset and offset + 1.
  if (layout.bytesPerComponent == 1)
    return pixel[offset];
  const uint32_t value = layout.bigEndianComponents
                             ? static_cast<uint32_t>(pixel[offset]) << 8 | pixel[offset + 1]
                             : static_cast<uint32_t>(pixel[offset + 1]) << 8 | pixel[offset];
  // 65535 / 255 is 257, so this scales with rounding: 65535 becomes 255, 32768 becomes 128 and
  // 32767 becomes 127.
  return (value + 128) / 257;
}

// The indexed space's colours as cairo pixels, for every 8-bit index; black past the table.
std::vector<uint32_t> paletteOf(CGColorSpaceRef space) {
  // All 256 entries exist and start as opaque black, so convertRow can look up any byte without a
  // range check.
  std::vector<uint32_t> palette(256, 0xFF000000u);
  CGColorSpaceRef base = CGColorSpaceGetBaseColorSpace(space);
  const size_t components = CGColorSpaceGetNumberOfComponents(base);
  const size_t count = CGColorSpaceGetColorTableCount(space);
  // The table is packed, with one byte per component of the base space for each entry.
  std::vector<uint8_t> table(count * components);
  CGColorSpaceGetColorTable(space, table.data());
  // Bounded by the palette too, because an 8-bit sample cannot reach entries past 255.
  for (size_t index = 0; index < count && index < palette.size(); ++index) {
    const uint8_t *color = table.data() + index * components;
    switch (CGColorSpaceGetModel(base)) {
    case kCGColorSpaceModelMonochrome:
      palette[index] = opaquePixel(color[0], color[0], color[0]);
      break;
    case kCGColorSpaceModelCMYK:
      palette[index] = cmykPixel(color[0], color[1], color[2], color[3]);
      break;
    default:
      palette[index] = opaquePixel(color[0], color[1], color[2]);
      break;
    }
  }
  return palette;
}

// Writes exactly width pixels to out and leaves any padding at the end of the row unread. The
// palette is used only for indexed samples and may be empty for other models.
void convertRow(const SampleLayout &layout, const uint8_t *row, size_t width,
                const std::vector<uint32_t> &palette, uint32_t *out) {
  const int *at = layout.colorOffsets;
  for (size_t x = 0; x < width; ++x, row += layout.bytesPerPixel) {
    switch (layout.model) {
    case SampleLayout::Model::kIndexed:
      // An indexed sample is one byte, used directly as the position in the palette.
      out[x] = palette[row[at[0]]];
      break;
    case SampleLayout::Model::kGray: {
      const uint32_t value = componentAt(layout, row, at[0]);
      out[x] = opaquePixel(value, value, value);
      break;
    }
    case SampleLayout::Model::kCMYK:
      // CMYK is accepted only with 8-bit components, so the bytes are read without componentAt.
      out[x] = cmykPixel(row[at[0]], row[at[1]], row[at[2]], row[at[3]]);
      break;
    case SampleLayout::Model::kRGB: {
      const uint32_t red = componentAt(layout, row, at[0]);
      const uint32_t green = componentAt(layout, row, at[1]);
      const uint32_t blue = componentAt(layout, row, at[2]);
      // A negative alphaOffset means no alpha or a skipped one; the skipped byte's value is never
      // looked at.
      out[x] =
          layout.alphaOffset < 0
              ? opaquePixel(red, green, blue)
              : premultipliedPixel(red, green, blue, componentAt(layout, row, layout.alphaOffset),
                                   layout.premultiplied);
      break;
    }
    }
  }
}

// cairo tells user data apart by the address of the key, so the contents do not matter.
const cairo_user_data_key_t kProviderKey{};

// Has the signature cairo wants for a destroy callback; it runs when a surface made by
// surfaceOverSamples lets go of its user data.
void releaseProvider(void *provider) {
  CGDataProviderRelease(static_cast<CGDataProviderRef>(provider));
}

} // namespace

// The single place that decides which layouts are supported: CGImageCreate asks it before making
// an image, and the surface functions ask it again to get the offsets. When it returns false,
// layout may be half filled and must not be used.
bool sampleLayoutOf(size_t bitsPerComponent, size_t bitsPerPixel, CGColorSpaceRef space,
                    CGBitmapInfo bitmapInfo, SampleLayout &layout) {
  layout = SampleLayout{};
  const CGImageAlphaInfo alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
  const CGBitmapInfo order = bitmapInfo & kCGBitmapByteOrderMask;
  if (bitsPerComponent == 8) {
    // Byte order means nothing for single bytes, except that little-endian 32-bit pixels are
    // reversed as a whole, which takes a pixel of exactly 32 bits.
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big &&
        !(order == kCGBitmapByteOrder32Little && bitsPerPixel == 32))
      return false;
  } else if (bitsPerComponent == 16) {
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder16Big &&
        order != kCGBitmapByteOrder16Little)
      return false;
    layout.bigEndianComponents = order != kCGBitmapByteOrder16Little;
  } else {
    return false;
  }
  layout.bytesPerComponent = bitsPerComponent / 8;
  layout.bytesPerPixel = bitsPerPixel / 8;
  // Truncates, so the remainder is tested next: 12 bits a pixel at 8 bits a component would
  // otherwise pass as one component.
  const size_t components = bitsPerPixel / bitsPerComponent;
  if (bitsPerPixel % bitsPerComponent != 0 || alpha > kCGImageAlphaNoneSkipFirst)
    return false;
  switch (space == nullptr ? kCGColorSpaceModelRGB : CGColorSpaceGetModel(space)) {
  case kCGColorSpaceModelRGB:
    // A skipped component counts as the fourth, so 32-bit pixels need an alpha kind other than
    // none.
    if (components != (alpha == kCGImageAlphaNone ? 3u : 4u))
      return false;
    setNamedRGBOffsets(layout, alpha);
    break;
  case kCGColorSpaceModelMonochrome:
    if (components != 1 || alpha != kCGImageAlphaNone)
      return false;
    layout.model = SampleLayout::Model::kGray;
    break;
  case kCGColorSpaceModelCMYK:
    if (components != 4 || bitsPerComponent != 8 || alpha != kCGImageAlphaNone)
      return false;
    layout.model = SampleLayout::Model::kCMYK;
    for (int component = 0; component < 4; ++component)
      layout.colorOffsets[component] = component;
    break;
  case kCGColorSpaceModelIndexed:
    if (components != 1 || bitsPerComponent != 8 || alpha != kCGImageAlphaNone)
      return false;
    layout.model = SampleLayout::Model::kIndexed;
    break;
  default:
    return false;
  }
  // Comes last because it turns round offsets that the switch has just set. The checks above let
  // this order through only for 8-bit components in 32-bit pixels.
  if (order == kCGBitmapByteOrder32Little)
    reverseWithinWord(layout);
  return true;
}

namespace {

// A surface over the provider's samples, which it keeps: cairo only reads a source surface, so
// the bytes serve as they are. The sizes fit cairo's.
cairo_surface_t *surfaceOverSamples(CGDataProviderRef provider, cairo_format_t format, size_t width,
                                    size_t height, size_t rowBytes) {
  // The const is cast away only to suit cairo's signature; the surface must serve as a source and
  // never be drawn into, since the bytes are shared with the provider.
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char *>(const_cast<void *>(TBXDataProviderGetBytes(provider))), format,
      static_cast<int>(width), static_cast<int>(height), static_cast<int>(rowBytes));
  // The surface carries a reference to the provider as user data, which keeps the samples alive
  // even if the image is released first.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_set_user_data(surface, &kProviderKey, CGDataProviderRetain(provider),
                                  releaseProvider) == CAIRO_STATUS_SUCCESS)
    return surface;
  cairo_surface_destroy(surface);
  return nullptr;
}

// An A8 surface of the share of the fill colour each pixel of the mask paints: over the samples
// themselves when they are that share in rows cairo can take, else converted.
cairo_surface_t *createCairoSurfaceOfMask(CGImageRef image) {
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  const auto *samples = static_cast<const uint8_t *>(TBXDataProviderGetBytes(provider));
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  // cairo takes sizes as int, so larger ones are refused before the casts below.
  if (samples == nullptr || width > INT_MAX || height > INT_MAX)
    return nullptr;
  const bool paint = maskSamplesPaint(image);
  // cairo wants strides that are multiples of 4: rows of 8 bytes can be shared, while rows of 6
  // have to be copied.
  if (paint && rowBytes % 4 == 0 && rowBytes <= INT_MAX)
    return surfaceOverSamples(provider, CAIRO_FORMAT_A8, width, height, rowBytes);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width),
                                                        static_cast<int>(height));
  // On failure cairo returns a surface in an error state, not null, so the status is tested and
  // that surface destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char *pixels = cairo_image_surface_get_data(surface);
  // cairo picks its own stride, which may exceed the width and differ from the image's
  // bytesPerRow, so source and target rows advance separately.
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  for (size_t y = 0; y < height; ++y) {
    const uint8_t *from = samples + y * rowBytes;
    unsigned char *to = pixels + y * stride;
    // By default a sample is the share left unpainted, so it is inverted: 0 becomes 255, full
    // paint, and 255 becomes 0.
    for (size_t x = 0; x < width; ++x)
      to[x] = paint ? from[x] : static_cast<unsigned char>(255 - from[x]);
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

} // namespace

// Makes a full-size surface, either over the samples or as a converted copy. In the first case the
// surface shares bytes with the image's provider.
cairo_surface_t *createCairoSurfaceOfImage(CGImageRef image) {
  if (CGImageIsMask(image))
    return createCairoSurfaceOfMask(image);
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  const auto *samples = static_cast<const uint8_t *>(TBXDataProviderGetBytes(provider));
  SampleLayout layout;
  if (samples == nullptr ||
      !sampleLayoutOf(CGImageGetBitsPerComponent(image), CGImageGetBitsPerPixel(image),
                      CGImageGetColorSpace(image), CGImageGetBitmapInfo(image), layout))
    return nullptr;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  if (width > INT_MAX || height > INT_MAX)
    return nullptr;
  const CGBitmapInfo info = CGImageGetBitmapInfo(image);
  const CGImageAlphaInfo alpha = info & kCGBitmapAlphaInfoMask;
  // Such samples match cairo's pixel words on a little-endian machine. Unpremultiplied alpha is
  // left out because its colours must be multiplied first.
  const bool cairoOrder =
      (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little &&
      layout.model == SampleLayout::Model::kRGB &&
      (alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst);
  // A skipped first component selects RGB24, in which cairo ignores the top byte, so whatever the
  // samples hold there does no harm.
  if (cairoOrder && rowBytes % 4 == 0 && rowBytes <= INT_MAX)
    return surfaceOverSamples(
        provider, alpha == kCGImageAlphaNoneSkipFirst ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
        width, height, rowBytes);
  cairo_surface_t *surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Built once for the whole image, since looking up the colour table for every row would repeat
  // the same work.
  const std::vector<uint32_t> palette = layout.model == SampleLayout::Model::kIndexed
                                            ? paletteOf(CGImageGetColorSpace(image))
                                            : std::vector<uint32_t>{};
  // cairo asks for a flush before its pixels are accessed directly and for a dirty mark
  // afterwards, so that it does not go on using stale contents.
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  for (size_t y = 0; y < height; ++y)
    convertRow(layout, samples + y * rowBytes, width, palette,
               reinterpret_cast<uint32_t *>(target + y * stride));
  cairo_surface_mark_dirty(surface);
  return surface;
}

namespace {

// The rounded mean of four premultiplied pixels, component by component: the components sit in
// 16-bit lanes, two at a time, where four of them cannot overflow.
uint32_t meanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  constexpr uint32_t kLanes = 0x00FF00FF;
  // A lane holds at most 4 * 255 + 2 = 1022, so nothing carries into its neighbour. Adding 2
  // before the shift rounds: 1, 1, 2 and 2 give 8 >> 2 = 2.
  const uint32_t low = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002;
  const uint32_t high = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                        ((d >> 8) & kLanes) + 0x00020002;
  // The shift moves low bits of the upper lane into the top of the lower one, and the mask removes
  // them.
  return ((low >> 2) & kLanes) | (((high >> 2) & kLanes) << 8);
}

// An ARGB32 surface the caller must destroy, or null if cairo could not make it. The sizes must
// already fit an int.
cairo_surface_t *newSurface(size_t width, size_t height) {
  cairo_surface_t *surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    return surface;
  cairo_surface_destroy(surface);
  return nullptr;
}

// A surface of the pixels `rowAt` gives (a pointer to row y, valid until the next call), halved
// as asked.
template <typename RowAt>
cairo_surface_t *halved(size_t width, size_t height, bool wide, bool high, RowAt rowAt) {
  // Rounding up keeps the last column or row of an odd size: a width of 5 becomes 3, then 2, then
  // 1.
  const size_t outWidth = wide ? (width + 1) / 2 : width;
  const size_t outHeight = high ? (height + 1) / 2 : height;
  cairo_surface_t *surface = newSurface(outWidth, outHeight);
  if (surface == nullptr)
    return nullptr;
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  std::vector<uint32_t> firstRow(width);
  for (size_t y = 0; y < outHeight; ++y) {
    const size_t top = high ? 2 * y : y;
    const uint32_t *first = rowAt(top);
    // When the height is not halved, or the last row has no partner, the row is averaged with
    // itself, which leaves its values unchanged vertically.
    const uint32_t *second = first;
    if (high && top + 1 < height) {
      // The first row is kept: the second may be read into the same place.
      std::memcpy(firstRow.data(), first, width * sizeof(uint32_t));
      first = firstRow.data();
      second = rowAt(top + 1);
    }
    auto *out = reinterpret_cast<uint32_t *>(target + y * stride);
    for (size_t x = 0; x < outWidth; ++x) {
      const size_t left = wide ? 2 * x : x;
      // The last column of an odd width is likewise paired with itself; stepping one further would
      // read past the row.
      const size_t right = wide && left + 1 < width ? left + 1 : left;
      out[x] = meanOfFour(first[left], first[right], second[left], second[right]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

} // namespace

// Shrinks by powers of two, with a separate count for each direction: 3 halvings wide and 1 high
// take 800 x 600 to 100 x 300. Averaging while the samples are converted means no full-size
// surface is needed.
cairo_surface_t *createHalvedCairoSurfaceOfImage(CGImageRef image, int halvingsWide,
                                                 int halvingsHigh) {
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  cairo_surface_t *surface = nullptr;
  // With nothing to halve, the full-size path is taken, which also handles masks. Past this point
  // a mask gives null, because sampleLayoutOf refuses its alpha-only kind.
  if (halvingsWide <= 0 && halvingsHigh <= 0)
    return createCairoSurfaceOfImage(image);
  // The first halving, from the samples.
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  const auto *samples = static_cast<const uint8_t *>(TBXDataProviderGetBytes(provider));
  SampleLayout layout;
  if (samples == nullptr || width > INT_MAX || height > INT_MAX ||
      !sampleLayoutOf(CGImageGetBitsPerComponent(image), CGImageGetBitsPerPixel(image),
                      CGImageGetColorSpace(image), CGImageGetBitmapInfo(image), layout))
    return nullptr;
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  const std::vector<uint32_t> palette = layout.model == SampleLayout::Model::kIndexed
                                            ? paletteOf(CGImageGetColorSpace(image))
                                            : std::vector<uint32_t>{};
  // One buffer serves all source rows and is overwritten by each call of the lambda, which is why
  // halved saves the first row of a pair.
  std::vector<uint32_t> converted(width);
  surface = halved(width, height, halvingsWide > 0, halvingsHigh > 0, [&](size_t y) {
    convertRow(layout, samples + y * rowBytes, width, palette, converted.data());
    return converted.data();
  });
  // The others, from the surface before.
  for (int wide = halvingsWide - 1, high = halvingsHigh - 1;
       surface != nullptr && (wide > 0 || high > 0); --wide, --high) {
    // The counts may run below zero in one direction while the other still has steps to go; only a
    // positive count halves.
    const auto *pixels = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    cairo_surface_t *smaller =
        halved(static_cast<size_t>(cairo_image_surface_get_width(surface)),
               static_cast<size_t>(cairo_image_surface_get_height(surface)), wide > 0, high > 0,
               [&](size_t y) { return reinterpret_cast<const uint32_t *>(pixels + y * stride); });
    // The larger surface can go only now, as the lambda was reading its pixels. If the smaller one
    // is null, the loop ends and null is returned.
    cairo_surface_destroy(surface);
    surface = smaller;
  }
  return surface;
}

} // namespace coregraphics
