// Alpha-sprite images: a mask and a colour, turned into raw bits, blended into bitmaps, or made an
// ordinary image.
#include "views/graphics/AlphaSpriteImage.h"

#include "views/graphics/BGRABitmapContext.h"
#include "views/graphics/BitmapOperations.h"
#include "views/graphics/CGImagePT.h"

#include <cstdlib>
#include <new>

using Zenth::Coord;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// Release callback for data providers; it matches the calloc that made the buffers.
void freeBits(void *, const void *bits, size_t) {
  std::free(const_cast<void *>(bits));
}

// The clip rect in whole pixels, edge by edge, so that the width is round(right) - round(left),
// not round(width).
struct PixelRect {
  // A clip from 0.6 to 2.4 has edges 1 and 2 and so a width of 1, though 1.8 would round to 2.
  // Clips that share an edge therefore neither overlap nor leave a gap.
  explicit PixelRect(const CoordRect &clip)
      : left(clip.x.RoundToInt()), top(clip.y.RoundToInt()),
        width(clip.Right().RoundToInt() - left), height(clip.Bottom().RoundToInt() - top) {}
  // The order matters: members are initialised as declared, and width and height are computed from
  // left and top.
  long long left, top, width, height;
};

// Scales by 256, so 0.5 gives 128 and 1.0 would give 256, which is held at 255. The range tests
// come before the cast because converting an out-of-range float is undefined; a NaN fails both
// tests and gives 0.
unsigned char colourByte(float component) {
  const float scaled = component * 256;
  return scaled >= 255 ? 255 : scaled > 0 ? static_cast<unsigned char>(scaled) : 0;
}

} // namespace

// Passing false stores partial coverage inverted, as 255 minus alpha, which is the form the
// blending and copying routines expect. The bitmap is read only during this call. If the mask
// cannot be made the image keeps its size but draws nothing.
AlphaSpriteImage::AlphaSpriteImage(const void *bits, long long width, long long height,
                                   unsigned long long rowBytes)
    : width_(static_cast<double>(width)), height_(static_cast<double>(height)),
      mask_(ALPHASPRITE_CreateFromBGRABitmap(bits, width, height, rowBytes, false)) {}

// Each image owns its mask, so the copy gets a block of its own and both destructors can free. If
// that allocation fails, the copy has the size and colour but no mask.
AlphaSpriteImage::AlphaSpriteImage(const AlphaSpriteImage &other)
    : IImage(), width_(other.width_), height_(other.height_),
      mask_(other.mask_ != nullptr ? ALPHASPRITE_CreateCopy(other.mask_) : nullptr),
      color_(other.color_) {}

AlphaSpriteImage::~AlphaSpriteImage() {
  ALPHASPRITE_Destroy(mask_);
}

IGraphics *AlphaSpriteImage::CreateIGraphics() {
  return nullptr;
}

CoordSize AlphaSpriteImage::Size() {
  return {width_, height_};
}

CoordSize AlphaSpriteImage::PixelSize() {
  return {width_, height_};
}

// Null means that the image object itself could not be allocated; a clone may still lack its mask
// when memory ran out there.
IImage *AlphaSpriteImage::Clone() {
  return new (std::nothrow) AlphaSpriteImage(*this);
}

// The caller releases the result with DestroyRawBits. An image with a size but no mask gives a
// bitmap of zeros, not null.
unsigned char *AlphaSpriteImage::GetRawBitsAsBGRA(long long &width, long long &height,
                                                  unsigned long long &rowBytes,
                                                  unsigned long long &byteCount) {
  width = width_.AsInt();
  height = height_.AsInt();
  byteCount = GetNumBytesForRawBGRABits(rowBytes, width, height);
  // Zeroed memory is needed because copying in leaves clear pixels untouched.
  auto *bits = byteCount > 0 ? static_cast<unsigned char *>(std::calloc(byteCount, 1)) : nullptr;
  if (bits == nullptr) {
    // Failure leaves no stale sizes behind: the four outputs are zero along with the null result.
    width = height = 0;
    rowBytes = byteCount = 0;
    return nullptr;
  }
  if (mask_ != nullptr) {
    const ColourBytes colour = Bytes();
    ALPHASPRITE_CopyInBGRAClippedByRect(mask_, 0, 0, colour.red, colour.green, colour.blue, bits,
                                        width, height, rowBytes, 0, 0, width, height, color_.alpha,
                                        false);
  }
  return bits;
}

void AlphaSpriteImage::DestroyRawBits(unsigned char *bits) {
  std::free(bits);
}

// One pixel per unit, in keeping with Size and PixelSize returning the same values.
Coord AlphaSpriteImage::EffectiveScaling() {
  return 1.0;
}

AlphaSpriteImage::ColourBytes AlphaSpriteImage::Bytes() const {
  return {colourByte(color_.red), colourByte(color_.green), colourByte(color_.blue)};
}

// The clip passed on is the bitmap's own area, so nothing more is cut. Pixels under clear parts of
// the mask keep their old contents; a caller who wants them transparent must zero the bitmap
// first.
void AlphaSpriteImage::CopyInAsSprite(void *bits, long long x, long long y, long long width,
                                      long long height, unsigned long long rowBytes,
                                      bool flipped) const {
  if (mask_ == nullptr)
    return;
  const ColourBytes colour = Bytes();
  ALPHASPRITE_CopyInBGRAClippedByRect(mask_, x, y, colour.red, colour.green, colour.blue, bits,
                                      width, height, rowBytes, 0, 0, width, height, color_.alpha,
                                      flipped);
}

// Differs from CopyInAsSprite in reading the bitmap under partial coverage or partial opacity, so
// the background must already be drawn.
void AlphaSpriteImage::RenderAsSprite(void *bits, long long x, long long y, long long width,
                                      long long height, unsigned long long rowBytes,
                                      bool flipped) const {
  if (mask_ == nullptr)
    return;
  const ColourBytes colour = Bytes();
  ALPHASPRITE_BlendBGRAClippedByRect(mask_, x, y, colour.red, colour.green, colour.blue, bits,
                                     width, height, rowBytes, 0, 0, width, height, color_.alpha,
                                     flipped);
}

// The clip may reach outside the bitmap, since the renderer intersects the two. A clip that rounds
// to no width or height draws nothing.
void AlphaSpriteImage::RenderAsSpriteWithClipping(void *bits, long long x, long long y,
                                                  long long width, long long height,
                                                  unsigned long long rowBytes,
                                                  const CoordRect &clip, bool flipped) const {
  if (mask_ == nullptr)
    return;
  const PixelRect pixels(clip);
  const ColourBytes colour = Bytes();
  ALPHASPRITE_BlendBGRAClippedByRect(mask_, x, y, colour.red, colour.green, colour.blue, bits,
                                     width, height, rowBytes, pixels.left, pixels.top, pixels.width,
                                     pixels.height, color_.alpha, flipped);
}

// A missing clip mask draws nothing, rather than drawing unclipped.
void AlphaSpriteImage::RenderAsSpriteWithClippingSprite(void *bits, long long x, long long y,
                                                        long long width, long long height,
                                                        unsigned long long rowBytes,
                                                        long long clipX, long long clipY,
                                                        const ALPHASPRITE_ *clipMask,
                                                        bool flipped) const {
  if (mask_ == nullptr || clipMask == nullptr)
    return;
  const ColourBytes colour = Bytes();
  ALPHASPRITE_BlendBGRAClippedBySprite(mask_, x, y, colour.red, colour.green, colour.blue, bits,
                                       width, height, rowBytes, clipX, clipY, clipMask,
                                       color_.alpha, flipped);
}

// Applies the clip rectangle and the clip mask together. The renderer's overload takes its
// arguments in another order, with both masks first, then their positions, then the rectangle.
void AlphaSpriteImage::RenderAsSpriteWithClippingSprite(void *bits, long long x, long long y,
                                                        long long width, long long height,
                                                        unsigned long long rowBytes,
                                                        long long clipX, long long clipY,
                                                        const ALPHASPRITE_ *clipMask,
                                                        const CoordRect &clip, bool flipped) const {
  if (mask_ == nullptr || clipMask == nullptr)
    return;
  const PixelRect pixels(clip);
  const ColourBytes colour = Bytes();
  ALPHASPRITE_BlendBGRAClippedBySprite(
      mask_, clipMask, x, y, clipX, clipY, pixels.left, pixels.top, pixels.width, pixels.height,
      colour.red, colour.green, colour.blue, bits, width, height, rowBytes, color_.alpha, flipped);
}

// The mask's coverage goes into a byte per pixel, without the image's colour or alpha; those are
// supplied by DrawnColor when the mask is painted.
CGImageRef AlphaSpriteImage::CreateCGImageMask() const {
  const long long width = width_.AsInt(), height = height_.AsInt();
  if (mask_ == nullptr || width <= 0 || height <= 0)
    return nullptr;
  // Rows of whole words, as cairo takes masks without a copy.
  const unsigned long long rowBytes = (static_cast<unsigned long long>(width) + 3) & ~3ULL;
  // A width of 5 gives rows of 8 bytes, so 3 rows take 24.
  const unsigned long long byteCount = rowBytes * static_cast<unsigned long long>(height);
  // Cleared because ALPHASPRITE_CopyInCoverage skips clear pixels, and the padding at the row ends
  // stays zero too.
  void *coverage = std::calloc(byteCount, 1);
  if (coverage == nullptr)
    return nullptr;
  ALPHASPRITE_CopyInCoverage(mask_, coverage, width, height, rowBytes);
  const auto provider = NSRef<CGDataProviderRef>::adopt(
      CGDataProviderCreateWithData(nullptr, coverage, byteCount, freeBits));
  // Without a provider nothing else will call freeBits, so the buffer is released here.
  if (!provider) {
    std::free(coverage);
    return nullptr;
  }
  // In an image mask a sample of 0 normally paints and the maximum blocks. This decode array turns
  // that round, so that a coverage of 255 paints fully.
  static const CGFloat kSamplesPaint[2] = {1, 0};
  return CGImageMaskCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 8, rowBytes,
                           provider.get(), kSamplesPaint, false);
}

// Goes through the bytes so that drawing by Core Graphics uses the same rounded colour as direct
// blending: 0.5 becomes 128 and then 128/255, about 0.502.
igColor AlphaSpriteImage::DrawnColor() const {
  const ColourBytes colour = Bytes();
  return {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, color_.alpha};
}

// Builds the image in steps: copy the colour and coverage into zeroed bits, premultiply them, then
// wrap the same memory as a Core Graphics image. An empty size ends at the byte count and gives
// null.
IImage *AlphaSpriteImage::CreateNonDiscreteIImage(IGraphics *, bool) const {
  const long long width = width_.AsInt(), height = height_.AsInt();
  unsigned long long rowBytes = 0;
  const unsigned long long byteCount = GetNumBytesForRawBGRABits(rowBytes, width, height);
  void *bits = byteCount > 0 ? std::calloc(byteCount, 1) : nullptr;
  if (bits == nullptr)
    return nullptr;
  // Top row first, as the image made of it keeps its rows; premultiplied, the image's samples are
  // these very bytes (no snapshot of a copy), which its provider frees.
  CopyInAsSprite(bits, 0, 0, width, height, rowBytes, false);
  static const int kIdentity[4] = {0, 1, 2, 3};
  // Must follow the copy-in, which writes colour bytes not yet scaled by their alpha, and come
  // before the image is made over these bytes.
  SwizzleBitmap(bits, width, height, rowBytes, kIdentity, false, true, 3);
  const auto provider = NSRef<CGDataProviderRef>::adopt(
      CGDataProviderCreateWithData(nullptr, bits, byteCount, freeBits));
  if (!provider)
    return nullptr;
  const auto space = NSRef<CGColorSpaceRef>::adopt(CGColorSpaceCreateDeviceRGB());
  const auto cgImage = NSRef<CGImageRef>::adopt(CGImageCreate(
      static_cast<size_t>(width), static_cast<size_t>(height), 8, 32, rowBytes, space.get(),
      kBGRABitmapInfo, provider.get(), nullptr, false, kCGRenderingIntentDefault));
  if (!cgImage)
    return nullptr;
  return new (std::nothrow) CGImagePT(cgImage.get(), false, 1.0);
}
