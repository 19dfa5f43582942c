// Stands in for Core Graphics' contexts, drawn by cairo: bitmap contexts over memory (B, G, R, A
// premultiplied, cairo's own layout, or the premultiplied-last form whose memory holds cairo's
// layout while drawing), and contexts over a caller's cairo context (a window's or a page's).
//
// User space is the platform's: a bitmap context's origin is at its bottom left with y growing
// upwards, its first row in memory is its top row, and its initial CTM is the identity. The
// graphics state (CTM, clip, colours, line, anti-aliasing, blend mode, alpha) is saved and
// restored as a whole; the current path is not part of it. A CTM that cannot be inverted (scaled
// by 0) or holds a value that is not finite draws nothing while it is in force and leaves the
// context usable after the restore. Calls on a null context do nothing.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGGradient.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPDFDocument.h>
#include <CoreGraphics/CGPath.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

enum CGPathDrawingMode : int32_t {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4,
};

CFTypeID CGContextGetTypeID();
// A context over width x height pixels at data (bytesPerRow a row, a multiple of 4 and at least 4 x
// width); with null data the context holds its own zeroed memory. 8 bits a component in an RGB
// space, in one of two layouts:
// - kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little (8194): B, G, R, A bytes with
//   premultiplied alpha, drawn in place;
// - kCGImageAlphaPremultipliedLast: while drawing, the memory holds the B, G, R, A layout;
//   CGBitmapContextCreateImage gives R, G, B, A.
// Null for anything else, or a side above 32,767 pixels (cairo's limit).
CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space,
                                   CGBitmapInfo bitmapInfo);
// An image of what the context holds (8 bits each, premultiplied, in the context's layout: B, G,
// R, A for 8194, R, G, B, A otherwise); null for a null context, without memory, or after
// something drawn into it failed (TBXContextSetDrawingFailed).
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
// Linux only, not of the platform: marks that something could not be drawn into the context (a
// PDF page past its limits), so that the context gives no image of a drawing that is not there.
void TBXContextSetDrawingFailed(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
// The memory drawn into, its row bytes and layout; null and 0 for a context that is no bitmap.
void *CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context);

void CGContextSaveGState(CGContextRef context);
// Restores the last saved state; without one it does nothing.
void CGContextRestoreGState(CGContextRef context);
// Drawing is done: the memory of a bitmap context holds every pixel drawn.
void CGContextFlush(CGContextRef context);

// The transform from user space to the context's device space; the identity for a null context.
CGAffineTransform CGContextGetCTM(CGContextRef context);
// Makes the CTM transform × CTM (the transform applies first).
void CGContextConcatCTM(CGContextRef context, CGAffineTransform transform);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
// Turns the coordinate system by angle radians (counter-clockwise).
void CGContextRotateCTM(CGContextRef context, CGFloat angle);

// The current path, in user space at the time each point is added; the points stay where they
// landed on the device when the CTM changes later.
void CGContextBeginPath(CGContextRef context);
void CGContextMoveToPoint(CGContextRef context, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef context, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef context, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                              CGFloat cp2y, CGFloat x, CGFloat y);
// A line towards (x1, y1) that turns into an arc of the radius tangent to the lines from the
// current point to (x1, y1) and from (x1, y1) to (x2, y2); a straight line to (x1, y1) when the
// three points lie on one line or the radius is 0.
void CGContextAddArcToPoint(CGContextRef context, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2,
                            CGFloat radius);
// A closed subpath: the rectangle from its origin along x first; the ellipse from (maxX, midY)
// with its angle increasing.
void CGContextAddRect(CGContextRef context, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef context, CGRect rect);
// Adds a path given in user space.
void CGContextAddPath(CGContextRef context, CGPathRef path);
void CGContextClosePath(CGContextRef context);
bool CGContextIsPathEmpty(CGContextRef context);
// The current path in the current user space; an empty path under a CTM that cannot be inverted.
CGPathRef CGContextCopyPath(CGContextRef context);

// Drawing the current path ends it.
void CGContextDrawPath(CGContextRef context, CGPathDrawingMode mode);
void CGContextFillPath(CGContextRef context);
void CGContextEOFillPath(CGContextRef context);
void CGContextStrokePath(CGContextRef context);
// The rectangle functions leave the current path as it is.
void CGContextFillRect(CGContextRef context, CGRect rect);
void CGContextStrokeRect(CGContextRef context, CGRect rect);
// Makes the rectangle transparent black, inside the clip.
void CGContextClearRect(CGContextRef context, CGRect rect);

// Clipping intersects the clip; the path forms end the current path.
void CGContextClipToRect(CGContextRef context, CGRect rect);
void CGContextClip(CGContextRef context);
void CGContextEOClip(CGContextRef context);

// Paints the gradient along the axis from start to end (linear) or between the two circles
// (radial) over the clip, beyond its ends only as the options say.
void CGContextDrawLinearGradient(CGContextRef context, CGGradientRef gradient, CGPoint start,
                                 CGPoint end, CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(CGContextRef context, CGGradientRef gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options);

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                              CGFloat alpha);
void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue,
                                CGFloat alpha);
// In user space at the time of stroking; a width of 0 strokes the thinnest line the device shows
// (one device pixel). A negative width or one that is not finite counts as 0.
void CGContextSetLineWidth(CGContextRef context, CGFloat width);
// count lengths starting phase into the pattern; no lengths (or lengths that are all 0, negative
// or not finite) give a solid line.
void CGContextSetLineDash(CGContextRef context, CGFloat phase, const CGFloat *lengths,
                          size_t count);
// Edges are smoothed when both are true (both are at first).
void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias);
void CGContextSetAllowsAntialiasing(CGContextRef context, bool allowsAntialiasing);
// Text is drawn with smoothed glyphs when both are true (both are at first).
void CGContextSetShouldSmoothFonts(CGContextRef context, bool shouldSmoothFonts);
void CGContextSetAllowsFontSmoothing(CGContextRef context, bool allowsFontSmoothing);
void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality);
void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode);
// The opacity of all later drawing, 0 to 1.
void CGContextSetAlpha(CGContextRef context, CGFloat alpha);
// Draws the image upright, scaled into the rectangle. Downscaling filters the samples (cairo's
// good filter, or its best at high quality); nearest-pixel sampling only at kCGInterpolationNone.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);
// Fills the clip with copies of the image, each drawn upright scaled to the rectangle's size, one
// of them in the rectangle.
void CGContextDrawTiledImage(CGContextRef context, CGRect rect, CGImageRef image);
// Draws the page's contents in its default user space (points, origin at the bottom left), clipped
// to its crop box.
void CGContextDrawPDFPage(CGContextRef context, CGPDFPageRef page);

// Where the next line of text starts, in user space at the time it is drawn; (0, 0) at first. It
// is not part of the graphics state: saving and restoring leave it as it is.
void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef context);

CGContextRef CGContextRetain(CGContextRef context);
// Null-tolerant CFRelease.
void CGContextRelease(CGContextRef context);

// A context that draws through the caller's cairo context (referenced while the context lives),
// as a window's or a page's context does: its device space is cairo's device space turned upright
// over deviceHeight, and its CTM is whatever cairo's matrix is at the time, so that a caller who
// sets cairo's matrix for a view gives the context that view's CTM. Null for a null cairo context.
CGContextRef TBXCGContextCreateWithCairo(cairo_t *cairo, CGFloat deviceHeight);
// The cairo context the Core Graphics context draws with, so that the AppKit stand-in can draw
// into it; null for a null context.
cairo_t *CGContextGetCairoContext(CGContextRef context);
// Whether text drawn now is to be drawn with smoothed glyphs.
bool TBXCGContextShouldSmoothFonts(CGContextRef context);

// For the stand-ins that draw into a context (Core Text): appends one line to the context's call
// log when it has one.
void TBXCGContextAppendToCallLog(CGContextRef context, const std::string &call);

// For tests: calls counted in this process since it started.
struct TBXCoreGraphicsCounts {
  uint64_t saves;
  uint64_t restores;
  uint64_t gradientsCreated;
  uint64_t pathsCopied;
  uint64_t pathsFreed;
};
TBXCoreGraphicsCounts TBXCoreGraphicsGetCounts();
// For tests: every later call on the context appends one line, "CGContextFillRect(10, 40, 30,
// 40)", to the log (which must outlive its use); null stops it.
void TBXCGContextSetCallLog(CGContextRef context, std::vector<std::string> *log);
