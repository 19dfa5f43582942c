// Per-kind metrics and spacings of the dialog layout, and text measured by AppKit in the system
// font at the regular control size.
#include "mailplugin/gui/DW_LayoutMetrics.h"

#include <AppKit/NSFont.h>
#include <AppKit/NSStringDrawing.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

#include "mailplugin/text/ucstringCFString.h"

namespace {

struct SpaceAmounts {
  int32_t horizontal;
  int32_t vertical;
};

// Indexed directly by DWLOSpaceType, so the order must follow that enum: entry 12,
// dwSpaceTabTopLeft, is {18, 50}. Adding a spacing type means adding its row at the same position.
const SpaceAmounts kSpaces[] = {
    {20, 14}, {20, 20}, {10, 12}, {24, 18}, {12, 16}, {20, 20}, {12, 12},
    {6, 6},   {3, 4},   {3, 4},   {8, 8},   {8, 6},   {18, 50}, {28, 0},
};

// The default measurer. It returns false, with both outputs untouched, when the text cannot be
// turned into a CFString; otherwise it writes both, so neither pointer may be null.
bool measureInSystemFont(const ucstring &text, int32_t widthLimit, int32_t *width,
                         int32_t *height) {
  CFStringRef string = ucstringCreateCFStringRef(text);
  if (string == nullptr)
    return false;
  NSFont *font =
      NSFont::systemFontOfSize(NSFont::systemFontSizeForControlSize(NSControlSizeRegular));
  const void *keys[] = {NSFontAttributeName};
  const void *values[] = {font};
  CFDictionaryRef attributes = CFDictionaryCreate(
      nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Height is left practically unlimited, so only the width can force a wrap; a width of 0 stands
  // for no limit.
  const NSSize limit =
      NSMakeSize(widthLimit > 0 ? widthLimit : 0, std::numeric_limits<CGFloat>::max());
  // The line fragment option makes AppKit lay the text out over several lines; without it the
  // bounds would be those of a single line.
  const NSRect bounds = NSStringDrawing::boundingRectWithSize(
      string, limit, NSStringDrawingUsesLineFragmentOrigin, attributes);
  // CFRelease must not be given null, and creating the dictionary can fail; the string was already
  // checked above.
  if (attributes != nullptr)
    CFRelease(attributes);
  CFRelease(string);
  *width = static_cast<int32_t>(std::ceil(bounds.size.width));
  *height = static_cast<int32_t>(std::ceil(bounds.size.height));
  return true;
}

// Never null: it starts with the system font measurer, and setDWTextMeasurer replaces null with
// that one. Callers can therefore call it without a check.
std::atomic<DWTextMeasurer> textMeasurer{measureInSystemFont};

} // namespace

// Each row follows the field order of DWLOMetrics: size to text, base height, row gap, minimum
// width, text padding, expand right, expand down.
void getLayoutObjectMetrics(DWLOType type, DWLOMetrics *metrics) {
  if (metrics == nullptr)
    return;
  switch (type) {
  case dwloButton:
    *metrics = {true, 20, 0, 68, 28, false, false};
    break;
  case dwloSmallButton:
    *metrics = {true, 20, 0, 20, 10, false, false};
    break;
  case dwloLabel:
    *metrics = {true, 16, 14, 0, 2, false, false};
    break;
  case dwloEdit:
    *metrics = {false, 18, 14, 60, 0, true, false};
    break;
  case dwloCheckBox:
  case dwloRadioButton:
    *metrics = {true, 18, 14, 80, 26, false, false};
    break;
  case dwloRadioGroup:
    *metrics = {true, 18, 7, 80, 26, true, false};
    break;
  case dwloComboBox:
    *metrics = {false, 20, 0, 69, 38, true, false};
    break;
  case dwloListBox:
  case dwloWebView:
    *metrics = {false, 20, 0, 69, 38, true, true};
    break;
  case dwloProgressBar:
    *metrics = {false, 16, 0, 100, 0, true, false};
    break;
  case dwloSeparator:
    *metrics = {false, 3, 0, 50, 0, false, false};
    break;
  case dwloSlider:
    *metrics = {false, 25, 0, 100, 0, false, false};
    break;
  case dwloTabControl:
  case dwloCameraView:
    *metrics = {false, 0, 0, 0, 0, true, true};
    break;
  // Boxes, fills, spaces and pictures among others end here. The zeros must be written, since
  // calculateLayoutObjectSize passes in a record it has not initialised.
  default:
    *metrics = {false, 0, 0, 0, 0, false, false};
    break;
  }
}

void getLayoutObjectSpacing(DWLOSpaceType space, int32_t *horizontal, int32_t *vertical) {
  // The range check guards the table index, and on rejection the outputs keep their values.
  if (horizontal == nullptr || vertical == nullptr || space < 0 ||
      space >= static_cast<int32_t>(std::size(kSpaces)))
    return;
  *horizontal = kSpaces[space].horizontal;
  *vertical = kSpaces[space].vertical;
}

// With the table above, a bordered box gets left 10, top 12, right 24 and bottom 18, or bottom 32
// with a title. A tab control gets 18, 50, 28 and 0.
DWLOInsets layoutObjectInsets(const DWLayoutObject &node) {
  DWLOInsets insets;
  if (node.isBorderedBox()) {
    getLayoutObjectSpacing(dwSpaceBorderTopLeft, &insets.left, &insets.top);
    getLayoutObjectSpacing(dwSpaceBorderBottomRight, &insets.right, &insets.bottom);
    if (!node.text().empty())
      insets.bottom += 14;
  } else if (node.type() == dwloTabControl) {
    getLayoutObjectSpacing(dwSpaceTabTopLeft, &insets.left, &insets.top);
    getLayoutObjectSpacing(dwSpaceTabBottomRight, &insets.right, &insets.bottom);
  }
  return insets;
}

void getTextDimensions(const ucstring &text, int32_t *width, int32_t *height) {
  int32_t measuredWidth = 0, measuredHeight = 0;
  // The incoming width is read as the wrap limit before anything is written. Results go to locals
  // first, so a failed measurement leaves the caller's values alone.
  if (!textMeasurer.load()(text, width != nullptr ? *width : 0, &measuredWidth, &measuredHeight))
    return;
  if (width != nullptr)
    *width = measuredWidth;
  if (height != nullptr)
    *height = measuredHeight;
}

// A button whose text measures 50x16 needs 28 + 50 = 78 by max(16, 20) = 20; with a text 30 wide,
// 58 is raised to the minimum of 68. Kinds not sized to text ignore both the text and the incoming
// width: an edit gives 60 by 18.
void calculateLayoutObjectSize(DWLOType type, const ucstring &text, int32_t *width,
                               int32_t *height) {
  DWLOMetrics metrics;
  getLayoutObjectMetrics(type, &metrics);
  int32_t neededWidth = metrics.textPadding;
  int32_t neededHeight = metrics.baseHeight;
  if (metrics.sizeToText) {
    // These starting values also serve as the fallback, because getTextDimensions leaves them
    // unchanged when it fails.
    int32_t textWidth = width != nullptr ? *width : 0;
    int32_t textHeight = metrics.baseHeight;
    getTextDimensions(text, &textWidth, &textHeight);
    neededWidth = metrics.textPadding + textWidth;
    neededHeight = std::max(textHeight, metrics.baseHeight);
  }
  if (width != nullptr)
    *width = std::max(neededWidth, metrics.minimumWidth);
  if (height != nullptr)
    *height = neededHeight;
}

// The exchange is one atomic step, and the returned measurer can be passed back later to restore
// it.
DWTextMeasurer setDWTextMeasurer(DWTextMeasurer measurer) {
  return textMeasurer.exchange(measurer != nullptr ? measurer : measureInSystemFont);
}
