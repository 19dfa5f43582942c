// Stands in for Core Text's framesetters: an attributed string broken into lines by Pango, at
// words where it can and between characters where a word is wider than the frame.
#pragma once

#include <CoreText/CTFrame.h>

typedef const struct __CTFramesetter *CTFramesetterRef;

CFTypeID CTFramesetterGetTypeID();
// Keeps a copy of the string; null for a null string.
CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef string);
// The size the lines of the range take within constraints: the widest line and the height of the
// lines that fit whole in the constrained height. fitRange, when not null, receives the
// characters of those lines. A range of length 0 runs to the end of the string; frame attributes
// are not used.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter,
                                                    CFRange stringRange,
                                                    CFDictionaryRef frameAttributes,
                                                    CGSize constraints, CFRange *fitRange);
// The lines of the range that fit whole in the bounding rectangle of the path, laid out from its
// top; null for a null framesetter or an empty path.
CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange stringRange,
                                    CGPathRef path, CFDictionaryRef frameAttributes);
