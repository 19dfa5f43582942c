// Lines: one line of an attributed string, its bounds, end truncation and drawing.
#include "CTObjects.h"

#include <algorithm>
#include <cmath>
#include <pango/pango.h>
#include <vector>

using coretext::LaidOutText;

// Makes single lines of text, measures them, cuts them short and draws them. A line is an index
// into a shared LaidOutText, and the measuring and drawing functions start from its layout(),
// which is null when there are no characters. Truncation works by trial: it gathers the places
// where the line may be cut, joins a shortened string with the token, lays that out as a new line
// and lets its width decide the next try. What the create and copy functions return is the
// caller's to release.
std::string __CTLine::description() const {
  const auto *line = layout();
  return "<CTLine \"" + (line ? text->textOf(*line) : std::string()) + "\">";
}

CFTypeID CTLineGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

namespace {

std::shared_ptr<const LaidOutText> layOutLine(CFAttributedStringRef string) {
  return std::make_shared<const LaidOutText>(string,
                                             CFRangeMake(0, CFAttributedStringGetLength(string)),
                                             LaidOutText::Breaking::kOneLine, 0);
}

// A null line counts as 0 wide, so a missing truncation token needs no case of its own in the
// width tests.
double widthOf(CTLineRef line) {
  const auto *layout = line ? line->layout() : nullptr;
  return layout ? layout->width : 0;
}

// The first count characters of the line followed by the whole token, with their attributes.
CFAttributedStringRef joined(CTLineRef line, CFIndex count, CTLineRef token) {
  // The line may cover only part of its string, so count is offset by the line's start. For a line
  // at 4 in a string of 12 characters and a count of 2, the characters from 6 on go first, then
  // the first 4, which leaves 4 and 5. Removing the head first would shift the tail's indices.
  const CFRange kept = CTLineGetStringRange(line);
  CFMutableAttributedStringRef result =
      CFAttributedStringCreateMutableCopy(nullptr, 0, line->text->string());
  const CFIndex length = CFAttributedStringGetLength(result);
  CFAttributedStringReplaceString(
      result, CFRangeMake(kept.location + count, length - kept.location - count), CFSTR(""));
  CFAttributedStringReplaceString(result, CFRangeMake(0, kept.location), CFSTR(""));
  if (token != nullptr) {
    CFAttributedStringRef tokenText = TBXCTLineCopyAttributedString(token);
    CFStringRef tokenCharacters = CFAttributedStringGetString(tokenText);
    // Goes through the token one attribute run at a time, so that each run keeps its own
    // attributes in the result.
    for (CFIndex at = 0; at < CFAttributedStringGetLength(tokenText);) {
      CFRange run{};
      CFDictionaryRef attributes = CFAttributedStringGetAttributes(tokenText, at, &run);
      std::vector<UniChar> units(static_cast<size_t>(run.length));
      CFStringGetCharacters(tokenCharacters, run, units.data());
      CFStringRef piece = CFStringCreateWithCharacters(nullptr, units.data(), run.length);
      // Read before the insertion, so that it marks both where the piece goes and where its
      // attributes start.
      const CFIndex end = CFAttributedStringGetLength(result);
      CFAttributedStringReplaceString(result, CFRangeMake(end, 0), piece);
      CFAttributedStringSetAttributes(result, CFRangeMake(end, run.length), attributes, true);
      CFRelease(piece);
      at = run.location + run.length;
    }
    CFRelease(tokenText);
  }
  return result;
}

// The places the line can be cut after (counted in characters from its start): between whole
// clusters, so that no character is split from its marks.
std::vector<CFIndex> cutPlaces(CTLineRef line) {
  // The line is laid out again as a string of its own, so that places count from 0 even when it
  // lies inside a longer text.
  CFAttributedStringRef text = TBXCTLineCopyAttributedString(line);
  CTLineRef whole = CTLineCreateWithAttributedString(text);
  CFRelease(text);
  std::vector<CFIndex> places{0};
  const CFRange range = CTLineGetStringRange(whole);
  if (const auto *layout = whole->layout()) {
    PangoLayout *pangoLayout = layout->pangoLine->layout;
    gint count = 0;
    const PangoLogAttr *attributes = pango_layout_get_log_attrs_readonly(pangoLayout, &count);
    const char *utf8 = pango_layout_get_text(pangoLayout);
    // Log attributes are counted in code points; characters in UTF-16 units.
    CFIndex units = 0;
    const char *at = utf8;
    // The attribute at index describes the position after index code points, so units moves on
    // before the test. For an e, a combining accent and U+1F600 it takes the values 1, 2 and 4; 1
    // falls inside a cluster, so only 2 and 4 become places.
    for (gint index = 1; index < count; ++index) {
      const gunichar codePoint = g_utf8_get_char(at);
      units += codePoint >= 0x10000 ? 2 : 1;
      at = g_utf8_find_next_char(at, nullptr);
      if (attributes[index].is_cursor_position && units <= range.length)
        places.push_back(units);
    }
  }
  // The Pango text and attributes read above belong to this line's layout, so it is released only
  // after the loop.
  CFRelease(whole);
  return places;
}

} // namespace

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string) {
  if (string == nullptr)
    return nullptr;
  return coretext::makeLine(layOutLine(string), 0);
}

CTLineRef CTLineCreateTruncatedLine(CTLineRef line, double width,
                                    CTLineTruncationType truncationType,
                                    CTLineRef truncationToken) {
  if (line == nullptr || truncationType != kCTLineTruncationEnd || std::isnan(width))
    return nullptr;
  // A line that fits comes back as a new object over the same layout, so the caller releases the
  // result alike in either case.
  if (widthOf(line) <= width)
    return coretext::makeLine(line->text, line->index);
  if (widthOf(truncationToken) > width)
    return nullptr;
  // The longest start that fits before the token, found by halving over the cut places.
  const std::vector<CFIndex> places = cutPlaces(line);
  CTLineRef best = nullptr;
  // Places below low have been taken as fitting and those from high on as too wide. With places 0
  // to 5, of which 4 is the last to fit, the tries are 3, 5 and 4.
  size_t low = 0, high = places.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    CFAttributedStringRef candidateText = joined(line, places[middle], truncationToken);
    CTLineRef candidate = CTLineCreateWithAttributedString(candidateText);
    CFRelease(candidateText);
    // The candidate is measured whole, because shaping across the joint can make it differ from
    // the sum of both widths. best owns one reference, given up when a longer start fits.
    if (widthOf(candidate) <= width) {
      if (best != nullptr)
        CFRelease(best);
      best = candidate;
      low = middle + 1;
    } else {
      CFRelease(candidate);
      high = middle;
    }
  }
  return best;
}

double CTLineGetTypographicBounds(CTLineRef line, CGFloat *ascent, CGFloat *descent,
                                  CGFloat *leading) {
  const auto *layout = line ? line->layout() : nullptr;
  if (ascent != nullptr)
    *ascent = layout ? layout->ascent() : 0;
  if (descent != nullptr)
    *descent = layout ? layout->descent() : 0;
  if (leading != nullptr)
    *leading = 0;
  return layout ? layout->width : 0;
}

CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context) {
  const auto *layout = line ? line->layout() : nullptr;
  if (layout == nullptr)
    return CGRectNull;
  double x = 0, y = 0, width = 0, height = 0;
  line->text->inkOf(*layout, x, y, width, height);
  if (width <= 0 || height <= 0)
    return CGRectNull;
  const CGPoint position = CGContextGetTextPosition(context);
  // Ink is measured downwards from the baseline, the result upwards. With the text position at y
  // 100, ink from -9 with a height of 11 gives a bottom edge of 98 and a top of 109.
  return CGRectMake(position.x + x, position.y - (y + height), width, height);
}

CFRange CTLineGetStringRange(CTLineRef line) {
  const auto *layout = line ? line->layout() : nullptr;
  return layout ? layout->range : CFRangeMake(0, 0);
}

void CTLineDraw(CTLineRef line, CGContextRef context) {
  const auto *layout = line ? line->layout() : nullptr;
  if (layout != nullptr && context != nullptr)
    coretext::drawLine(*line->text, *layout, context, CGContextGetTextPosition(context));
}

CTLineRef CTLineRetain(CTLineRef line) {
  if (line != nullptr)
    CFRetain(line);
  return line;
}

void CTLineRelease(CTLineRef line) {
  if (line != nullptr)
    CFRelease(line);
}

CFAttributedStringRef TBXCTLineCopyAttributedString(CTLineRef line) {
  if (line == nullptr)
    return nullptr;
  // A line without characters has the range (0, 0), so both removals together empty the copy; the
  // result is then an empty string, not null.
  const CFRange range = CTLineGetStringRange(line);
  CFMutableAttributedStringRef copy =
      CFAttributedStringCreateMutableCopy(nullptr, 0, line->text->string());
  const CFIndex length = CFAttributedStringGetLength(copy);
  CFAttributedStringReplaceString(
      copy, CFRangeMake(range.location + range.length, length - range.location - range.length),
      CFSTR(""));
  CFAttributedStringReplaceString(copy, CFRangeMake(0, range.location), CFSTR(""));
  return copy;
}
