// Stands in for Core Graphics' bitmap contexts: 8 bits a component, RGB with premultiplied alpha
// last, drawn by cairo over the caller's memory, with y growing upwards from the bottom left.
#pragma once

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGImage.h>

#include <cstddef>

typedef struct CGContext *CGContextRef;
typedef struct _cairo cairo_t;

enum CGInterpolationQuality : int32_t {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};

enum CGBlendMode : int32_t {
  kCGBlendModeNormal = 0,
  kCGBlendModeCopy = 17,
};

CFTypeID CGContextGetTypeID();
// A context over width x height pixels at data (bytesPerRow a row, a multiple of 4 and at least 4 x
// width); with null data the context holds its own zeroed memory. Only 8 bits a component, an RGB
// space and kCGImageAlphaPremultipliedLast are drawn here: null for anything else. While drawing,
// the memory holds cairo's native pixel order; CGBitmapContextCreateImage gives R, G, B, A.
CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space,
                                   CGBitmapInfo bitmapInfo);
// An image of what the context holds (R, G, B, A premultiplied, 8 bits each); null for a null
// context or without memory.
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);

void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
// Turns the coordinate system by angle radians (counter-clockwise).
void CGContextRotateCTM(CGContextRef context, CGFloat angle);
void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality);
void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode);
void CGContextSetAlpha(CGContextRef context, CGFloat alpha);
// Draws the image upright, scaled into the rectangle. Downscaling filters the samples (cairo's
// good filter, or its best at high quality); nearest-pixel sampling only at kCGInterpolationNone.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

CGContextRef CGContextRetain(CGContextRef context);
// Null-tolerant CFRelease.
void CGContextRelease(CGContextRef context);

// The cairo context the Core Graphics context draws with (owned by it), so that the AppKit
// stand-in can draw into it; null for a null context.
cairo_t *CGContextGetCairoContext(CGContextRef context);
