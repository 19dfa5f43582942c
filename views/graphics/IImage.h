// The library's one image type: views, shadows, blur, drag images and the host draw images through
// IGraphics and never see how the pixels are stored. The base class supplies what every image can
// do through its raw bits: byte-order conversions, transparency, and JPEG and PNG encoding.
//
// Raw bits are 32-bit pixels with straight (not premultiplied) alpha, the top row first, in rows of
// width x 4 bytes, in a buffer of GetNumBytesForRawBGRABits bytes that the image's DestroyRawBits
// frees.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/QuadChar.h"
#include "host/support/UniversalPath.h"

#include <cstddef>

class IGraphics;

class IImage {
public:
  virtual ~IImage();

  // A new graphics drawing into the image, owned by the caller; null when the image cannot be
  // drawn into.
  virtual IGraphics *CreateIGraphics() = 0;
  virtual Zenth::CoordSize Size() = 0;
  virtual Zenth::CoordSize PixelSize() = 0;
  // Dots per inch across and down; 72 x 72 unless the image knows better.
  virtual Zenth::CoordSize DPI();
  virtual IImage *Clone() = 0;
  // The pixels as B, G, R, A (or A, R, G, B) bytes; null, with every output 0, when there are
  // none. The base forms each from the other by reversing the bytes of every pixel; an image
  // supplies at least one.
  virtual unsigned char *GetRawBitsAsBGRA(long long &width, long long &height,
                                          unsigned long long &rowBytes,
                                          unsigned long long &byteCount);
  virtual unsigned char *GetRawBitsAsARGB(long long &width, long long &height,
                                          unsigned long long &rowBytes,
                                          unsigned long long &byteCount);
  virtual void DestroyRawBits(unsigned char *bits) = 0;
  virtual void ApplyConstantAlphaToImage(float alpha);
  // The image encoded at its pixel size, or at the size given, at quality 0.8; a JPEG of an image
  // with any transparency is composed on white first. The bytes come from malloc (the caller
  // frees them); null and 0 when the image cannot be encoded.
  virtual void Create_JPEG(unsigned char *&bytes, std::size_t &length);
  virtual void Create_PNG(unsigned char *&bytes, std::size_t &length);
  virtual void CreateThumbnail_PNG(unsigned char *&bytes, std::size_t &length,
                                   const Zenth::CoordSize &size);
  virtual void CreateThumbnail_JPEG(unsigned char *&bytes, std::size_t &length,
                                    const Zenth::CoordSize &size);
  virtual bool HasFilePath();
  virtual bool GetFilePath(Zenth::UniversalPath &path);
  virtual bool SetFilePath(const Zenth::UniversalPath &path);
  // Whether any pixel's alpha is below 255.
  virtual bool HasTransparency();
  virtual bool CanGetEncodedBytes();
  virtual const unsigned char *GetEncodedBytes();
  virtual std::size_t GetEncodedByteLength();
  virtual bool IsValid();
  // Pixels per logical unit.
  virtual Zenth::Coord EffectiveScaling() = 0;

  // The pixel size at 72 dots per inch, and in logical units.
  Zenth::CoordSize PointSize();
  Zenth::CoordSize LogicalSize();

  // The byte count of a raw buffer (four bytes more than the pixels need), with its rows of
  // width x 4 bytes; 0 when the count does not fit 64 bits or a side is negative.
  static unsigned long long GetNumBytesForRawBGRABits(unsigned long long &rowBytes, long long width,
                                                      long long height);
  // An image backed by the shared decoding of the bytes: kType_PDF, kType_EPS, or kType_Unknown
  // for every bitmap format (other types decode nothing); null when they do not decode. The
  // caller owns it.
  static IImage *CreateFromEncodedRawBits(const void *bytes, std::size_t length,
                                          Zenth::QuadChar type);
  // A new drawable image of that pixel size (the second flag is not used); the caller owns it.
  static IImage *CreateWithSize(const Zenth::CoordSize &size, bool flipped, bool unused,
                                Zenth::Coord scaling);

private:
  // The encoders' shared work: the target type at the size (the pixel size when null).
  void Encode(Zenth::QuadChar type, const Zenth::CoordSize *size, unsigned char *&bytes,
              std::size_t &length);
};
