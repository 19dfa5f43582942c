// The Core Graphics image: backed by shared decoded data (a bitmap or a PDF picture, read-only),
// a drawable bitmap (made with a size, drawn into through its graphics until its Core Graphics
// image is first asked for), or the owner of a Core Graphics image.
//
// A flipped image keeps its rows the other way up from Core Graphics' sense (it was drawn by a
// graphics with top-left coordinates straight into a bitmap); drawing it into a context of the
// other sense turns it, so that it always shows upright.
#pragma once

#include "views/graphics/ImageRepresentation.h"
#include "views/graphics/NativeImageBase.h"

#include "host/support/CoordRect.h"

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSObject.h>

class CGImagePT : public NativeImageBase {
public:
  // A drawable image of (int) width x (int) height pixels; without drawing context when the
  // bitmap cannot be had.
  CGImagePT(const Zenth::CoordSize &size, bool flipped, Zenth::Coord scaling);
  // Owns the image (retained), 72 dots per inch.
  CGImagePT(CGImageRef image, bool flipped, Zenth::Coord scaling);
  // Backed by the shared representation of the encoded bytes (decoded by type as the
  // representations do); zero-sized when they do not decode.
  CGImagePT(const void *bytes, std::size_t length, Zenth::QuadChar type);
  // Size, scaling, DPI and flags of the other, and its shared representation or its Core Graphics
  // image; not its file path.
  explicit CGImagePT(CGImagePT *other);
  ~CGImagePT() override;
  CGImagePT(const CGImagePT &) = delete;
  CGImagePT &operator=(const CGImagePT &) = delete;

  // An image backed by the encoded bytes; null when they do not decode.
  static CGImagePT *CreateFromEncodedRawBits(const void *bytes, std::size_t length,
                                             Zenth::QuadChar type);
  static CGImagePT *CreateWithSize(const Zenth::CoordSize &size, bool flipped,
                                   Zenth::Coord scaling);
  // Premultiplies the caller's straight-alpha B, G, R, A bits in place and makes an image of a
  // snapshot of them (not flipped, scaling 1); null when Core Graphics cannot take them.
  static CGImagePT *CreateWithBGRABits(void *bits, long long width, long long height,
                                       unsigned long long rowBytes);
  // Whether any screen shows more than one pixel a point (asked once a process).
  static bool PreferHighDPIImages();

  IGraphics *CreateIGraphics() override;
  Zenth::CoordSize Size() override;
  Zenth::CoordSize PixelSize() override;
  Zenth::CoordSize DPI() override;
  IImage *Clone() override;
  unsigned char *GetRawBitsAsBGRA(long long &width, long long &height, unsigned long long &rowBytes,
                                  unsigned long long &byteCount) override;
  void DestroyRawBits(unsigned char *bits) override;
  void ApplyConstantAlphaToImage(float alpha) override;
  bool HasFilePath() override;
  bool GetFilePath(Zenth::UniversalPath &path) override;
  bool SetFilePath(const Zenth::UniversalPath &path) override;
  bool CanGetEncodedBytes() override;
  const unsigned char *GetEncodedBytes() override;
  std::size_t GetEncodedByteLength() override;
  Zenth::Coord EffectiveScaling() override;
  // False for a PDF picture, which is drawn as vectors.
  bool UsesImageModeRendering() override;

  // Makes the image a holder of the encoded bytes' shared representation, giving up what it held.
  void SetImageFromEncodedRawData(const void *bytes, std::size_t length, Zenth::QuadChar type);
  void SetImageFromEncodedRawDataAndCache(const void *bytes, std::size_t length,
                                          Zenth::QuadChar type);
  // Gives up the representation, the Core Graphics image and the drawing context.
  void FreeAllRepresentations();
  bool IsBackedByRepresentation() const { return backedByRepresentation_; }
  const IImageRepresentation &GetRepresentation() const { return representation_; }

  // The Core Graphics image (owned by this image): a drawable image becomes a snapshot of its
  // bitmap here and can no longer be drawn into. Null when there is none.
  CGImageRef GetCGImage() const;
  void FreeCGImage() const;
  void FreeCGContext() const;
  bool IsFlipped() const { return flipped_; }
  bool IsDrawnPartially() const { return drawnPartially_; }
  // Set on an image made from views: 1 when the picture was cut to the size limits, else 0.
  void SetClippedMark(int mark) { clippedMark_ = mark; }
  int GetClippedMark() const { return clippedMark_; }

  // Drawing into a context whose user space has top-left coordinates (flipped) or not.
  void DrawImageToCGContext(CGContextRef context, const Zenth::CoordRect &destination,
                            bool contextFlipped, bool unused);
  void DrawImageFromRectToCGContext(CGContextRef context, const Zenth::CoordRect &destination,
                                    const Zenth::CoordRect &source, bool contextFlipped);
  // Tiles of the source part, each the tile rect's size, placed from the tile rect's origin, over
  // the clip rect; drawn once when the tile rect covers the clip.
  void DrawTiledImageFromRectToCGContext(CGContextRef context, const Zenth::CoordRect &clip,
                                         const Zenth::CoordRect &source,
                                         const Zenth::CoordRect &tile, bool contextFlipped);
  // The source rect in the image's rows as Core Graphics counts them.
  Zenth::CoordRect GetCorrectSourceRect(const Zenth::CoordRect &source) const;
  // Turns the flag and the stored rows over together: the picture stays as it was.
  void FlipImageSense();

private:
  // The part of the image in the source rect (in the image's own rows), for drawing at the target
  // size, and its release.
  CGImageRef CreatePart(const Zenth::CoordSize &targetSize, const Zenth::CoordRect &source);
  void ReleasePart(CGImageRef part) const;
  // The PDF picture drawn into a new image of the pixel size; null for other images.
  CGImagePT *CreateRenderingOfPicture();
  // Draws the image into the rect, turned when the context's sense differs from the image's.
  void DrawCGImage(CGContextRef context, CGImageRef image, const Zenth::CoordRect &destination,
                   bool contextFlipped) const;

  Zenth::Coord width_ = 0;
  Zenth::Coord height_ = 0;
  Zenth::Coord scaling_ = 1;
  Zenth::Coord dpiX_ = 72;
  Zenth::Coord dpiY_ = 72;
  bool flipped_ = false;
  bool drawnPartially_ = false;
  int clippedMark_ = 0;
  bool backedByRepresentation_ = false;
  mutable NSRef<CGImageRef> cachedImage_;
  mutable NSRef<CGContextRef> drawingContext_;
  // The drawable bitmap's pixels (from malloc), which its Core Graphics image takes over.
  mutable unsigned char *drawingPixels_ = nullptr;
  IImageRepresentation representation_ = IImageRepresentation::kNull;
  Zenth::UniversalPath filePath_;
};

// A new image of the image drawn into a cleared width x height bitmap, upside down when flip is
// set; null for a null image or when the bitmap cannot be had. The second form keeps the size.
CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip, long long width, long long height);
CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip);
// A snapshot of the caller's premultiplied B, G, R, A pixels; null when Core Graphics cannot take
// them.
CGImageRef CreateImageFromBGRAPixels(void *bits, long long width, long long height,
                                     unsigned long long rowBytes);
// An image over the premultiplied B, G, R, A pixels (from malloc), which it takes over without
// copying them and frees when it goes; null (the pixels freed) when Core Graphics cannot take them.
CGImageRef CreateImageTakingBGRAPixels(void *pixels, long long width, long long height,
                                       unsigned long long rowBytes);

// A context over one pixel, for work that needs a context without drawing (text measuring).
class ReferenceCGContext {
public:
  ReferenceCGContext();
  ReferenceCGContext(const ReferenceCGContext &) = delete;
  ReferenceCGContext &operator=(const ReferenceCGContext &) = delete;

  // The process's one context, made on first use.
  static CGContextRef GetContext();

private:
  unsigned char pixel_[4] = {};
  NSRef<CGContextRef> context_;
};
