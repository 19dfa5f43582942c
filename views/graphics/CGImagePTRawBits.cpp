// The raw bits of a Core Graphics image: its samples converted into straight-alpha B, G, R, A
// pixels, layout by layout, with every other layout drawn by Core Graphics; and constant alpha
// applied through them.
#include "views/graphics/CGImagePT.h"

#include "views/graphics/BGRABitmapContext.h"
#include "views/graphics/BitmapOperations.h"

#include <CoreFoundation/CFData.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kIdentityOrder[4] = {0, 1, 2, 3};

// What a conversion reads: the image's samples, and where it writes its rows.
struct Conversion {
  const unsigned char *samples;
  unsigned long long sourceRowBytes;
  long long width;
  long long height;
  unsigned char *output;
  unsigned long long outputRowBytes;
  bool flip;

  const unsigned char *sourceRow(long long row) const {
    return samples + static_cast<unsigned long long>(row) * sourceRowBytes;
  }
  // Rows of a flipped image are written bottom-up, so that the output shows it upright.
  unsigned char *outputRow(long long row) const {
    return output + static_cast<unsigned long long>(flip ? height - 1 - row : row) * outputRowBytes;
  }
};

void writePixel(unsigned char *pixel, unsigned blue, unsigned green, unsigned red, unsigned alpha) {
  pixel[0] = static_cast<unsigned char>(blue);
  pixel[1] = static_cast<unsigned char>(green);
  pixel[2] = static_cast<unsigned char>(red);
  pixel[3] = static_cast<unsigned char>(alpha);
}

// An 8-bit index into a table of 1 to 256 RGB colours; an index beyond the table is black.
void convertIndexed(const Conversion &conversion, const std::vector<uint8_t> &table) {
  const size_t colours = table.size() / 3;
  for (long long row = 0; row < conversion.height; ++row) {
    const unsigned char *source = conversion.sourceRow(row);
    unsigned char *pixel = conversion.outputRow(row);
    for (long long column = 0; column < conversion.width; ++column, pixel += 4) {
      const size_t index = source[column];
      if (index < colours)
        writePixel(pixel, table[3 * index + 2], table[3 * index + 1], table[3 * index], 255);
      else
        writePixel(pixel, 0, 0, 0, 255);
    }
  }
}

// Opaque pixels of 8-bit components at the offsets given, bytesPerPixel apart.
void convertOpaque(const Conversion &conversion, size_t bytesPerPixel, int red, int green,
                   int blue) {
  for (long long row = 0; row < conversion.height; ++row) {
    const unsigned char *source = conversion.sourceRow(row);
    unsigned char *pixel = conversion.outputRow(row);
    for (long long column = 0; column < conversion.width;
         ++column, pixel += 4, source += bytesPerPixel)
      writePixel(pixel, source[blue], source[green], source[red], 255);
  }
}

// 32-bit pixels with alpha, reordered (and unpremultiplied) a row at a time.
void convertWithAlpha(const Conversion &conversion, const int *order, bool premultiplied) {
  for (long long row = 0; row < conversion.height; ++row)
    SwizzleBitmapIntoDestination(conversion.outputRow(row), conversion.sourceRow(row),
                                 conversion.width, 1, conversion.outputRowBytes, order,
                                 premultiplied, false, 3, false);
}

// 64-bit pixels: four 16-bit components in the named order, each scaled to 8 bits by truncation.
void convertSixteenBit(const Conversion &conversion, bool alphaFirst, bool hasAlpha,
                       bool premultiplied, bool littleEndian) {
  auto component = [littleEndian](const unsigned char *at) {
    const unsigned value = littleEndian ? at[0] | at[1] << 8 : at[0] << 8 | at[1];
    return static_cast<unsigned>(value / 65535.0 * 255.0);
  };
  const int firstColour = alphaFirst ? 1 : 0, alphaAt = alphaFirst ? 0 : 3;
  for (long long row = 0; row < conversion.height; ++row) {
    const unsigned char *source = conversion.sourceRow(row);
    unsigned char *pixel = conversion.outputRow(row);
    for (long long column = 0; column < conversion.width; ++column, pixel += 4, source += 8) {
      unsigned colour[3];
      for (int index = 0; index < 3; ++index)
        colour[index] = component(source + 2 * (firstColour + index));
      const unsigned alpha = hasAlpha ? component(source + 2 * alphaAt) : 255;
      if (premultiplied)
        for (unsigned &value : colour)
          value = std::min(255u, value * 256 / (alpha + 1));
      writePixel(pixel, colour[2], colour[1], colour[0], alpha);
    }
  }
}

void convertGrey(const Conversion &conversion) {
  for (long long row = 0; row < conversion.height; ++row) {
    const unsigned char *source = conversion.sourceRow(row);
    unsigned char *pixel = conversion.outputRow(row);
    for (long long column = 0; column < conversion.width; ++column, pixel += 4)
      writePixel(pixel, source[column], source[column], source[column], 255);
  }
}

// The order that takes 32-bit pixels of the kind and byte order to B, G, R, A.
const int *orderForAlphaKind(bool alphaFirst, bool littleEndian) {
  static const int kAlphaFirstBig[4] = {3, 2, 1, 0};   // A, R, G, B
  static const int kAlphaLastBig[4] = {2, 1, 0, 3};    // R, G, B, A
  static const int kAlphaLastLittle[4] = {1, 2, 3, 0}; // A, B, G, R
  if (alphaFirst)
    return littleEndian ? kIdentityOrder : kAlphaFirstBig;
  return littleEndian ? kAlphaLastLittle : kAlphaLastBig;
}

// Converts the layouts read directly; false for every other, which is drawn instead.
bool convertSamples(CGImageRef image, const Conversion &conversion) {
  const size_t bitsPerComponent = CGImageGetBitsPerComponent(image);
  const size_t bitsPerPixel = CGImageGetBitsPerPixel(image);
  const CGBitmapInfo order = CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask;
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  CGColorSpaceRef space = CGImageGetColorSpace(image);
  const bool alphaFirst = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                          alpha == kCGImageAlphaNoneSkipFirst;
  const bool skipped = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
  const bool premultiplied =
      alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
  const bool eightBitOrder = order == kCGBitmapByteOrderDefault ||
                             order == kCGBitmapByteOrder32Big ||
                             order == kCGBitmapByteOrder32Little;
  switch (CGColorSpaceGetModel(space)) {
  case kCGColorSpaceModelIndexed: {
    CGColorSpaceRef base = CGColorSpaceGetBaseColorSpace(space);
    const size_t colours = CGColorSpaceGetColorTableCount(space);
    if (CGColorSpaceGetModel(base) != kCGColorSpaceModelRGB || colours < 1 || colours > 256 ||
        bitsPerPixel != 8)
      return false;
    std::vector<uint8_t> table(colours * 3);
    CGColorSpaceGetColorTable(space, table.data());
    convertIndexed(conversion, table);
    return true;
  }
  case kCGColorSpaceModelMonochrome:
    if (bitsPerPixel != 8)
      return false;
    convertGrey(conversion);
    return true;
  case kCGColorSpaceModelRGB:
    break;
  default:
    return false;
  }
  if (bitsPerComponent == 8 && bitsPerPixel == 24 && alpha == kCGImageAlphaNone) {
    convertOpaque(conversion, 3, 0, 1, 2);
    return true;
  }
  if (bitsPerComponent == 8 && bitsPerPixel == 32 && eightBitOrder) {
    const bool littleEndian = order == kCGBitmapByteOrder32Little;
    if (skipped) {
      // The named offsets of R, G and B, reversed within the word when little-endian.
      const int first = alphaFirst ? 1 : 0;
      auto at = [&](int named) { return littleEndian ? 3 - named : named; };
      convertOpaque(conversion, 4, at(first), at(first + 1), at(first + 2));
    } else {
      convertWithAlpha(conversion, orderForAlphaKind(alphaFirst, littleEndian), premultiplied);
    }
    return true;
  }
  if (bitsPerComponent == 16 && bitsPerPixel == 64 && alpha != kCGImageAlphaNone &&
      (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder16Big ||
       order == kCGBitmapByteOrder16Little)) {
    convertSixteenBit(conversion, alphaFirst, !skipped, premultiplied,
                      order == kCGBitmapByteOrder16Little);
    return true;
  }
  return false;
}

// Any layout, drawn by Core Graphics into the zeroed output and then unpremultiplied.
bool drawSamples(CGImageRef image, const Conversion &conversion) {
  const auto contextReference = NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(
      conversion.output, conversion.width, conversion.height, conversion.outputRowBytes));
  CGContextRef context = contextReference.get();
  if (context == nullptr)
    return false;
  const CGFloat width = static_cast<CGFloat>(conversion.width);
  const CGFloat height = static_cast<CGFloat>(conversion.height);
  if (conversion.flip) {
    CGContextTranslateCTM(context, 0, height);
    CGContextScaleCTM(context, 1, -1);
  }
  CGContextSetBlendMode(context, kCGBlendModeCopy);
  CGContextDrawImage(context, CGRectMake(0, 0, width, height), image);
  CGContextFlush(context);
  SwizzleBitmap(conversion.output, conversion.width, conversion.height, conversion.outputRowBytes,
                kIdentityOrder, true, false, 3);
  return true;
}

} // namespace

unsigned char *CGImagePT::GetRawBitsAsBGRA(long long &width, long long &height,
                                           unsigned long long &rowBytes,
                                           unsigned long long &byteCount) {
  width = height = 0;
  rowBytes = byteCount = 0;
  if (!UsesImageModeRendering()) {
    std::unique_ptr<CGImagePT> rendering(CreateRenderingOfPicture());
    if (rendering == nullptr)
      return nullptr;
    return rendering->GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  }
  CGImageRef image = GetCGImage();
  if (image == nullptr)
    return nullptr;
  const auto columns = static_cast<long long>(CGImageGetWidth(image));
  const auto rows = static_cast<long long>(CGImageGetHeight(image));
  unsigned long long outputRowBytes = 0;
  const unsigned long long count = GetNumBytesForRawBGRABits(outputRowBytes, columns, rows);
  if (count == 0)
    return nullptr;
  auto *bits = static_cast<unsigned char *>(AllocateClearedPixels(count));
  if (bits == nullptr)
    return nullptr;
  // The library's own layout is drawn straight from the image's samples, which saves copying them
  // out of the provider first; the drawing is a plain copy of rows.
  const auto samples = NSRef<CFDataRef>::adopt(
      HasBGRADrawingLayout(image) ? nullptr
                                  : CGDataProviderCopyData(CGImageGetDataProvider(image)));
  const unsigned long long sourceRowBytes = CGImageGetBytesPerRow(image);
  const bool complete =
      samples && sourceRowBytes > 0 &&
      static_cast<unsigned long long>(CFDataGetLength(samples.get())) / sourceRowBytes >=
          static_cast<unsigned long long>(rows);
  const Conversion conversion{complete ? CFDataGetBytePtr(samples.get()) : nullptr,
                              sourceRowBytes,
                              columns,
                              rows,
                              bits,
                              outputRowBytes,
                              flipped_};
  const bool converted =
      (complete && convertSamples(image, conversion)) || drawSamples(image, conversion);
  if (!converted) {
    std::free(bits);
    return nullptr;
  }
  width = columns;
  height = rows;
  rowBytes = outputRowBytes;
  byteCount = count;
  return bits;
}

void CGImagePT::ApplyConstantAlphaToImage(float alpha) {
  // Shared decoded data is read-only.
  if (backedByRepresentation_)
    return;
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  if (bits == nullptr)
    return;
  unsigned char table[256];
  for (int value = 0; value < 256; ++value) {
    const float scaled = static_cast<float>(value) * alpha;
    table[value] = scaled >= 255 ? 255 : scaled > 0 ? static_cast<unsigned char>(scaled) : 0;
  }
  for (long long row = 0; row < height; ++row) {
    unsigned char *pixel = bits + static_cast<unsigned long long>(row) * rowBytes;
    for (long long column = 0; column < width; ++column, pixel += 4)
      pixel[3] = table[pixel[3]];
  }
  SwizzleBitmap(bits, width, height, rowBytes, kIdentityOrder, false, true, 3);
  // The raw bits show the picture upright; a flipped image keeps its rows the other way up.
  if (flipped_)
    for (long long top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(bits + static_cast<unsigned long long>(top) * rowBytes,
                       bits + static_cast<unsigned long long>(top) * rowBytes + rowBytes,
                       bits + static_cast<unsigned long long>(bottom) * rowBytes);
  FreeCGImage();
  FreeCGContext();
  cachedImage_ =
      NSRef<CGImageRef>::adopt(CreateImageTakingBGRAPixels(bits, width, height, rowBytes));
}
