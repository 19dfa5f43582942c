// A bitmap held by the Support framework and its JPEG and PNG encoders.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/QuadChar.h"

#include <cstddef>
#include <vector>

namespace Zenth {

class Image2D {
public:
  // Copies a 32-bit bitmap of R, G, B, A bytes with straight (not premultiplied) alpha, the form
  // the view library's encoders hand over. Fails (false) for any other depth, an empty or
  // non-integral size, or row bytes shorter than a row.
  bool LoadBitmap(int depth, const CoordSize &size, std::size_t bytesPerRow, const void *pixels);
  // As LoadBitmap, but refers to the caller's pixels instead of copying them, for a caller that
  // encodes a large picture it holds anyway; they must stay unchanged until the bitmap is loaded
  // again or destroyed.
  bool BorrowBitmap(int depth, const CoordSize &size, std::size_t bytesPerRow, const void *pixels);

  // Encodes the bitmap, scaled to the given pixel size, as JPEG (translucent pixels composed on
  // black) or PNG (the bitmap's own bytes when not scaled); quality runs from 0 to 1 (JPEG only).
  // On success bytes points to length bytes allocated with malloc, which the caller frees with
  // free(); on failure bytes is null and length 0.
  bool CreateThumbnail(QuadChar type, float quality, unsigned char *&bytes, const CoordSize &size,
                       std::size_t &length) const;

  long GetWidth() const { return width_; }
  long GetHeight() const { return height_; }

private:
  bool SetSize(int depth, const CoordSize &size, std::size_t bytesPerRow, const void *pixels);
  const unsigned char *Pixels() const { return borrowed_ != nullptr ? borrowed_ : owned_.data(); }
  std::vector<unsigned char> ScaledPixels(long width, long height) const;

  long width_ = 0;
  long height_ = 0;
  // R, G, B, A, straight alpha: rows of rowBytes_ bytes, the caller's or a copy of them.
  std::size_t rowBytes_ = 0;
  const unsigned char *borrowed_ = nullptr;
  std::vector<unsigned char> owned_;
};

} // namespace Zenth
