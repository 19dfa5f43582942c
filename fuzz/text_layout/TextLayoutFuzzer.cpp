// Text layout over arbitrary bytes, widths and heights: Core Text lines and their end truncation,
// framesetters and frames of an attributed string with a coloured stretch, and the Core Graphics
// back end's UTF-8 calls and framed text drawing into a small bitmap, flipped or not. A truncated
// line is never wider than asked, and fit and visible ranges stay inside the string.
#include "views/graphics/CGGraphics.h"

#include "fuzz/support/FuzzInput.h"

#include <CoreText/CoreText.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A size from four bytes taken as a float: any value, NaN, infinities and huge ones included.
double takeSize(tbx_fuzz::FuzzInput &input) {
  const uint32_t bits = static_cast<uint32_t>(input.takeNumber(4));
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void check(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "text_layout: %s\n", what);
    std::abort();
  }
}

bool inside(CFRange range, CFIndex length) {
  return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
}

void layOutLines(CFAttributedStringRef string, double width) {
  CTLineRef line = CTLineCreateWithAttributedString(string);
  CFAttributedStringRef tokenString = CFAttributedStringCreate(nullptr, CFSTR("..."), nullptr);
  CTLineRef token = CTLineCreateWithAttributedString(tokenString);
  CTLineRef truncated = CTLineCreateTruncatedLine(line, width, kCTLineTruncationEnd, token);
  if (truncated != nullptr) {
    check(CTLineGetTypographicBounds(truncated, nullptr, nullptr, nullptr) <= width,
          "a truncated line is wider than asked");
    CFRelease(truncated);
  }
  CGFloat ascent = 0, descent = 0;
  CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
  CTLineGetImageBounds(line, nullptr);
  CFRelease(token);
  CFRelease(tokenString);
  CFRelease(line);
}

void layOutFrames(CFAttributedStringRef string, double width, double height) {
  const CFIndex length = CFAttributedStringGetLength(string);
  CTFramesetterRef framesetter = CTFramesetterCreateWithAttributedString(string);
  CFRange fit{};
  CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr,
                                               CGSizeMake(width, height), &fit);
  check(inside(fit, length), "a fit range outside the string");
  CGPathRef path = CGPathCreateWithRect(CGRectMake(0, 0, width, height), nullptr);
  CTFrameRef frame = CTFramesetterCreateFrame(framesetter, fit, path, nullptr);
  if (frame != nullptr) {
    check(inside(CTFrameGetVisibleStringRange(frame), length),
          "a visible range outside the string");
    CFRelease(frame);
  }
  CGPathRelease(path);
  CFRelease(framesetter);
}

} // namespace

// fontconfig builds its configuration and font cache once and keeps them for the life of the
// process; the leak checker cannot see them as reachable. Only allocations made inside fontconfig
// are passed over: a leak of the layout code itself is still reported.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.takeByte();
  const double width = takeSize(input);
  const double height = takeSize(input);
  const double x = static_cast<int8_t>(input.takeByte());
  const double y = static_cast<int8_t>(input.takeByte());
  const std::string text(input.rest());
  const std::string utf8 = text.substr(0, text.find('\0'));

  std::vector<uint32_t> pixels(48 * 32);
  CGGraphics graphics(pixels.data(), 48, 32, 48 * 4, (flags & 1) != 0);
  graphics.SetTextColor({0.2f, 0.4f, 0.6f, (flags & 2) ? 0.5f : 1.0f});
  graphics.DrawUTF8TextAt({x, y}, utf8.c_str());
  graphics.DrawUTF8TextIn({x, y, width, height}, utf8.c_str());
  float left = 0, right = 0, ascent = 0, descent = 0, measured = 0;
  graphics.GetUTF8TextMetrics(left, right, ascent, descent, measured, utf8.c_str());

  CFStringRef characters =
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()),
                              static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
  if (characters == nullptr)
    return 0;
  CFMutableAttributedStringRef string = CFAttributedStringCreateMutable(nullptr, 0);
  CFAttributedStringReplaceString(string, CFRangeMake(0, 0), characters);
  const CFIndex length = CFAttributedStringGetLength(string);
  CGColorRef red = CGColorCreateGenericRGB(1, 0, 0, 1);
  CFAttributedStringSetAttribute(string, CFRangeMake(length / 3, length / 3),
                                 kCTForegroundColorAttributeName, red);
  layOutLines(string, width);
  layOutFrames(string, width, height);
  bool fits = false;
  CTFrameRef frame = graphics.CreateCoreTextFrameWithAttributedString(
      string, Zenth::CoordRect(x, y, width, height), &fits);
  if (frame != nullptr) {
    CGGraphics::MeasureCoreTextFrame(frame);
    CFRelease(frame);
  }
  graphics.DrawCoreTextCF({x, y, width, height}, string, flags >> 2);
  CGColorRelease(red);
  CFRelease(string);
  CFRelease(characters);
  return 0;
}
