// Thumbnails and icons: an image from a file, from bytes or as an object, sized to the request,
// turned upright by an EXIF orientation, cut to its middle square where asked, drawn into a fresh
// RGBA bitmap and encoded as JPEG or PNG (in sRGB with its profile where asked).
#pragma once

#include <AppKit/NSImage.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGImage.h>

#include <cstdint>

namespace varnel {

// The options of one thumbnail or icon call; zeroed before it is filled.
struct ThumbnailOptions {
  const char *switches = nullptr; // read by the callers only
  bool addColorSync = false;      // draw in sRGB and embed its profile
  bool square = false;            // cut the middle square, output size x size
  uint32_t size = 0;              // the requested size in pixels
  bool ignoreAlpha = false;       // make the source opaque before drawing
  bool retina = false;            // icons only: a point size of half the pixel size
  int16_t outputType = 0;         // 1 JPEG, 2 PNG
};

// What every operation gives: encoded bytes from malloc (the caller frees them) with their count
// and the pixel size; on failure the bytes are null and the counts 0.
struct EncodedImage {
  unsigned char *bytes = nullptr;
  uint32_t count = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

inline constexpr uint32_t kMaximumImageSide = 32767;

// The output's pixel size for an image of width x height pixels (before turning) at the
// options' size and the orientation (5 to 8 turn by 90 degrees).
struct OutputSize {
  uint32_t width;
  uint32_t height;
};
OutputSize thumbnailOutputSize(const ThumbnailOptions &options, uint32_t width, uint32_t height,
                               int orientation);

// Each returns 0 or a negative error: -50 for a null argument, -2003 when the content does not
// open as an image, -108 without memory, -4267 without a bitmap context, -4268 without a drawn
// image, representation or encoded data. Quality is the JPEG compression factor, clamped to 0..1.
int32_t thumbnailFromImageFile(const ThumbnailOptions *options, CFStringRef path,
                               EncodedImage *output, float quality);
// Releases the image afterwards when release is set (on every path).
int32_t thumbnailFromImage(const ThumbnailOptions *options, NSImage *image, bool release,
                           EncodedImage *output, float quality);
// With sizeFromImage the options' size becomes the image's larger side in points (truncated).
int32_t thumbnailFromImageData(ThumbnailOptions *options, const void *bytes, uint32_t count,
                               bool sizeFromImage, int orientation, EncodedImage *output,
                               float quality);
// A picture resource's bytes: Linux draws no PICT pictures, so this gives -2003 (or -50).
int32_t thumbnailFromPicture(ThumbnailOptions *options, const void *pictureBytes, uint32_t count,
                             bool keepOwnSize, EncodedImage *output, float quality);
int32_t scaleAndEncodeImage(const ThumbnailOptions *options, NSImage *image, int orientation,
                            EncodedImage *output, float quality);
// Always PNG; with retina the bitmap's point size is half its pixel size (144 dpi).
int32_t scaleAndEncodeIcon(const ThumbnailOptions *options, NSImage *image, int orientation,
                           EncodedImage *output, float quality);

// Draws the source rectangle (points) of the image into a fresh bitmap of the destination's size,
// turned by the orientation (3 and 4 by 180 degrees, 5 and 6 by -90, 7 and 8 by 90; never
// mirrored); the drawn image goes to *drawn (release it).
int32_t drawImageIntoBitmap(NSImage *image, NSRect source, NSRect destination, int orientation,
                            bool ignoreAlpha, CGColorSpaceRef space, CGImageRef *drawn);
// Sets every alpha sample of the image's first representation to full, when it is a bitmap with
// alpha.
void makeBitmapOpaque(NSImage *image);

} // namespace varnel
