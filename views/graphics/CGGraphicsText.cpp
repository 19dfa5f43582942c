// Text that the Core Graphics back end draws itself through Core Text: UTF-8 labels as single
// lines in the text colour, truncated with "..." to a width, and attributed strings laid out in a
// rectangle with vertical alignment.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/PictorAssert.h"

#include <CoreText/CoreText.h>

#include <cstring>

using Zenth::Coord;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// How much taller the frame of a string grows, a step at a time, to show a last line the
// rectangle would cut off.
constexpr double kFrameGrowthStep = 14;

// The text as a string; null for a text that is empty or not UTF-8, which draws nothing and
// measures zero.
NSRef<CFStringRef> StringOfText(const char *text) {
  // The text must not be null here, as strlen reads it straight away; both callers assert that
  // first.
  const size_t length = std::strlen(text);
  if (length == 0)
    return nullptr;
  // Bytes that are not valid UTF-8 make the call return null, so callers need one null test for
  // both the empty and the malformed text.
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text),
                              static_cast<CFIndex>(length), kCFStringEncodingUTF8, false));
}

// Tells whether the range a framesetter fitted takes in all characters. An empty string is covered
// by the range (0, 0), while five characters with nothing fitted are not.
bool CoversWholeString(CFRange fit, CFIndex length) {
  return fit.location == 0 && fit.length >= length;
}

} // namespace

// The point becomes the corner of a rect, whose y DrawUTF8TextIn takes as the baseline. Of the two
// large sizes only the width is read there.
void CGGraphics::DrawUTF8TextAt(const CoordPoint &point, const char *pUTF8Text) {
  DrawUTF8TextIn(CoordRect(point.x, point.y, 4294967295.0, 4294967295.0), pUTF8Text);
}

// Builds an attributed string, makes one Core Text line of it, shortens the line if it is wider
// than the rect, and draws it with its baseline at rect.y. The height of the rect plays no part.
// No font is set, so Core Text uses its default one, as it does in GetUTF8TextMetrics, and
// measured and drawn text agree.
void CGGraphics::DrawUTF8TextIn(const CoordRect &rect, const char *pUTF8Text) {
  PICTOR_ASSERT(pUTF8Text != nullptr, "CGGraphics");
  NSRef<CFStringRef> text = StringOfText(pUTF8Text);
  if (!text)
    return;
  auto string =
      NSRef<CFMutableAttributedStringRef>::adopt(CFAttributedStringCreateMutable(nullptr, 0));
  CFAttributedStringReplaceString(string.get(), CFRangeMake(0, 0), text.get());
  // The length counts UTF-16 units, not the bytes of the input: "é" is two bytes but has length 1.
  // Attribute ranges must use this count.
  const CFIndex length = CFAttributedStringGetLength(string.get());
  auto space = NSRef<CGColorSpaceRef>::adopt(CGColorSpaceCreateDeviceRGB());
  const igColor &color = state_.textColor;
  const CGFloat components[] = {color.red, color.green, color.blue, color.alpha};
  auto foreground = NSRef<CGColorRef>::adopt(CGColorCreate(space.get(), components));
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(0, length),
                                 kCTForegroundColorAttributeName, foreground.get());

  // No path returns between here and TextOutput_End, so the bracket stays balanced; the empty text
  // has already left above.
  TextOutput_Start();
  auto line = NSRef<CTLineRef>::adopt(CTLineCreateWithAttributedString(string.get()));
  // The token carries the attributes of the last character. A line that fits needs none:
  // truncating it would give the line itself.
  const int width = rect.width.AsInt();
  NSRef<CTLineRef> truncated;
  if (CTLineGetTypographicBounds(line.get(), nullptr, nullptr, nullptr) > width) {
    // The string has at least one character here, so length - 1 is a valid index.
    auto tokenString = NSRef<CFAttributedStringRef>::adopt(CFAttributedStringCreate(
        nullptr, CFSTR("..."), CFAttributedStringGetAttributes(string.get(), length - 1, nullptr)));
    auto token = NSRef<CTLineRef>::adopt(CTLineCreateWithAttributedString(tokenString.get()));
    truncated = NSRef<CTLineRef>::adopt(
        CTLineCreateTruncatedLine(line.get(), width, kCTLineTruncationEnd, token.get()));
  }
  // The whole line is drawn when it fits, and also when Core Text returns no truncated line, as it
  // does for a width narrower than the token.
  CTLineRef drawn = truncated ? truncated.get() : line.get();
  // In a y-down context glyphs would hang upside down, so y is mirrored around the baseline. For a
  // rect at (10, 20) the line's origin lands on (10, 20), and a point 5 above the baseline lands
  // on y 15, which is higher up.
  if (flipped_) {
    CGContextSetTextPosition(m_cgContext, 0, 0);
    CGContextSaveGState(m_cgContext);
    CGContextConcatCTM(m_cgContext,
                       CGAffineTransformMake(1, 0, 0, -1, rect.x.Value(), rect.y.Value()));
    CTLineDraw(drawn, m_cgContext);
    CGContextRestoreGState(m_cgContext);
  } else {
    // In a y-up context the glyphs already stand upright and just the baseline is converted:
    // height 100 and y 20 give 80.
    CGContextSetTextPosition(m_cgContext, rect.x.Value(), height_ - rect.y.Value());
    CTLineDraw(drawn, m_cgContext);
  }
  TextOutput_End();
}

void CGGraphics::GetUTF8TextMetrics(float &left, float &right, float &ascent, float &descent,
                                    float &width, const char *pUTF8Text) const {
  PICTOR_ASSERT(pUTF8Text != nullptr, "CGGraphics");
  // Zeroed before the first return, so an empty or malformed text leaves defined results.
  left = right = ascent = descent = width = 0;
  NSRef<CFStringRef> text = StringOfText(pUTF8Text);
  if (!text)
    return;
  auto string =
      NSRef<CFAttributedStringRef>::adopt(CFAttributedStringCreate(nullptr, text.get(), nullptr));
  auto line = NSRef<CTLineRef>::adopt(CTLineCreateWithAttributedString(string.get()));
  CGFloat lineAscent = 0, lineDescent = 0;
  // The width is cut to a whole number by way of Coord, while ascent and descent keep their
  // fractions.
  width = static_cast<float>(
      Coord(CTLineGetTypographicBounds(line.get(), &lineAscent, &lineDescent, nullptr)).AsInt());
  ascent = static_cast<float>(lineAscent);
  descent = static_cast<float>(lineDescent);
  // The image bounds lie at the context's text position, wherever the last text drawn left it;
  // left and right are measured from the line's own origin.
  const CGRect image = CTLineGetImageBounds(line.get(), m_cgContext);
  // Without image bounds left and right stay at zero. Otherwise, with the text position at x 30
  // and an image from 31 to 75, left is 1 and right is 45.
  if (!CGRectIsNull(image)) {
    const CGFloat origin = CGContextGetTextPosition(m_cgContext).x;
    left = static_cast<float>(CGRectGetMinX(image) - origin);
    right = static_cast<float>(CGRectGetMaxX(image) - origin);
  }
}

// Lays the string out in the rect, in a taller frame if a last line would be cut off. The caller
// owns the returned frame and gets null if no framesetter could be made. fits may be null; it is
// set to true when the whole string went into the rect without growing the frame.
CTFrameRef CGGraphics::CreateCoreTextFrameWithAttributedString(const __CFAttributedString *string,
                                                               const CGRect &rect, bool *fits,
                                                               bool flipped, Coord height) {
  auto framesetter =
      NSRef<CTFramesetterRef>::adopt(CTFramesetterCreateWithAttributedString(string));
  if (!framesetter)
    return nullptr;
  const CFIndex length = CFAttributedStringGetLength(string);
  CGFloat frameHeight = 0;
  CFRange fit = CFRangeMake(0, 0);
  // With no height or no text the search is skipped; fit stays (0, 0) and the frame keeps the
  // rect's height of zero or more.
  if (rect.size.height > 0 && length > 0) {
    CGFloat constrained = rect.size.height;
    for (;;) {
      const CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(
          framesetter.get(), CFRangeMake(0, 0), nullptr, CGSizeMake(rect.size.width, constrained),
          &fit);
      // Holds the height just tried, not the one suggested. With a rect 40 high and three lines of
      // 16, the first try fits two lines and suggests 32, less than 40, with text left over. The
      // next try, 54, fits three lines and suggests 48, which ends the loop with a frame 54 high.
      frameHeight = constrained;
      if (!(suggested.height < rect.size.height) || CoversWholeString(fit, length))
        break;
      // A height so large that a step no longer changes it has room for everything there is.
      const CGFloat grown = constrained + kFrameGrowthStep;
      if (grown == constrained)
        break;
      constrained = grown;
    }
  }

  CGRect frameRect = rect;
  bool allFits = false;
  if (frameHeight > rect.size.height) {
    // Lowering the origin by the growth keeps the far edge in place: y 100 and height 40 become y
    // 86 and height 54, both ending at 140. Core Text fills a path from its largest y down, and
    // DrawCoreTextCF mirrors that edge onto the rect's top in a flipped context.
    frameRect.origin.y -= frameHeight - rect.size.height;
    frameRect.size.height = frameHeight;
  } else {
    // A grown frame skips this test and counts as not fitting, even if it shows the whole string.
    allFits = CoversWholeString(fit, length);
  }
  if (fits != nullptr)
    *fits = allFits;

  // Turns a top-left y into a bottom-left one: height 200, y 30 and rect height 40 give 130.
  if (!flipped)
    frameRect.origin.y = height.Value() - (frameRect.origin.y + frameRect.size.height);
  auto path = NSRef<CGPathRef>::adopt(CGPathCreateWithRect(frameRect, nullptr));
  return CTFramesetterCreateFrame(framesetter.get(), fit, path.get(), nullptr);
}

CTFrameRef CGGraphics::CreateCoreTextFrameWithAttributedString(const __CFAttributedString *string,
                                                               const CoordRect &rect, bool *fits) {
  return CreateCoreTextFrameWithAttributedString(
      string, CGRectMake(rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value()),
      fits, flipped_, Coord(static_cast<double>(height_)));
}

// The width is that of the widest line. The height runs from the top of the frame's path to the
// bottom of the last line, so room above the first line counts too. Both are rounded up, so a rect
// of this size does not cut a fraction off.
CoordSize CGGraphics::MeasureCoreTextFrame(const __CTFrame *frame) {
  CFArrayRef lines = CTFrameGetLines(frame);
  const CFIndex count = lines != nullptr ? CFArrayGetCount(lines) : 0;
  if (count == 0)
    return CoordSize(0, 0);
  Coord width = 0;
  for (CFIndex index = 0; index < count; ++index) {
    const auto *line = static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, index));
    width = Zenth::Max(width, CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr));
  }
  CGPoint lastOrigin{};
  CTFrameGetLineOrigins(frame, CFRangeMake(count - 1, 1), &lastOrigin);
  CGFloat lastDescent = 0;
  CTLineGetTypographicBounds(static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, count - 1)),
                             nullptr, &lastDescent, nullptr);
  // Line origins are measured up from the bottom of the path's box. With a box 100 high, a last
  // baseline at 63.5 and a descent of 3.2, the height is 39.7, returned as 40.
  const Coord height =
      CGPathGetBoundingBox(CTFrameGetPath(frame)).size.height - lastOrigin.y + lastDescent;
  return CoordSize(width.Ceil(), height.Ceil());
}

// Lays the string out, works out a vertical offset, where a positive one moves the text down, and
// draws the frame clipped to the rect. In alignment, 0 keeps the text at the top, bit 8 moves it
// to the bottom, and another nonzero value without bit 8 centres it.
void CGGraphics::DrawCoreTextCF(const CoordRect &rect, const __CFAttributedString *string,
                                int alignment) {
  bool fits = false;
  auto frame =
      NSRef<CTFrameRef>::adopt(CreateCoreTextFrameWithAttributedString(string, rect, &fits));
  if (!frame)
    return;
  // Text that overflows loses its centre and bottom bits, so that its beginning stays in view.
  if (!fits)
    alignment &= ~(4 | 8);

  Coord offset = 0;
  CFArrayRef lines = CTFrameGetLines(frame.get());
  const CFIndex count = CFArrayGetCount(lines);
  if (count > 0) {
    CGFloat ascent = 0, descent = 0;
    CTLineGetTypographicBounds(static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, 0)), &ascent,
                               &descent, nullptr);
    CGPoint firstOrigin{}, lastOrigin{};
    CTFrameGetLineOrigins(frame.get(), CFRangeMake(0, 1), &firstOrigin);
    CTFrameGetLineOrigins(frame.get(), CFRangeMake(count - 1, 1), &lastOrigin);
    const Coord boxHeight = CGPathGetBoundingBox(CTFrameGetPath(frame.get())).size.height;
    // A correction of the baseline by the first line's share of descent, and the room above the
    // first line.
    const Coord correction = (0.6 - descent / (ascent + descent)) * descent;
    // Negative when the first line sticks out of the box: box 40, baseline 30 and ascent 12 give
    // -2, and subtracting that moves the text back down by 2.
    const Coord above = (boxHeight - firstOrigin.y - ascent).Floor();
    if (alignment == 0) {
      offset = -correction;
      if (above < 0)
        offset -= above;
    } else {
      // From the top of the first line to the bottom of the last. One line with baseline 28,
      // ascent 12 and descent 4 is 16 high; in a rect of 40 the slack is 24, so the offset is 12 -
      // 1.4 = 10.6 when centred and 22.6 at the bottom.
      const Coord textHeight = (firstOrigin.y + ascent) - (lastOrigin.y - descent);
      if (textHeight > rect.height) {
        offset = -correction - above;
      } else {
        Coord slack = rect.height - textHeight;
        if ((alignment & 8) == 0)
          slack = slack * Coord::kOneHalf;
        offset = slack - correction;
        if (above < 0)
          offset -= above;
      }
    }
  }

  // Pushed before the clip and the CTM changes, so that they belong to a state level of their own,
  // which PopState ends.
  PushState();
  IntersectClipRect(rect);
  TextOutput_Start();
  if (flipped_) {
    // Mirrors the frame about the rect's middle. For y 100 and height 40 the middle is 120, so the
    // frame's edge at 140, where the text starts, lands on 100 plus the offset.
    const Coord middle = rect.y + rect.height * Coord::kOneHalf;
    CGContextTranslateCTM(m_cgContext, 0, middle.Value());
    CGContextScaleCTM(m_cgContext, 1, -1);
    CGContextTranslateCTM(m_cgContext, 0, (-middle - offset).Value());
  } else {
    CGContextTranslateCTM(m_cgContext, 0, (0.25 - offset).Value());
  }
  CTFrameDraw(frame.get(), m_cgContext);
  TextOutput_End();
  PopState();
}
