// Framesetters: an attributed string broken into lines, the size they take and the frames they
// fill.
#include "CTObjects.h"

#include <algorithm>
#include <cmath>

using coretext::LaidOutText;

// A framesetter keeps its own copy of the string and the latest layout made from it. Measuring and
// frame creation both get their lines from layoutFor and cut them off with linesWithin, so equal
// ranges and constraints give the same lines in both. A frame shares ownership of its layout,
// which therefore survives when the framesetter replaces it with another.
CFTypeID CTFramesetterGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

std::shared_ptr<const LaidOutText> __CTFramesetter::layoutFor(CFRange range, double width) const {
  const CFIndex length = CFAttributedStringGetLength(string);
  // LaidOutText takes length 0 as no text, so the rest of the string is spelled out here: location
  // 5 in a string of 20 becomes length 15.
  if (range.length == 0 && range.location >= 0 && range.location <= length)
    range.length = length - range.location;
  // NaN, which lays out without a width limit, never equals itself; without the isnan test such a
  // layout would be made anew on each call.
  const bool same = lastLayout != nullptr && lastLayout->range().location == range.location &&
                    lastLayout->range().length == range.length &&
                    (lastWidth == width || (std::isnan(lastWidth) && std::isnan(width)));
  if (!same) {
    lastLayout = std::make_shared<const LaidOutText>(
        string, range, LaidOutText::Breaking::kLinesWithinWidth, width);
    lastWidth = width;
  }
  return lastLayout;
}

namespace coretext {

size_t linesWithin(const LaidOutText &text, double height) {
  const auto &lines = text.lines();
  // Finds the first line whose bottom lies beyond the height; its index is the count. With bottoms
  // 14, 28 and 42, height 30 gives 2, and height 28 also gives 2 because an exact fit counts. The
  // search relies on bottoms ascending.
  return static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), height,
                                              [](double limit, const LaidOutText::Line &line) {
                                                return limit < line.bottom;
                                              }) -
                             lines.begin());
}

} // namespace coretext

CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef string) {
  if (string == nullptr)
    return nullptr;
  // Copying keeps the caller's later edits to a mutable string from disagreeing with a cached
  // layout.
  return new __CTFramesetter(CFAttributedStringCreateMutableCopy(nullptr, 0, string));
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter,
                                                    CFRange stringRange, CFDictionaryRef,
                                                    CGSize constraints, CFRange *fitRange) {
  if (framesetter == nullptr) {
    if (fitRange != nullptr)
      *fitRange = CFRangeMake(0, 0);
    return CGSizeZero;
  }
  const auto text = framesetter->layoutFor(stringRange, constraints.width);
  const size_t count = coretext::linesWithin(*text, constraints.height);
  CGSize size = CGSizeZero;
  for (size_t index = 0; index < count; ++index)
    size.width = std::max<CGFloat>(size.width, text->lines()[index].width);
  if (count > 0)
    size.height = text->lines()[count - 1].bottom - text->lines()[0].top;
  // When no line fits, the range is empty but still placed at the start of the text.
  if (fitRange != nullptr) {
    const CFIndex start = text->range().location;
    const CFIndex end =
        count > 0 ? text->lines()[count - 1].range.location + text->lines()[count - 1].range.length
                  : start;
    *fitRange = CFRangeMake(start, end - start);
  }
  return size;
}

CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange stringRange,
                                    CGPathRef path, CFDictionaryRef) {
  if (framesetter == nullptr || CGPathIsEmpty(path))
    return nullptr;
  const CGRect rect = CGPathGetBoundingBox(path);
  if (CGRectIsNull(rect))
    return nullptr;
  auto text = framesetter->layoutFor(stringRange, rect.size.width);
  const size_t count = coretext::linesWithin(*text, rect.size.height);
  return new __CTFrame(std::move(text), count, path, rect);
}
