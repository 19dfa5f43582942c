// Gaussian blur of an image's alpha, as CSS blurs (a radius r is a standard deviation of r / 2),
// into an alpha-sprite image that is drawn later in any colour: the soft masks of drop shadows.
//
// The work is done in integers: every source alpha adds the kernel's weights, scaled as alpha
// masks scale a sum, into 32-bit accumulators that are then divided by the kernel's divisor and
// capped at 255. The result grows by the padding on every side. Large images are blurred at half
// resolution with half the radius and doubled back; interiors known to be opaque and runs of
// identical rows are not convolved.
#pragma once

#include "views/graphics/AlphaSprite.h"

#include "host/support/CoordRect.h"

#include <cstdint>

class AlphaSpriteImage;
class IImage;

// The kernel: an s x s mask of weights (partial bytes hold the weights themselves) whose origin is
// its centre (n, n), its side s = 2n + 1 and its divisor d, the sum of its weights / 255.
struct IMPULSERESPONSE_ALPHASPRITE_ {
  ALPHASPRITE_ *sprite;
  std::int64_t side;
  std::uint32_t divisor;
};

// n = ceil(1.5 r): how far the blur reaches beyond the source on each side; 0 for a radius of 0 or
// less, or not a number.
int GetPaddingRequiredForConvolvedIImageWithCSSGausianBlur(float radius);

// The kernel of a radius: null for a radius with no padding, or when memory is short. Freed with
// IMPULSERESPONSE_ALPHASPRITE_Destroy.
IMPULSERESPONSE_ALPHASPRITE_ *CreateCSSGausianBlurImpulseResponseSprite(float radius);
void IMPULSERESPONSE_ALPHASPRITE_Destroy(IMPULSERESPONSE_ALPHASPRITE_ *kernel);

// The image's alpha blurred, owned by the caller; null when the image gives no pixels or memory is
// short. The homogeneous rect is a part of the image, in pixels, that the caller knows to be
// opaque (it may be empty); the first form shrinks it to the whole pixels inside it. A radius of 0
// or less, or not a number, gives the unblurred alpha. Scale is the pixels per unit the image was
// drawn at; it picks how a doubled half-resolution result is aligned. The symmetry flags and the
// third flag are accepted and change nothing.
AlphaSpriteImage *CreateConvolvedIImageWithCSSGausianBlur(IImage *image, float radius,
                                                          const Zenth::CoordRect &homogeneousRect,
                                                          bool horizontalSymmetry,
                                                          bool verticalSymmetry, bool flag,
                                                          float scale);
AlphaSpriteImage *CreateConvolvedIImageWithCSSGausianBlur(IImage *image, float radius, int x, int y,
                                                          int width, int height,
                                                          bool horizontalSymmetry,
                                                          bool verticalSymmetry, bool flag,
                                                          float scale);

// The convolution of a 32-bit bitmap's alpha bytes (the bits are changed: skipped pixels are
// cleared) with the kernel. Halved says the bitmap is a half-resolution copy, to be doubled back;
// accurate picks the smooth doubling and the alignment by scale over the quick doubling.
AlphaSpriteImage *CreateConvolvedIImageWithImpulseResponse(
    unsigned char *bits, long long width, long long height, unsigned long long rowBytes,
    const IMPULSERESPONSE_ALPHASPRITE_ &kernel, int x, int y, int homogeneousWidth,
    int homogeneousHeight, bool horizontalSymmetry, bool verticalSymmetry, bool halved,
    bool accurate, float scale);
