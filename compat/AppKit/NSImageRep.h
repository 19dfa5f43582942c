// Stands in for AppKit's image representations: NSImageRep, NSBitmapImageRep (samples of 8 or 16
// bits, RGB with or without alpha last, encoded as JPEG by libjpeg-turbo or PNG by libpng),
// NSPDFImageRep (a PDF document's first page, drawn by Core Graphics) and NSPICTImageRep (Linux
// draws no PICT pictures: it never makes a representation).
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <cstdint>
#include <vector>

class NSImageRep : public NSObject {
public:
  // The size in points.
  NSSize size() const { return size_; }
  void setSize(NSSize size) { size_ = size; }
  virtual NSInteger pixelsWide() const { return 0; }
  virtual NSInteger pixelsHigh() const { return 0; }
  virtual bool hasAlpha() const { return false; }
  // An image of the representation's pixels; null when it has none. Release it.
  virtual CGImageRef copyCGImage() const { return nullptr; }
  // An image of the whole representation for drawing it at that many pixels: a bitmap gives its
  // own pixels whatever the size, a PDF page is drawn at that size. Release it.
  virtual CGImageRef copyCGImageForPixelSize(size_t, size_t) const { return copyCGImage(); }

protected:
  NSImageRep() = default;
  NSSize size_{0, 0};
};

enum NSBitmapFormat : NSUInteger {
  NSBitmapFormatAlphaFirst = 1 << 0,
  NSBitmapFormatAlphaNonpremultiplied = 1 << 1,
  NSBitmapFormatFloatingPointSamples = 1 << 2,
};

enum NSBitmapImageFileType : NSUInteger {
  NSBitmapImageFileTypeTIFF = 0,
  NSBitmapImageFileTypeBMP = 1,
  NSBitmapImageFileTypeGIF = 2,
  NSBitmapImageFileTypeJPEG = 3,
  NSBitmapImageFileTypePNG = 4,
  NSBitmapImageFileTypeJPEG2000 = 5,
};

// Keys of the encoding properties: a CFNumber from 0 to 1 (JPEG quality), and the ICC profile's
// bytes as CFData (embedded as a JPEG APP2 segment or a PNG iCCP chunk).
extern const CFStringRef NSImageCompressionFactor;
extern const CFStringRef NSImageColorSyncProfileData;

class NSBitmapImageRep : public NSImageRep {
public:
  // [[NSBitmapImageRep alloc] initWithCGImage:]: null for a null image or one without samples.
  static NSRef<NSBitmapImageRep *> initWithCGImage(CGImageRef image);
  ~NSBitmapImageRep() override;

  NSInteger pixelsWide() const override { return static_cast<NSInteger>(width_); }
  NSInteger pixelsHigh() const override { return static_cast<NSInteger>(height_); }
  bool hasAlpha() const override { return alpha_ != kCGImageAlphaNone && !skipsAlpha(); }
  NSBitmapFormat bitmapFormat() const;
  NSInteger samplesPerPixel() const { return static_cast<NSInteger>(samplesPerPixel_); }
  NSInteger bitsPerSample() const { return static_cast<NSInteger>(bitsPerSample_); }
  NSInteger bytesPerRow() const { return static_cast<NSInteger>(bytesPerRow_); }
  // The samples, row after row (16-bit samples in the host's byte order); writable. The
  // representation shares its image's samples until they are first asked for here, and then
  // keeps a copy of its own, so that writing never changes the image it was made from.
  unsigned char *bitmapData();
  CGImageRef copyCGImage() const override;

  // A property of the representation: NSImageColorSyncProfileData gives the colour space's ICC
  // profile (null for device RGB). Release it.
  CFTypeRef copyValueForProperty(CFStringRef property) const;
  // The representation encoded as JPEG, PNG or TIFF (null for any other type or when the encoder
  // fails). JPEG drops alpha; PNG keeps it and writes the resolution when the point size differs
  // from the pixel size. Release it.
  CFDataRef representationUsingType(NSBitmapImageFileType type, CFDictionaryRef properties) const;

private:
  NSBitmapImageRep() = default;
  bool skipsAlpha() const { return alpha_ == kCGImageAlphaNoneSkipLast; }
  bool premultiplied() const { return alpha_ == kCGImageAlphaPremultipliedLast; }
  // 8-bit samples, 3 a pixel (or 4 with alpha not premultiplied): the encoders' input.
  std::vector<unsigned char> encodableRow(size_t line, bool keepAlpha) const;
  CFDataRef encodeJpeg(double quality, CFDataRef profile) const;
  CFDataRef encodePng(CFDataRef profile) const;
  CFDataRef encodeTiff() const;

  size_t width_ = 0;
  size_t height_ = 0;
  size_t bitsPerSample_ = 0;
  size_t samplesPerPixel_ = 0;
  size_t bytesPerRow_ = 0;
  CGImageAlphaInfo alpha_ = kCGImageAlphaNone;
  CGColorSpaceRef space_ = nullptr;
  // The samples read: the image's own until bitmapData() asks for a copy to write into.
  const unsigned char *samples() const;
  CGImageRef image_ = nullptr;
  CFMutableDataRef ownSamples_ = nullptr;
};

class NSPDFImageRep : public NSImageRep {
public:
  // [NSPDFImageRep imageRepWithData:]: the document's first page, of its size in points; null
  // when the data is no PDF document that can be opened within the drawing limits (see
  // compat/AppKit/PdfFirstPage.h). It has no pixels of its own: it is drawn at the size it is
  // drawn at.
  static NSRef<NSPDFImageRep *> imageRepWithData(CFDataRef data);
  ~NSPDFImageRep() override;
  NSRect bounds() const { return {{0, 0}, size_}; }
  // The page at one pixel a point.
  CGImageRef copyCGImage() const override;
  // Null when the page cannot be drawn at that size within the limits.
  CGImageRef copyCGImageForPixelSize(size_t pixelsWide, size_t pixelsHigh) const override;

private:
  NSPDFImageRep() = default;
  CFDataRef data_ = nullptr;
};

class NSPICTImageRep : public NSImageRep {
public:
  // [NSPICTImageRep imageRepWithData:]: always null here, since no PICT decoder exists on Linux.
  static NSRef<NSPICTImageRep *> imageRepWithData(CFDataRef data);
  NSRect boundingBox() const { return {{0, 0}, size_}; }

private:
  NSPICTImageRep() = default;
};
