// Lines: their bounds against Python's Pango bindings and in the fixed-metrics font, and end
// truncation with a token.
#include "CoreTextTestSupport.h"

#include "tests/support/PangoPeer.h"

#include <iterator>

namespace coretext_test {
namespace {

using LineTest = FontTest;

// Checks what a line reports about itself and what truncation leaves of it. The first test
// measures sample texts of several scripts in the default font and compares them with figures from
// a Pango peer. The others call useFont before they create a line, so that a plain character is 10
// wide and results can be worked out by hand. For truncation, describe turns a line into its text
// and one colour letter for each UTF-16 unit, so a single string comparison covers both what was
// kept and how it is coloured.
TEST_F(LineTest, BoundsInTheDefaultFontEqualWhatPangosPythonBindingsReport) {
  const char *texts[] = {
      "Hello, World",
      "Grüße aus Köln, señor",
      "Ελληνικά γράμματα",
      "Кириллица и текст",
      "fi ffl AV Te",
      "e\xCC\x81 combining",
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
      "日本語のテキスト",
  };
  // The peer measures all the texts in one call and its results are read by the same index, so
  // they must come back in the order of the texts.
  const std::vector<tbx_test::PangoLineMetrics> peer = tbx_test::pangoLineMetrics(
      std::vector<std::string>(std::begin(texts), std::end(texts)), "DejaVu Sans", 12);
  // The comparison means something only if the default font is the very family and size the peer
  // was given.
  EXPECT_EQ(TBXCTDefaultFont().family, "DejaVu Sans");
  EXPECT_EQ(TBXCTDefaultFont().size, 12);
  for (size_t index = 0; index < std::size(texts); ++index) {
    const char *text = texts[index];
    Owned<CTLineRef> line(CTLineCreateWithAttributedString(attributed(text).get()));
    // Leading starts at -1 so that the 0 expected below must have been written by the call.
    CGFloat lineAscent = 0, lineDescent = 0, leading = -1;
    EXPECT_DOUBLE_EQ(CTLineGetTypographicBounds(line.get(), &lineAscent, &lineDescent, &leading),
                     peer[index].width)
        << text;
    EXPECT_DOUBLE_EQ(lineAscent, peer[index].ascent) << text;
    EXPECT_DOUBLE_EQ(lineDescent, peer[index].descent) << text;
    EXPECT_EQ(leading, 0);
    const CGRect image = CTLineGetImageBounds(line.get(), nullptr);
    EXPECT_DOUBLE_EQ(image.origin.x, peer[index].inkX) << text;
    EXPECT_DOUBLE_EQ(image.size.width, peer[index].inkWidth) << text;
  }
}

TEST_F(LineTest, TheFixedMetricsFontGivesExactBoundsAtTheContextsTextPosition) {
  useFont(tbx_test::kFixedMetricsFamily, 10);
  Owned<CTLineRef> line(CTLineCreateWithAttributedString(attributed("ab c").get()));
  CGFloat ascent = 0, descent = 0;
  EXPECT_EQ(CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr), 40);
  EXPECT_EQ(ascent, 8);
  EXPECT_EQ(descent, 2);
  EXPECT_EQ(CTLineGetStringRange(line.get()).length, 4);
  // Boxes from 1 to 39 across, from the baseline to 7 up, y upwards from the text position.
  Owned<CGColorSpaceRef> space(CGColorSpaceCreateDeviceRGB());
  Owned<CGContextRef> context(CGBitmapContextCreate(nullptr, 8, 8, 8, 32, space.get(), 8194));
  // The context only supplies a text position; nothing is drawn in it. The point lies outside its
  // 8 x 8 pixels and still moves the bounds in full: the ink starts 1 into the line, so at 100 + 1
  // = 101.
  CGContextSetTextPosition(context.get(), 100, 50);
  const CGRect image = CTLineGetImageBounds(line.get(), context.get());
  EXPECT_TRUE(CGRectEqualToRect(image, CGRectMake(101, 50, 38, 7)))
      << image.origin.x << ", " << image.origin.y << ", " << image.size.width << ", "
      << image.size.height;
  // Separators of lines and paragraphs take no room in a line.
  Owned<CTLineRef> separated(
      CTLineCreateWithAttributedString(attributed("a\nb\r\nc\xE2\x80\xA9").get()));
  // Three letters at 10 each make 30; the line feed, the pair of carriage return and line feed,
  // and the paragraph separator add nothing.
  EXPECT_EQ(CTLineGetTypographicBounds(separated.get(), nullptr, nullptr, nullptr), 30);
  // Spaces paint nothing; no characters measure nothing.
  Owned<CTLineRef> spaces(CTLineCreateWithAttributedString(attributed("   ").get()));
  EXPECT_EQ(CTLineGetTypographicBounds(spaces.get(), nullptr, nullptr, nullptr), 30);
  // A line without ink gives the null rectangle, though its typographic width is 30.
  EXPECT_TRUE(CGRectIsNull(CTLineGetImageBounds(spaces.get(), nullptr)));
  Owned<CTLineRef> empty(CTLineCreateWithAttributedString(attributed("").get()));
  // Ascent and descent still hold 8 and 2 from the first line, so the zeros below show that an
  // empty line overwrites them.
  EXPECT_EQ(CTLineGetTypographicBounds(empty.get(), &ascent, &descent, nullptr), 0);
  EXPECT_EQ(ascent, 0);
  EXPECT_EQ(descent, 0);
  EXPECT_EQ(CTLineCreateWithAttributedString(nullptr), nullptr);
}

// The text of a line with each character's colour as r/g/b (- without one).
std::string describe(CTLineRef line) {
  // Truncation gives no line when even the token is too wide, and the tables expect that case as
  // text.
  if (line == nullptr)
    return "<null>";
  Owned<CFAttributedStringRef> shown(TBXCTLineCopyAttributedString(line));
  std::string result = utf8(CFAttributedStringGetString(shown.get())) + " ";
  // The loop steps through UTF-16 units, so a character outside the basic plane yields two colour
  // marks.
  for (CFIndex at = 0; at < CFAttributedStringGetLength(shown.get()); ++at) {
    const void *color =
        CFAttributedStringGetAttribute(shown.get(), at, kCTForegroundColorAttributeName, nullptr);
    if (color == nullptr) {
      result += "-";
      continue;
    }
    const CGFloat *components =
        CGColorGetComponents(static_cast<CGColorRef>(const_cast<void *>(color)));
    // Looking for a component equal to 1 is enough for the pure colours used here; whatever is
    // neither red nor green counts as blue.
    result += components[0] == 1 ? "r" : components[1] == 1 ? "g" : "b";
  }
  return result;
}

TEST_F(LineTest, EndTruncationKeepsWholeClustersBeforeTheTokenWithTheirColours) {
  useFont(tbx_test::kFixedMetricsFamily, 10);
  const std::vector<CGFloat> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  Owned<CTLineRef> line(
      CTLineCreateWithAttributedString(attributed({{"abc", red}, {"defghij", blue}}).get()));
  Owned<CTLineRef> token(CTLineCreateWithAttributedString(attributed({{"...", green}}).get()));
  struct Case {
    double width;
    const char *expected;
  };
  // The line is 100 wide and the token 30. At 99.9 the token leaves 69.9, room for six whole
  // characters, and at 59 it leaves 29, room for two. The kept characters hold their own colours
  // and the token stays green.
  const Case cases[] = {
      {100, "abcdefghij rrrbbbbbbb"}, // fits: the line as it is
      {1e300, "abcdefghij rrrbbbbbbb"},
      {99.9, "abcdef... rrrbbbggg"},
      {59, "ab... rrggg"},
      {30, "... ggg"},  // only the token fits
      {29.5, "<null>"}, // not even the token
      {-1, "<null>"},
  };
  for (const Case &testCase : cases) {
    Owned<CTLineRef> truncated(
        CTLineCreateTruncatedLine(line.get(), testCase.width, kCTLineTruncationEnd, token.get()));
    EXPECT_EQ(describe(truncated.get()), testCase.expected) << testCase.width;
    if (truncated) {
      // A line that was made must never be wider than was asked; the null results have nothing to
      // measure.
      EXPECT_LE(CTLineGetTypographicBounds(truncated.get(), nullptr, nullptr, nullptr),
                testCase.width);
    }
  }
  // Without a token the whole width goes to the text, so 35 keeps three characters.
  Owned<CTLineRef> withoutToken(
      CTLineCreateTruncatedLine(line.get(), 35, kCTLineTruncationEnd, nullptr));
  EXPECT_EQ(describe(withoutToken.get()), "abc rrr");
  // Only truncation at the end gives a line; the start and middle kinds return null even at a
  // width where the token would fit.
  EXPECT_EQ(CTLineCreateTruncatedLine(line.get(), 50, kCTLineTruncationStart, token.get()),
            nullptr);
  EXPECT_EQ(CTLineCreateTruncatedLine(line.get(), 50, kCTLineTruncationMiddle, token.get()),
            nullptr);

  // A mark stays with its letter, and a pair of surrogates stays whole.
  Owned<CTLineRef> marked(CTLineCreateWithAttributedString(attributed("e\xCC\x81"
                                                                      "e\xCC\x81"
                                                                      "e\xCC\x81"
                                                                      "e\xCC\x81"
                                                                      "e\xCC\x81")
                                                               .get()));
  // The loop starts at 30, the width of the token, so there is a result at every step, and stops
  // short of the full width, where the line would come back uncut. Each letter with its mark is
  // two units and the token three, so a whole number of clusters gives an odd length, such as 2 +
  // 3 = 5, and a split one an even length.
  const double markedWidth = CTLineGetTypographicBounds(marked.get(), nullptr, nullptr, nullptr);
  for (double width = 30; width < markedWidth; width += 1) {
    Owned<CTLineRef> truncated(
        CTLineCreateTruncatedLine(marked.get(), width, kCTLineTruncationEnd, token.get()));
    ASSERT_TRUE(truncated) << width;
    EXPECT_EQ(CTLineGetStringRange(truncated.get()).length % 2, 1) << width; // pairs and "..."
  }
  Owned<CTLineRef> astral(CTLineCreateWithAttributedString(
      attributed(std::string("\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80") +
                 "\xF0\xA0\x80\x80\xF0\xA0\x80\x80\xF0\xA0\x80\x80")
          .get()));
  // The token takes 30 of the 45, and one character fits in the rest. It is two units long, hence
  // the two dashes before ggg; a cut between the units would leave half a pair.
  Owned<CTLineRef> cut(
      CTLineCreateTruncatedLine(astral.get(), 45, kCTLineTruncationEnd, token.get()));
  EXPECT_EQ(describe(cut.get()), "\xF0\xA0\x80\x80... --ggg");
}

} // namespace
} // namespace coretext_test
