// The Core Text stand-in's objects, shared by the files that make and use them. Not for its
// clients.
#pragma once

#include "CTLaidOutText.h"

#include <CoreText/CTFrame.h>
#include <CoreText/CTFramesetter.h>
#include <CoreText/CTLine.h>

#include <CoreFoundation/CFRuntime.h>

#include <memory>

struct __CTLine final : CFRuntimeBase {
  __CTLine(std::shared_ptr<const coretext::LaidOutText> text, size_t index)
      : text(std::move(text)), index(index) {}
  CFTypeID typeID() const override { return CTLineGetTypeID(); }
  std::string description() const override;

  // The line's layout, null for a line without characters.
  const coretext::LaidOutText::Line *layout() const {
    return index < text->lines().size() ? &text->lines()[index] : nullptr;
  }

  std::shared_ptr<const coretext::LaidOutText> text;
  size_t index;
};

namespace coretext {

// A new line over one line of the laid-out text.
inline CTLineRef makeLine(std::shared_ptr<const LaidOutText> text, size_t index) {
  return new __CTLine(std::move(text), index);
}

} // namespace coretext

struct __CTFramesetter final : CFRuntimeBase {
  explicit __CTFramesetter(CFAttributedStringRef string) : string(string) {}
  ~__CTFramesetter() override { CFRelease(string); }
  CFTypeID typeID() const override { return CTFramesetterGetTypeID(); }

  // The range laid out within the width; the last layout made is kept, since asking for sizes
  // at one width and then making the frame is the usual way.
  std::shared_ptr<const coretext::LaidOutText> layoutFor(CFRange range, double width) const;

  CFAttributedStringRef string;
  mutable std::shared_ptr<const coretext::LaidOutText> lastLayout;
  mutable double lastWidth = 0;
};

struct __CTFrame final : CFRuntimeBase {
  __CTFrame(std::shared_ptr<const coretext::LaidOutText> text, size_t lineCount, CGPathRef path,
            CGRect rect);
  ~__CTFrame() override;
  CFTypeID typeID() const override { return CTFrameGetTypeID(); }

  std::shared_ptr<const coretext::LaidOutText> text;
  size_t lineCount;
  CGPathRef path;
  CGRect rect;
  CFArrayRef lines;
};

namespace coretext {

// How many of the first lines fit whole in the height: their bottoms are no lower.
size_t linesWithin(const LaidOutText &text, double height);

} // namespace coretext
