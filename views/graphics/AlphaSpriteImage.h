// An image made of an alpha mask and one constant colour: a shape that can be drawn in any colour.
// The Core Graphics back end draws it through an ordinary image of it; it also gives raw bits and
// blends itself straight into 32-bit bitmaps.
#pragma once

#include "views/graphics/AlphaSprite.h"
#include "views/graphics/IImage.h"
#include "views/graphics/igColor.h"

#include "host/support/CoordRect.h"

#include <CoreGraphics/CGImage.h>

class AlphaSpriteImage : public IImage {
public:
  // An empty image: no size, no mask.
  AlphaSpriteImage() = default;
  // The mask of the bitmap's alpha bytes.
  AlphaSpriteImage(const void *bits, long long width, long long height,
                   unsigned long long rowBytes);
  AlphaSpriteImage(const AlphaSpriteImage &other);
  AlphaSpriteImage &operator=(const AlphaSpriteImage &) = delete;
  ~AlphaSpriteImage() override;

  // Not drawable: null.
  IGraphics *CreateIGraphics() override;
  Zenth::CoordSize Size() override;
  Zenth::CoordSize PixelSize() override;
  IImage *Clone() override;
  // The colour where the mask covers, with the coverage times the colour's alpha as alpha (colour
  // bytes not premultiplied), and zero elsewhere.
  unsigned char *GetRawBitsAsBGRA(long long &width, long long &height, unsigned long long &rowBytes,
                                  unsigned long long &byteCount) override;
  void DestroyRawBits(unsigned char *bits) override;
  Zenth::Coord EffectiveScaling() override;

  void SetConstantColor(const igColor &color) { color_ = color; }
  const igColor &GetConstantColor() const { return color_; }
  const ALPHASPRITE_ *GetMask() const { return mask_; }

  // Into a 32-bit bitmap at (x, y), cut to the bitmap; flipped bitmaps store their rows bottom-up.
  // Copy-in writes the colour with the coverage as alpha; the renders blend the colour over the
  // (opaque) bitmap.
  void CopyInAsSprite(void *bits, long long x, long long y, long long width, long long height,
                      unsigned long long rowBytes, bool flipped) const;
  void RenderAsSprite(void *bits, long long x, long long y, long long width, long long height,
                      unsigned long long rowBytes, bool flipped) const;
  // Cut further to the clip rect, whose edges are each rounded to whole pixels.
  void RenderAsSpriteWithClipping(void *bits, long long x, long long y, long long width,
                                  long long height, unsigned long long rowBytes,
                                  const Zenth::CoordRect &clip, bool flipped) const;
  // Only where the clip mask, placed at (clipX, clipY), covers.
  void RenderAsSpriteWithClippingSprite(void *bits, long long x, long long y, long long width,
                                        long long height, unsigned long long rowBytes,
                                        long long clipX, long long clipY,
                                        const ALPHASPRITE_ *clipMask, bool flipped) const;
  void RenderAsSpriteWithClippingSprite(void *bits, long long x, long long y, long long width,
                                        long long height, unsigned long long rowBytes,
                                        long long clipX, long long clipY,
                                        const ALPHASPRITE_ *clipMask, const Zenth::CoordRect &clip,
                                        bool flipped) const;
  // An ordinary image of the mask in its colour, owned by the caller; null when memory is short.
  // Neither argument is used.
  IImage *CreateNonDiscreteIImage(IGraphics *graphics, bool flag) const;
  // The coverage as a Core Graphics image mask (its samples the share painted, top row first), to
  // be drawn in DrawnColor; owned by the caller; null for an empty image or when memory is short.
  CGImageRef CreateCGImageMask() const;
  // The colour the image's pixels take: each component as its byte of Bytes, the alpha as set.
  igColor DrawnColor() const;

private:
  struct ColourBytes {
    unsigned char red, green, blue;
  };
  // Each component as min(trunc(component x 256), 255), never below 0.
  ColourBytes Bytes() const;

  Zenth::Coord width_ = 0;
  Zenth::Coord height_ = 0;
  ALPHASPRITE_ *mask_ = nullptr;
  igColor color_{0, 0, 0, 1};
};
