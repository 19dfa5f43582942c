// Stands in for Core Text's lines: an attributed string laid out as one line by Pango, measured,
// truncated and drawn into a Core Graphics context at its text position.
#pragma once

#include <CoreFoundation/CFAttributedString.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGGeometry.h>

typedef const struct __CTLine *CTLineRef;

enum CTLineTruncationType : uint32_t {
  kCTLineTruncationStart = 0,
  kCTLineTruncationEnd = 1,
  kCTLineTruncationMiddle = 2,
};

CFTypeID CTLineGetTypeID();
// The whole string as one line: paragraph and line separators take no room. Null for a null
// string.
CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string);
// A line no wider than width: the line itself when it fits, else as many of its first characters
// as fit followed by the token (which may be null). Only the end is truncated here: null for the
// other kinds, and null when not even the token fits.
CTLineRef CTLineCreateTruncatedLine(CTLineRef line, double width,
                                    CTLineTruncationType truncationType, CTLineRef truncationToken);
// The typographic width, and the ascent, descent and leading of the line's fonts (0 for a line
// without characters).
double CTLineGetTypographicBounds(CTLineRef line, CGFloat *ascent, CGFloat *descent,
                                  CGFloat *leading);
// The rectangle the line's glyphs paint, y upwards, with the line's origin at the context's text
// position (at (0, 0) for a null context); CGRectNull when nothing is painted.
CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context);
// The characters of the attributed string the line shows.
CFRange CTLineGetStringRange(CTLineRef line);
// Draws the line with its origin (the start of its baseline) at the context's text position, in
// user space; the text position stays where it is.
void CTLineDraw(CTLineRef line, CGContextRef context);
CTLineRef CTLineRetain(CTLineRef line);
void CTLineRelease(CTLineRef line);

// For tests: the characters the line shows with their attributes (for a truncated line, the
// characters kept and then the token's).
CFAttributedStringRef TBXCTLineCopyAttributedString(CTLineRef line);
