// Stands in for ImageIO's image sources: a file or bytes in memory, typed by their content (never
// by a name), whose images' properties are read from their headers without decoding a pixel, and
// whose images are decoded on request.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGImage.h>

#include <cstddef>
#include <cstdint>

typedef struct CGImageSource *CGImageSourceRef;

// What a source could make of its input.
typedef int32_t CGImageSourceStatus;
enum : CGImageSourceStatus {
  kCGImageStatusUnexpectedEOF = -5,
  kCGImageStatusInvalidData = -4,
  kCGImageStatusUnknownType = -3,
  kCGImageStatusReadingHeader = -2,
  kCGImageStatusIncomplete = -1,
  kCGImageStatusComplete = 0,
};

// Option of the property queries: whether decoded images may be cached. Accepted and without
// effect, since no query here decodes pixels.
extern const CFStringRef kCGImageSourceShouldCache;
// Option of CGImageSourceCreateImageAtIndex (a boolean): decode now into cairo's order, which
// drawing reads as it is when the image is opaque: B, G, R and a skipped byte for an opaque image
// (kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little), B, G, R and straight alpha for one
// with translucent pixels (kCGImageAlphaFirst | kCGBitmapByteOrder32Little: premultiplying would
// lose the colours of faint pixels), 8 bits a component. JPEG and PNG images; the other formats
// decode as without it.
extern const CFStringRef kCGImageSourceShouldCacheImmediately;
// Options of thumbnails: the longest side in pixels (a number), and whether a thumbnail is made
// from the image itself (booleans). No embedded thumbnails are read here, so a thumbnail comes
// only when one of the two is true.
extern const CFStringRef kCGImageSourceThumbnailMaxPixelSize;
extern const CFStringRef kCGImageSourceCreateThumbnailFromImageIfAbsent;
extern const CFStringRef kCGImageSourceCreateThumbnailFromImageAlways;

CFTypeID CGImageSourceGetTypeID();
// A source over a file URL; null for a null or non-file URL. The file is kept open and read on
// demand, only as far as each query needs (a header query reads the header); it is never mapped
// and never read whole to answer about a header, so that a file another program cuts short
// meanwhile gives an error, not a signal, and a large file costs what its header costs. A file
// that is missing, unreadable or no regular file (a FIFO, a device) gives a source without a
// type, as does content of no known image format. A file found cut short (a read that ends
// before the size the file had when opened or fails, or the file shorter now) makes the source
// one without a type, images or properties, with the status kCGImageStatusUnexpectedEOF, from
// the query that finds it on; a memory allocation that fails is never taken for a cut.
CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef options);
// A source over the data's bytes, which it keeps (retains) without copying; null for null data.
CGImageSourceRef CGImageSourceCreateWithData(CFDataRef data, CFDictionaryRef options);
// kCGImageStatusComplete for a typed source; kCGImageStatusUnexpectedEOF for a file found cut
// short (see CGImageSourceCreateWithURL; its size is looked at again on each call);
// kCGImageStatusUnknownType for content that cannot be typed; kCGImageStatusInvalidData for a
// null source.
CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef source);
// The uniform type identifier of the content ("public.jpeg", "public.png", "com.compuserve.gif",
// "public.tiff", "com.microsoft.bmp", "com.microsoft.ico", "com.adobe.photoshop-image",
// "public.heic", "public.heif", "public.avif", "public.camera-raw-image"); null when the content
// cannot be typed. The source owns it.
CFStringRef CGImageSourceGetType(CGImageSourceRef source);
// The number of images (pages of a TIFF, frames of a GIF, entries of an icon file, top-level
// images of a HEIF file); 0 without a type.
size_t CGImageSourceGetCount(CGImageSourceRef source);
// The source's own properties (the file size); null without a type. Release it.
CFDictionaryRef CGImageSourceCopyProperties(CGImageSourceRef source, CFDictionaryRef options);
// The properties of one image; null without a type, for an index past the count or when the
// image's header cannot be read. Release it.
CFDictionaryRef CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, size_t index,
                                                   CFDictionaryRef options);
// The image at the index decoded into RGB samples (8 bits, or 16 for 16-bit PNGs; alpha last when
// the image has it), or as kCGImageSourceShouldCacheImmediately asks. Every typed format decodes:
// JPEG (RGB, grey and CMYK), PNG, GIF, TIFF, BMP (run-length encoded ones too), ICO, the merged
// image of a Photoshop document (grey, indexed, RGB, CMYK, Lab), HEIC/HEIF/AVIF and a camera raw
// file's preview. Every page of a TIFF, entry of an icon file and image of a HEIF file decodes; of
// the other formats, the first image (a GIF's first frame). Null for a null source, an index past
// the count, or content that does not decode whole. Release it.
CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index,
                                           CFDictionaryRef options);
// A thumbnail of the image at the index, made from the image as the options ask, its longer side
// at most kCGImageSourceThumbnailMaxPixelSize (the image's own size without it). A JPEG is decoded
// at the smallest DCT scaling that still has that many pixels, never whole, and every image larger
// than the limit is drawn down with the best filter. An opaque image gives RGB samples with alpha
// skipped; one with alpha keeps it premultiplied. Null where CGImageSourceCreateImageAtIndex gives
// null, or when neither option asks for a thumbnail from the image. Release it.
CGImageRef CGImageSourceCreateThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                               CFDictionaryRef options);
