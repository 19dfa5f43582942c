// Stands in for Core Text's frames: the lines of an attributed string that fit in a rectangle,
// their origins and drawing. A path is taken as its bounding rectangle.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGPath.h>
#include <CoreText/CTLine.h>

typedef const struct __CTFrame *CTFrameRef;

CFTypeID CTFrameGetTypeID();
// The lines, first to last (CTLineRef, valid while the frame lives).
CFArrayRef CTFrameGetLines(CTFrameRef frame);
// The origins of the lines in range (length 0: to the last line): the start of each baseline,
// relative to the bottom left of the path's rectangle, y upwards.
void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint origins[]);
CGPathRef CTFrameGetPath(CTFrameRef frame);
// The characters the frame was asked to hold, and those its lines hold.
CFRange CTFrameGetStringRange(CTFrameRef frame);
CFRange CTFrameGetVisibleStringRange(CTFrameRef frame);
// Draws every line at its origin within the path's rectangle, in user space.
void CTFrameDraw(CTFrameRef frame, CGContextRef context);
