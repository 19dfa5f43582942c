// Framesetters and frames in the fixed-metrics font (lines 10 high, characters 10 wide): the size
// lines take within constraints, what fits, line origins, and sizes beyond the ordinary.
#include "CoreTextTestSupport.h"

#include <cmath>
#include <limits>

namespace coretext_test {
namespace {

// Checks how text is broken into lines and which of them are kept, against figures worked out by
// hand. SetUp names the fixed-metrics font before a test builds its text, because the attributed
// strings carry no font of their own and take the default. The static helpers make a framesetter
// from a string and a frame from a rectangle, each returned in an owner that releases it. The
// tests then ask for suggested sizes, for the lines and origins of a frame, and for the number of
// lines that paragraph separators produce.
class FramesetterTest : public FontTest {
protected:
  void SetUp() override { useFont(tbx_test::kFixedMetricsFamily, 10); }

  static Owned<CTFramesetterRef> framesetter(const std::string &text) {
    return Owned<CTFramesetterRef>(CTFramesetterCreateWithAttributedString(attributed(text).get()));
  }

  // The path is released when this returns, so the frame has to hold for itself whatever it needs
  // of it.
  static Owned<CTFrameRef> frame(CTFramesetterRef framesetter, CFRange range, CGRect rect) {
    Owned<CGPathRef> path(CGPathCreateWithRect(rect, nullptr));
    return Owned<CTFrameRef>(CTFramesetterCreateFrame(framesetter, range, path.get(), nullptr));
  }
};

bool sameRange(CFRange range, CFIndex location, CFIndex length) {
  return range.location == location && range.length == length;
}

TEST_F(FramesetterTest, SuggestsTheSizeOfTheLinesThatFitWholeAndTheirCharacters) {
  // "aaaa " / "bbbb " / "cccc" within 45: the space at a break takes no room.
  Owned<CTFramesetterRef> setter = framesetter("aaaa bbbb cccc");
  struct Case {
    CGSize constraints;
    CGSize size;
    CFIndex fitLength;
  };
  const CGFloat unlimited = std::numeric_limits<CGFloat>::max();
  const Case cases[] = {
      {{45, unlimited}, {40, 30}, 14},  {{45, 30}, {40, 30}, 14},        {{45, 29.9}, {40, 20}, 10},
      {{45, 10}, {40, 10}, 5},          {{45, 9.5}, {0, 0}, 0},          {{45, -1}, {0, 0}, 0},
      {{unlimited, 10}, {140, 10}, 14}, {{1e300, 1e300}, {140, 10}, 14}, {{NAN, 10}, {140, 10}, 14},
      {{95, 30}, {90, 20}, 14},
  };
  for (const Case &testCase : cases) {
    // Starting from -1 shows that the call writes the range even when nothing fits and the answer
    // is 0, 0.
    CFRange fit{-1, -1};
    const CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(
        setter.get(), CFRangeMake(0, 0), nullptr, testCase.constraints, &fit);
    EXPECT_EQ(size.width, testCase.size.width)
        << testCase.constraints.width << " x " << testCase.constraints.height;
    EXPECT_EQ(size.height, testCase.size.height)
        << testCase.constraints.width << " x " << testCase.constraints.height;
    EXPECT_TRUE(sameRange(fit, 0, testCase.fitLength)) << fit.location << ", " << fit.length;
  }
  // A range of length 0 runs to the end; the fit range counts in the whole string.
  CFRange fit{};
  // The height has room for one line, "bbbb ", so the location 5 is its place in the whole string
  // and the length 5 its characters.
  CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CFRangeMake(5, 0), nullptr,
                                               CGSizeMake(45, 10), &fit);
  EXPECT_TRUE(sameRange(fit, 5, 5));
  // A width of 0 still holds one character a line.
  Owned<CTFramesetterRef> narrow = framesetter("ab");
  EXPECT_EQ(CTFramesetterSuggestFrameSizeWithConstraints(narrow.get(), CFRangeMake(0, 0), nullptr,
                                                         CGSizeMake(0, unlimited), nullptr)
                .height,
            20);
  EXPECT_EQ(CTFramesetterCreateWithAttributedString(nullptr), nullptr);
}

TEST_F(FramesetterTest, AFrameHoldsTheLinesThatFitWithOriginsFromItsBottomLeft) {
  Owned<CTFramesetterRef> setter = framesetter("aaaa bbbb cccc");
  // The rectangle stands away from zero to show that line origins are measured from its corner and
  // not from the origin of the context.
  Owned<CGPathRef> path(CGPathCreateWithRect(CGRectMake(100, 200, 45, 25), nullptr));
  Owned<CTFrameRef> made(
      CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path.get(), nullptr));
  ASSERT_TRUE(made);
  EXPECT_EQ(CTFrameGetPath(made.get()), path.get());
  EXPECT_TRUE(sameRange(CTFrameGetStringRange(made.get()), 0, 14));
  // Only two lines of 10 fit in a height of 25, so "cccc" is in the string range but not in the
  // visible one.
  EXPECT_TRUE(sameRange(CTFrameGetVisibleStringRange(made.get()), 0, 10));
  CFArrayRef lines = CTFrameGetLines(made.get());
  ASSERT_EQ(CFArrayGetCount(lines), 2);
  auto line = [&](CFIndex index) {
    return static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, index));
  };
  EXPECT_TRUE(sameRange(CTLineGetStringRange(line(0)), 0, 5));
  EXPECT_TRUE(sameRange(CTLineGetStringRange(line(1)), 5, 5));
  // The line's range includes the space at the break, 5 characters, while its width leaves it out.
  EXPECT_EQ(CTLineGetTypographicBounds(line(1), nullptr, nullptr, nullptr), 40);
  CGPoint origins[2];
  // A range of length 0 asks for the origins of all lines, so the array needs room for each; the
  // count asserted above makes 2 enough.
  CTFrameGetLineOrigins(made.get(), CFRangeMake(0, 0), origins);
  // The first baseline is the height less the ascent, 25 - 8 = 17, and the next is one line height
  // lower, at 7.
  EXPECT_TRUE(CGPointEqualToPoint(origins[0], CGPointMake(0, 17)));
  EXPECT_TRUE(CGPointEqualToPoint(origins[1], CGPointMake(0, 7)));
  CGPoint second{};
  // The origins asked for are written from the start of the buffer, so the second line's origin
  // arrives in a single point.
  CTFrameGetLineOrigins(made.get(), CFRangeMake(1, 1), &second);
  EXPECT_TRUE(CGPointEqualToPoint(second, CGPointMake(0, 7)));

  // From the middle of the string.
  Owned<CTFrameRef> rest = frame(setter.get(), CFRangeMake(5, 0), CGRectMake(0, 0, 45, 25));
  EXPECT_TRUE(sameRange(CTFrameGetVisibleStringRange(rest.get()), 5, 9));
  // Too low for one line: no lines.
  Owned<CTFrameRef> low = frame(setter.get(), CFRangeMake(0, 0), CGRectMake(0, 0, 45, 9));
  EXPECT_EQ(CFArrayGetCount(CTFrameGetLines(low.get())), 0);
  EXPECT_TRUE(sameRange(CTFrameGetVisibleStringRange(low.get()), 0, 0));
  EXPECT_EQ(CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), nullptr, nullptr), nullptr);
  EXPECT_EQ(CTFramesetterCreateFrame(nullptr, CFRangeMake(0, 0), path.get(), nullptr), nullptr);
}

TEST_F(FramesetterTest, ParagraphSeparatorsEndLinesAndATrailingOneMakesNoLine) {
  struct Case {
    const char *text;
    CFIndex lines;
  };
  // A carriage return with its line feed ends one line, not two, and an empty paragraph still gets
  // a line of its own. The third literal is split before "ef" because e and f are hexadecimal
  // digits and would be read as part of the \xA9 escape.
  const Case cases[] = {{"ab\n", 1},
                        {"ab\n\ncd", 3},
                        {"ab\r\ncd\xE2\x80\xA9"
                         "ef",
                         3},
                        {"", 0},
                        {"\n", 1}};
  for (const Case &testCase : cases) {
    Owned<CTFramesetterRef> setter = framesetter(testCase.text);
    // A height of 100 has room for ten lines, so the counts depend on the separators alone.
    Owned<CTFrameRef> made = frame(setter.get(), CFRangeMake(0, 0), CGRectMake(0, 0, 100, 100));
    CFArrayRef lines = CTFrameGetLines(made.get());
    EXPECT_EQ(CFArrayGetCount(lines), testCase.lines) << testCase.text;
    // The lines hold the whole string between them.
    CFIndex covered = 0;
    for (CFIndex index = 0; index < CFArrayGetCount(lines); ++index) {
      const CFRange range =
          CTLineGetStringRange(static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, index)));
      // Each line must start where the last one ended, which puts a separator in the line it
      // closes: "ab\n\ncd" gives lengths 3, 1 and 2.
      EXPECT_EQ(range.location, covered) << testCase.text;
      covered += range.length;
    }
    EXPECT_EQ(covered, CFStringGetLength(string(testCase.text).get())) << testCase.text;
  }
}

} // namespace
} // namespace coretext_test
