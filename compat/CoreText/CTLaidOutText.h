// The insides of the Core Text stand-in: a range of an attributed string laid out by Pango, the
// lines it made, and drawing one of them into a Core Graphics context. Not for its clients.
#pragma once

#include <CoreFoundation/CFAttributedString.h>
#include <CoreGraphics/CGContext.h>
#include <CoreText/TBXFontSetting.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace coretext {

// The default font as the setting now names it.
TBXFontSetting defaultFont();

class LaidOutText {
public:
  enum class Breaking {
    // One line; paragraph and line separators take no room.
    kOneLine,
    // Paragraphs broken into lines no wider than the width (at words, else between characters).
    kLinesWithinWidth,
  };

  struct Line {
    PangoLayoutLine *pangoLine;
    // The characters of the string it holds.
    CFRange range;
    // Its logical extent from the layout's left edge, and from the layout's top (y downwards).
    double x, width;
    double top, baseline, bottom;
    double ascent() const { return baseline - top; }
    double descent() const { return bottom - baseline; }
  };

  // Lays the range of the string out (a range outside the string as the part inside it). A width
  // that is not finite or beyond what Pango can hold does not break lines.
  LaidOutText(CFAttributedStringRef string, CFRange range, Breaking breaking, double width);
  ~LaidOutText();
  LaidOutText(const LaidOutText &) = delete;
  LaidOutText &operator=(const LaidOutText &) = delete;

  CFAttributedStringRef string() const { return string_; }
  CFRange range() const { return range_; }
  // None for an empty range; a trailing paragraph separator makes no line of its own.
  const std::vector<Line> &lines() const { return lines_; }
  // The UTF-8 text the line shows.
  std::string textOf(const Line &line) const;
  // The rectangle the line's glyphs paint, relative to its origin, y downwards; empty when none.
  void inkOf(const Line &line, double &x, double &y, double &width, double &height) const;

private:
  CFIndex unitAtByte(int byte) const;

  CFAttributedStringRef string_;
  CFRange range_;
  std::string utf8_;
  // Where each UTF-16 unit of the range starts in utf8_, and the end.
  std::vector<int> byteOfUnit_;
  PangoLayout *layout_ = nullptr;
  std::vector<Line> lines_;
};

// Draws the line with its origin at the point of user space, and logs it to the context's call
// log as CTLineDraw("text", x, y).
void drawLine(const LaidOutText &text, const LaidOutText::Line &line, CGContextRef context,
              CGPoint origin);

} // namespace coretext
