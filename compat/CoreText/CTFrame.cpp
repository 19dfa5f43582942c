// Frames: the lines that fit in a rectangle, their origins, and drawing them.
#include "CTObjects.h"

#include <algorithm>
#include <vector>

// A frame is a shared text layout plus the count of its leading lines that fit; the constructor
// fixes both and the functions here only read them. The CTLine array serves CTFrameGetLines, while
// origins, visible range and drawing use the layout's own lines. Reported and drawn positions
// agree because both come from originOf.
CFTypeID CTFrameGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

__CTFrame::__CTFrame(std::shared_ptr<const coretext::LaidOutText> text, size_t lineCount,
                     CGPathRef path, CGRect rect)
    : text(std::move(text)), lineCount(lineCount), path(CGPathRetain(path)), rect(rect) {
  std::vector<const void *> made;
  made.reserve(lineCount);
  for (size_t index = 0; index < lineCount; ++index)
    made.push_back(coretext::makeLine(this->text, index));
  lines = CFArrayCreate(nullptr, made.data(), static_cast<CFIndex>(made.size()),
                        &kCFTypeArrayCallBacks);
  // The array retained each line through its callbacks, so these creation references must go or
  // the lines would outlive the frame.
  for (const void *line : made)
    CFRelease(line);
}

__CTFrame::~__CTFrame() {
  CFRelease(lines);
  CGPathRelease(path);
}

namespace {

// The origin of a line relative to the bottom left of the frame's rectangle, y upwards.
CGPoint originOf(CTFrameRef frame, size_t index) {
  const auto &line = frame->text->lines()[index];
  // Layout y grows downwards, so it is subtracted from the height: in a rectangle 100 high, a
  // baseline 12 below the first line's top gives y 88.
  return CGPointMake(line.x,
                     frame->rect.size.height - (line.baseline - frame->text->lines()[0].top));
}

} // namespace

CFArrayRef CTFrameGetLines(CTFrameRef frame) {
  return frame ? frame->lines : nullptr;
}

void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint origins[]) {
  if (frame == nullptr || origins == nullptr || range.location < 0 || range.length < 0)
    return;
  const size_t first = static_cast<size_t>(range.location);
  const size_t end = range.length == 0
                         ? frame->lineCount
                         : std::min(frame->lineCount, first + static_cast<size_t>(range.length));
  // Results start at origins[0] whatever the range's location: with 5 lines, location 2 and length
  // 0 fill origins[0] to origins[2]. A location past the last line writes nothing.
  for (size_t index = first; index < end; ++index)
    origins[index - first] = originOf(frame, index);
}

CGPathRef CTFrameGetPath(CTFrameRef frame) {
  return frame ? frame->path : nullptr;
}

CFRange CTFrameGetStringRange(CTFrameRef frame) {
  return frame ? frame->text->range() : CFRangeMake(0, 0);
}

CFRange CTFrameGetVisibleStringRange(CTFrameRef frame) {
  if (frame == nullptr || frame->lineCount == 0)
    return CFRangeMake(frame ? frame->text->range().location : 0, 0);
  const CFIndex start = frame->text->range().location;
  const CFRange last = frame->text->lines()[frame->lineCount - 1].range;
  // Measured from the frame's start, not the string's: start 10 and a last line at 25 of length 5
  // give length 20.
  return CFRangeMake(start, last.location + last.length - start);
}

void CTFrameDraw(CTFrameRef frame, CGContextRef context) {
  if (frame == nullptr || context == nullptr)
    return;
  for (size_t index = 0; index < frame->lineCount; ++index) {
    const CGPoint origin = originOf(frame, index);
    coretext::drawLine(
        *frame->text, frame->text->lines()[index], context,
        CGPointMake(frame->rect.origin.x + origin.x, frame->rect.origin.y + origin.y));
  }
}
