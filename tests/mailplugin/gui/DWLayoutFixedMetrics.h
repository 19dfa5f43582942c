// Fixed text metrics for tests of the layout arithmetic: every character 7 pixels wide, every line
// 15 high, a line longer than the width limit wrapped onto as many lines as it needs; and a row
// of labels that share spare width.
#pragma once

#include <algorithm>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutMetrics.h"

namespace dw_test {

inline bool measureFixed(const ucstring &text, int32_t widthLimit, int32_t *width,
                         int32_t *height) {
  int32_t lines = 0, widest = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\r', start);
    const int32_t lineWidth =
        7 * static_cast<int32_t>((end == ucstring::npos ? text.size() : end) - start);
    int32_t wrapped = 1;
    if (widthLimit > 0 && lineWidth > widthLimit)
      wrapped = (lineWidth + widthLimit - 1) / widthLimit;
    lines += wrapped;
    widest = std::max(widest, widthLimit > 0 ? std::min(lineWidth, widthLimit) : lineWidth);
    if (end == ucstring::npos)
      break;
    start = end + 1;
  }
  *width = text.empty() ? 0 : widest;
  *height = text.empty() ? 0 : 15 * lines;
  return true;
}

// Puts the fixed metrics in place for the life of the object.
class FixedTextMetrics {
public:
  FixedTextMetrics() : previous_(setDWTextMeasurer(measureFixed)) {}
  ~FixedTextMetrics() { setDWTextMeasurer(previous_); }
  FixedTextMetrics(const FixedTextMetrics &) = delete;
  FixedTextMetrics &operator=(const FixedTextMetrics &) = delete;

private:
  DWTextMeasurer previous_;
};

// A row of three empty labels that take spare width, 10, 10 and 200 wide (244 with their gaps),
// IDs 2 to 4.
struct ThreeExpandableLabels {
  explicit ThreeExpandableLabels(DWLayout &layout) {
    root = layout.setupLayout(1, false);
    const int32_t widths[3] = {10, 10, 200};
    for (int index = 0; index < 3; ++index) {
      labels[index] = layout.addLabel(root, 2 + index, ucstring());
      labels[index]->_setFeatures(dwFeatureLabelExpandRight);
      labels[index]->setMinWidth(widths[index]);
    }
  }
  DWLayoutIterator root;
  DWLayoutIterator labels[3];
};

} // namespace dw_test
