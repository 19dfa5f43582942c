// What the base of every image supplies: byte-order conversions of the raw bits, transparency, the
// JPEG and PNG encoders, and the defaults of the optional slots.
#include "views/graphics/IImage.h"

#include "views/graphics/BitmapOperations.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include "host/support/Image2D.h"

#include <climits>
#include <memory>
#include <utility>

using Zenth::Coord;
using Zenth::CoordRect;
using Zenth::CoordSize;
using Zenth::QuadChar;

namespace {

// Reverses the four bytes of every pixel in place.
void reversePixelBytes(unsigned char *bits, unsigned long long byteCount) {
  // Swapping the outer and the inner pair turns B, G, R, A into A, R, G, B, and doing it again
  // restores it, so one routine serves both directions. Fewer than four bytes at the end are left
  // alone.
  for (unsigned long long pixel = 0; pixel + 4 <= byteCount; pixel += 4) {
    std::swap(bits[pixel], bits[pixel + 3]);
    std::swap(bits[pixel + 1], bits[pixel + 2]);
  }
}

} // namespace

IImage::~IImage() = default;

CoordSize IImage::DPI() {
  return {72.0, 72.0};
}

unsigned char *IImage::GetRawBitsAsBGRA(long long &width, long long &height,
                                        unsigned long long &rowBytes,
                                        unsigned long long &byteCount) {
  // Each of the two defaults calls the other, so an image that overrides neither would recurse
  // without end. The conversion happens in the buffer received, which the caller still hands to
  // DestroyRawBits.
  unsigned char *bits = GetRawBitsAsARGB(width, height, rowBytes, byteCount);
  if (bits != nullptr)
    reversePixelBytes(bits, byteCount);
  return bits;
}

unsigned char *IImage::GetRawBitsAsARGB(long long &width, long long &height,
                                        unsigned long long &rowBytes,
                                        unsigned long long &byteCount) {
  unsigned char *bits = GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  if (bits != nullptr)
    reversePixelBytes(bits, byteCount);
  return bits;
}

void IImage::ApplyConstantAlphaToImage(float) {}

void IImage::Create_JPEG(unsigned char *&bytes, std::size_t &length) {
  // A null size asks for the image's own pixel size.
  Encode(QuadChar::kType_JPEG, nullptr, bytes, length);
}

void IImage::Create_PNG(unsigned char *&bytes, std::size_t &length) {
  Encode(QuadChar::kType_PNG, nullptr, bytes, length);
}

void IImage::CreateThumbnail_PNG(unsigned char *&bytes, std::size_t &length,
                                 const CoordSize &size) {
  Encode(QuadChar::kType_PNG, &size, bytes, length);
}

void IImage::CreateThumbnail_JPEG(unsigned char *&bytes, std::size_t &length,
                                  const CoordSize &size) {
  Encode(QuadChar::kType_JPEG, &size, bytes, length);
}

bool IImage::HasFilePath() {
  return false;
}

bool IImage::GetFilePath(Zenth::UniversalPath &) {
  return false;
}

bool IImage::SetFilePath(const Zenth::UniversalPath &) {
  return false;
}

bool IImage::HasTransparency() {
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  // An image without raw bits counts as opaque, so a JPEG of it skips the white background.
  if (bits == nullptr)
    return false;
  bool transparent = false;
  for (long long row = 0; row < height && !transparent; ++row) {
    // Rows are located by rowBytes, not by width, so any padding after a row is never taken for
    // pixels.
    const unsigned char *pixel = bits + static_cast<unsigned long long>(row) * rowBytes;
    for (long long column = 0; column < width; ++column, pixel += 4) {
      // Alpha is the fourth byte in this order; even 254 counts as transparent, and the first such
      // pixel ends both loops.
      if (pixel[3] != 255) {
        transparent = true;
        break;
      }
    }
  }
  // The loops break instead of returning so that the buffer is released on either outcome.
  DestroyRawBits(bits);
  return transparent;
}

bool IImage::CanGetEncodedBytes() {
  // An image that overrides both getters gets the right answer here without overriding this
  // method; the defaults below give false.
  return GetEncodedBytes() != nullptr && GetEncodedByteLength() != 0;
}

const unsigned char *IImage::GetEncodedBytes() {
  return nullptr;
}

std::size_t IImage::GetEncodedByteLength() {
  return 0;
}

bool IImage::IsValid() {
  return true;
}

CoordSize IImage::PointSize() {
  const CoordSize pixels = PixelSize(), dpi = DPI();
  // 144 pixels at 144 dots per inch make 72 points; at the default 72 the points equal the pixels.
  return {pixels.width * 72.0 / dpi.width, pixels.height * 72.0 / dpi.height};
}

CoordSize IImage::LogicalSize() {
  const CoordSize pixels = PixelSize();
  const Coord scaling = EffectiveScaling();
  // 200 pixels at a scaling of 2 make 100 logical units.
  return {pixels.width / scaling, pixels.height / scaling};
}

unsigned long long IImage::GetNumBytesForRawBGRABits(unsigned long long &rowBytes, long long width,
                                                     long long height) {
  rowBytes = 0;
  if (width < 0 || height < 0)
    return 0;
  const auto columns = static_cast<unsigned long long>(width);
  const auto rows = static_cast<unsigned long long>(height);
  // The first test keeps columns * 4 from overflowing before the second uses it, and the rows test
  // prevents a division by zero. Together they guarantee that the product plus 4 fits.
  if (columns > (ULLONG_MAX - 4) / 4 || (rows != 0 && columns * 4 > (ULLONG_MAX - 4) / rows))
    return 0;
  rowBytes = columns * 4;
  // 10 x 3 pixels give rows of 40 bytes and a count of 124. An empty image gives 4, so 0 always
  // means failure.
  return rowBytes * rows + 4;
}

IImage *IImage::CreateFromEncodedRawBits(const void *bytes, std::size_t length, QuadChar type) {
  return CGImagePT::CreateFromEncodedRawBits(bytes, length, type);
}

IImage *IImage::CreateWithSize(const CoordSize &size, bool flipped, bool, Coord scaling) {
  return CGImagePT::CreateWithSize(size, flipped, scaling);
}

void IImage::Encode(QuadChar type, const CoordSize *size, unsigned char *&bytes,
                    std::size_t &length) {
  // Cleared first, so that every early return below reports null and 0.
  bytes = nullptr;
  length = 0;
  IImage *source = this;
  std::unique_ptr<IImage> flattened;
  if (type == QuadChar::kType_JPEG && HasTransparency()) {
    const CoordSize pixels = PixelSize();
    // At a scaling of 1 and the full pixel size, the copy keeps the image's resolution. It is
    // declared outside this block because its raw bits are read and released further down.
    flattened.reset(CreateWithSize(pixels, false, false, 1.0));
    // A failed image also yields a null graphics, so the one test below covers both failures.
    const std::unique_ptr<IGraphics> graphics(flattened ? flattened->CreateIGraphics() : nullptr);
    if (graphics == nullptr)
      return;
    const CoordRect whole(0.0, 0.0, pixels.width, pixels.height);
    // White must go down before the image, so that it shows through wherever the image is
    // transparent.
    graphics->SetFillColor(igColor::kWhite);
    graphics->DrawRect(kDrawModeFillNonZero, whole);
    graphics->DrawImage(whole, this);
    source = flattened.get();
  }
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = source->GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  if (bits == nullptr)
    return;
  // B, G, R, A becomes R, G, B, A, the bytes the encoder takes.
  static const int kToRGBA[4] = {2, 1, 0, 3};
  // Done in place on the raw bits: a pixel of 10, 20, 30, 255 becomes 30, 20, 10, 255.
  SwizzleBitmap(bits, width, height, rowBytes, kToRGBA, false, false, 3);
  // The encoder reads the raw bits where they are: a picture is held twice at most, as the image
  // and as its raw bits.
  Zenth::Image2D bitmap;
  // The size comes from the raw bits themselves, so it matches the buffer being encoded.
  const CoordSize pixels(static_cast<double>(width), static_cast<double>(height));
  // If the bitmap cannot take the bits, the outputs stay null and 0 and the buffer is still
  // released below.
  if (bitmap.BorrowBitmap(32, pixels, rowBytes, bits))
    bitmap.CreateThumbnail(type, 0.8f, bytes, size != nullptr ? *size : pixels, length);
  // The buffer goes back to the image that made it, which may be the flattened copy, and only
  // after encoding, since the bitmap merely borrowed it.
  source->DestroyRawBits(bits);
}
