// Text on the Core Graphics back end: where lines land (flipped and not), truncation with "..." in
// the last character's colour, metrics against Python's Pango bindings, pixels against pangocairo,
// frames that grow to show their last line, vertical alignment, and texts that are empty, blank,
// not UTF-8 or null.
#include "views/graphics/CGGraphics.h"

#include "tests/support/PangoPeer.h"
#include "tests/support/ScratchEnvironment.h"
#include "tests/support/TestFonts.h"
#include "tests/support/rendering/TextReference.h"

#include <CoreText/CoreText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

const std::filesystem::path kPictures = std::filesystem::path(TBX_BUILD_DIR) / "rendering/text";

constexpr unsigned int kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// A bitmap context whose user space is the library's when flipped (origin at the top left).
CGContextRef makeContext(tbx_test::Raster &raster, bool flipped) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(raster.data(), static_cast<size_t>(raster.width()),
                                               static_cast<size_t>(raster.height()), 8,
                                               raster.rowBytes(), space, kBGRA);
  CGColorSpaceRelease(space);
  if (flipped) {
    CGContextTranslateCTM(context, 0, raster.height());
    CGContextScaleCTM(context, 1, -1);
  }
  return context;
}

// A graphics over a bitmap (200 x 200 unless told), whose context logs its calls.
class Drawn {
public:
  explicit Drawn(bool flipped, int width = 200, int height = 200)
      : raster(width, height), context(makeContext(raster, flipped)),
        graphics(context, raster.data(), kBGRA, width, height, raster.rowBytes(), flipped) {
    TBXCGContextSetCallLog(context, &log);
  }
  ~Drawn() {
    TBXCGContextSetCallLog(context, nullptr);
    CGContextRelease(context);
  }

  // The logged calls whose name starts with one of the prefixes.
  std::vector<std::string> calls(std::initializer_list<const char *> prefixes) const {
    std::vector<std::string> found;
    for (const std::string &line : log)
      for (const char *prefix : prefixes)
        if (line.rfind(prefix, 0) == 0)
          found.push_back(line);
    return found;
  }

  tbx_test::Raster raster;
  CGContextRef context;
  std::vector<std::string> log;
  CGGraphics graphics;
};

using Calls = std::vector<std::string>;

class TextTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { tbx_test::useTestFonts(); }

  void useFixedFont(double size = 10) {
    char setting[64];
    std::snprintf(setting, sizeof setting, "%s %g", tbx_test::kFixedMetricsFamily, size);
    scratch_.set("TBX_CORE_TEXT_FONT", setting);
  }

  tbx_test::ScratchEnvironment scratch_;
};

// An attributed string of the text without attributes.
CFAttributedStringRef attributed(const char *text) {
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text),
                                               static_cast<CFIndex>(std::strlen(text)),
                                               kCFStringEncodingUTF8, false);
  CFAttributedStringRef result = CFAttributedStringCreate(nullptr, string, nullptr);
  CFRelease(string);
  return result;
}

TEST_F(TextTest, ALineStartsAtTheRectOriginFlippedAndNot) {
  useFixedFont();
  Drawn plain(false);
  plain.graphics.DrawUTF8TextAt({10, 50}, "ab");
  EXPECT_EQ(plain.calls({"CGContextSetTextPosition", "CTLineDraw"}),
            (Calls{"CGContextSetTextPosition(10, 150)", "CTLineDraw(\"ab\", 10, 150)"}));
  Drawn flipped(true);
  flipped.graphics.DrawUTF8TextIn({10, 50, 100, 20}, "ab");
  EXPECT_EQ(flipped.calls({"CGContextSetTextPosition", "CGContextSaveGState", "CGContextConcatCTM",
                           "CTLineDraw", "CGContextRestoreGState"}),
            (Calls{// the primitive bracket installing the transform at this level
                   "CGContextSaveGState()", "CGContextSetTextPosition(0, 0)",
                   "CGContextSaveGState()", "CGContextConcatCTM(1, 0, 0, -1, 10, 50)",
                   "CTLineDraw(\"ab\", 0, 0)", "CGContextRestoreGState()"}));
  // Both put the boxes (1 to 9 across, 7 up from the baseline) at the same pixels.
  for (Drawn *drawn : {&plain, &flipped}) {
    EXPECT_EQ(drawn->raster.pixel(15, 46), 0xFF000000u);
    EXPECT_EQ(drawn->raster.pixel(15, 51), 0u);
    EXPECT_EQ(drawn->raster.pixel(20, 46), 0u);
  }
}

TEST_F(TextTest, ALineTooWideEndsInDotsOfTheLastCharactersColour) {
  useFixedFont();
  Drawn drawn(false);
  drawn.graphics.SetTextColor({0, 0, 1, 1});
  drawn.graphics.DrawUTF8TextIn({10, 50, 45.9, 20}, "abcdefghij");
  drawn.graphics.SetTextColor({1, 0, 0, 1});
  drawn.graphics.DrawUTF8TextIn({10, 100, 100, 20}, "abcdefghij");
  EXPECT_EQ(drawn.calls({"CTLineDraw"}),
            (Calls{"CTLineDraw(\"a...\", 10, 150)", "CTLineDraw(\"abcdefghij\", 10, 100)"}));
  // "a" and the three dots in blue, nothing after them; the whole text in red.
  for (int x : {15, 25, 35, 45})
    EXPECT_EQ(drawn.raster.pixel(x, 46), 0xFF0000FFu) << x;
  EXPECT_EQ(drawn.raster.pixel(55, 46), 0u);
  EXPECT_EQ(drawn.raster.pixel(105, 96), 0xFFFF0000u);
}

TEST_F(TextTest, MetricsInTheDefaultFontEqualWhatPangosPythonBindingsReport) {
  const char *texts[] = {"Hello, World",      "Grüße aus Köln, señor", "àéîõü ÀÉÎÕÜ ç",
                         "Ελληνικά γράμματα", "Кириллица и текст",     "Wij 0123456789"};
  const std::vector<tbx_test::PangoLineMetrics> peer = tbx_test::pangoLineMetrics(
      std::vector<std::string>(std::begin(texts), std::end(texts)), "DejaVu Sans", 12);
  Drawn drawn(false);
  // Where the last text was drawn does not move the metrics.
  drawn.graphics.DrawUTF8TextAt({30, 40}, "x");
  for (size_t index = 0; index < std::size(texts); ++index) {
    const char *text = texts[index];
    const tbx_test::PangoLineMetrics &expected = peer[index];
    float metrics[5] = {};
    drawn.graphics.GetUTF8TextMetrics(metrics[0], metrics[1], metrics[2], metrics[3], metrics[4],
                                      text);
    EXPECT_FLOAT_EQ(metrics[0], expected.inkX) << text;
    EXPECT_FLOAT_EQ(metrics[1], expected.inkX + expected.inkWidth) << text;
    EXPECT_FLOAT_EQ(metrics[2], expected.ascent) << text;
    EXPECT_FLOAT_EQ(metrics[3], expected.descent) << text;
    EXPECT_EQ(metrics[4], static_cast<float>(static_cast<int>(expected.width))) << text;
  }
}

TEST_F(TextTest, DrawnTextMatchesPangocairoDrawingTheSameText) {
  const char *text = "Grüße, Ελλάδα — Кириллица";
  const igColor color{0.7f, 0.1f, 0.3f, 0.9f};
  const tbx_test::TextReference expected{
      text, "DejaVu Sans", 12, {color.red, color.green, color.blue, color.alpha}};
  for (bool flipped : {false, true}) {
    Drawn drawn(flipped, 220, 40);
    drawn.graphics.SetTextColor(color);
    drawn.graphics.DrawUTF8TextAt({10.5, 25}, text);
    CGContextFlush(drawn.context);
    tbx_test::Raster reference(220, 40);
    tbx_test::drawTextReference(reference, expected, 10.5, 25, true);
    const std::string name = flipped ? "utf8-flipped" : "utf8";
    const tbx_test::RenderingDifference difference =
        tbx_test::compareRenderings(drawn.raster, reference, 2, kPictures, name);
    EXPECT_LE(difference.differingShare, 0.01)
        << name << ": largest " << difference.largest << " at (" << difference.x << ", "
        << difference.y << "), see " << (kPictures / name).string() << "-*.png";
  }
}

TEST_F(TextTest, EmptyBlankAndInvalidTextsAnswerAsDecided) {
  useFixedFont();
  Drawn drawn(false);
  struct Case {
    const char *text;
    float metrics[5];
  };
  const Case cases[] = {
      {"", {0, 0, 0, 0, 0}},
      {"   ", {0, 0, 8, 2, 30}},
      {"ab\xC3", {0, 0, 0, 0, 0}}, // cut in the middle of a character
      {"\xFF\xFE"
       "ab",
       {0, 0, 0, 0, 0}},                 // bytes that are never UTF-8
      {"\xED\xA0\x80", {0, 0, 0, 0, 0}}, // an encoded surrogate
      {"ab", {1, 19, 8, 2, 20}},
  };
  for (const Case &testCase : cases) {
    float metrics[5] = {-1, -1, -1, -1, -1};
    drawn.graphics.GetUTF8TextMetrics(metrics[0], metrics[1], metrics[2], metrics[3], metrics[4],
                                      testCase.text);
    for (int index = 0; index < 5; ++index)
      EXPECT_EQ(metrics[index], testCase.metrics[index])
          << tbx_test::hexOf(testCase.text) << " " << index;
    if (testCase.metrics[4] == 0) {
      drawn.graphics.DrawUTF8TextAt({10, 50}, testCase.text);
      drawn.graphics.DrawUTF8TextIn({10, 50, 5, 5}, testCase.text);
    }
  }
  EXPECT_TRUE(drawn.calls({"CTLineDraw", "CGContextSetTextPosition"}).empty());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      ASSERT_EQ(drawn.raster.pixel(x, y), 0u) << x << ", " << y;
}

TEST_F(TextTest, ANullTextStopsTheProgram) {
  Drawn drawn(false);
  float value = 0;
  EXPECT_DEATH(drawn.graphics.DrawUTF8TextAt({0, 0}, nullptr),
               "libPictor: assertion failed in DrawUTF8TextIn \\(CGGraphics\\): pUTF8Text != "
               "nullptr");
  EXPECT_DEATH(drawn.graphics.GetUTF8TextMetrics(value, value, value, value, value, nullptr),
               "libPictor: assertion failed in GetUTF8TextMetrics \\(CGGraphics\\): pUTF8Text "
               "!= nullptr");
}

TEST_F(TextTest, AFrameGrowsUpwardsByStepsOf14UntilItsLastLineShows) {
  useFixedFont();
  // "aaaa " / "bbbb " / "cccc" at a width of 45, lines 10 high.
  struct Case {
    const char *text;
    CoordRect rect;
    bool fits;
    CGRect path; // in the context's space of a graphics 200 high, not flipped
  };
  const Case cases[] = {
      {"aaaa bbbb", {10, 50, 45, 25}, true, {10, 125, 45, 25}},
      {"aaaa bbbb cccc", {10, 50, 45, 30}, true, {10, 120, 45, 30}},
      // Two of three lines fit in 25: 39 high, 14 higher up.
      {"aaaa bbbb cccc", {10, 50, 45, 25}, false, {10, 125, 45, 39}},
      // Two lines fill 20 exactly: the frame stays, the third line is left out.
      {"aaaa bbbb cccc", {10, 50, 45, 20}, false, {10, 130, 45, 20}},
      {"aaaa", {10, 50, 45, 0}, false, {10, 150, 45, 0}},
      {"", {10, 50, 45, 25}, true, {10, 125, 45, 25}},
  };
  for (const Case &testCase : cases) {
    CFAttributedStringRef string = attributed(testCase.text);
    bool fits = !testCase.fits;
    CTFrameRef frame = CGGraphics::CreateCoreTextFrameWithAttributedString(
        string,
        CGRectMake(testCase.rect.x.Value(), testCase.rect.y.Value(), testCase.rect.width.Value(),
                   testCase.rect.height.Value()),
        &fits, false, 200);
    ASSERT_NE(frame, nullptr) << testCase.text;
    EXPECT_EQ(fits, testCase.fits) << testCase.text << " in " << testCase.rect.height.Value();
    const CGRect path = CGPathGetBoundingBox(CTFrameGetPath(frame));
    EXPECT_TRUE(CGRectEqualToRect(path, testCase.path))
        << testCase.text << " in " << testCase.rect.height.Value() << ": " << path.origin.x << ", "
        << path.origin.y << ", " << path.size.width << ", " << path.size.height;
    CFRelease(frame);
    // Flipped, the rect stays in top-left coordinates; fits may be left out.
    CTFrameRef flipped = CGGraphics::CreateCoreTextFrameWithAttributedString(
        string, CGRectMake(0, 0, 45, 25), nullptr, true, 200);
    EXPECT_EQ(CGPathGetBoundingBox(CTFrameGetPath(flipped)).origin.y,
              std::string(testCase.text) == "aaaa bbbb cccc" ? -14 : 0);
    CFRelease(flipped);
    CFRelease(string);
  }
  EXPECT_EQ(CGGraphics::CreateCoreTextFrameWithAttributedString(nullptr, CGRectMake(0, 0, 9, 9),
                                                                nullptr, false, 200),
            nullptr);
}

TEST_F(TextTest, AFramesMeasureIsRoundedUpToWholeUnits) {
  useFixedFont(10.2);
  CFAttributedStringRef string = attributed("x");
  Drawn drawn(false);
  CTFrameRef frame = drawn.graphics.CreateCoreTextFrameWithAttributedString(
      string, CoordRect(0, 0, 50, 30), nullptr);
  CFArrayRef lines = CTFrameGetLines(frame);
  ASSERT_EQ(CFArrayGetCount(lines), 1);
  CGFloat ascent = 0, descent = 0;
  const double width = CTLineGetTypographicBounds(
      static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, 0)), &ascent, &descent, nullptr);
  ASSERT_GT(width, 10.1);
  ASSERT_LT(width, 10.3);
  // Its height: the box's, less the line's origin, plus its descent.
  EXPECT_EQ(CGGraphics::MeasureCoreTextFrame(frame),
            CoordSize(11, std::ceil(30 - (30 - ascent) + descent)));
  CFRelease(frame);
  CFRelease(string);
}

TEST_F(TextTest, AlignmentMovesTheFrameByWhatTheFirstAndLastLinesLeave) {
  useFixedFont();
  // Ascent 8, descent 2: the correction g is (0.6 - 2 / 10) * 2 = 0.8; two lines of "aaaa bbbb"
  // are 20 high in a rect 40 high, so bottom alignment leaves 20 and centring 10.
  const double g = (0.6 - 2.0 / 10) * 2;
  struct Case {
    const char *text;
    int alignment;
    double offset;
  };
  const Case cases[] = {
      {"aaaa bbbb", 0, -g},
      {"aaaa bbbb", 4, 10 - g},
      {"aaaa bbbb", 8, 20 - g},
      {"aaaa bbbb", 2, 10 - g},
      // Four lines in 40 fit exactly: nothing left to share.
      {"aaaa bbbb cccc dddd", 8, -g},
      // Five lines do not fit: to the top, whatever was asked.
      {"aaaa bbbb cccc dddd eeee", 4, -g},
      {"aaaa bbbb cccc dddd eeee", 8, -g},
  };
  for (const Case &testCase : cases) {
    CFAttributedStringRef string = attributed(testCase.text);
    for (bool flipped : {false, true}) {
      Drawn drawn(flipped);
      drawn.graphics.DrawCoreTextCF({10, 50, 45, 40}, string, testCase.alignment);
      char expected[3][80];
      std::snprintf(expected[0], sizeof expected[0], "CGContextTranslateCTM(0, %.10g)",
                    0.25 - testCase.offset);
      std::snprintf(expected[1], sizeof expected[1], "CGContextTranslateCTM(0, 70)");
      std::snprintf(expected[2], sizeof expected[2], "CGContextTranslateCTM(0, %.10g)",
                    -70 - testCase.offset);
      const Calls translations = drawn.calls({"CGContextTranslateCTM", "CGContextScaleCTM"});
      if (flipped)
        EXPECT_EQ(translations, (Calls{expected[1], "CGContextScaleCTM(1, -1)", expected[2]}))
            << testCase.text << " " << testCase.alignment;
      else
        EXPECT_EQ(translations, Calls{expected[0]}) << testCase.text << " " << testCase.alignment;
      // The frame is drawn inside a state of its own, clipped to the rect.
      EXPECT_EQ(drawn.calls({"CGContextSaveGState"}).size(),
                drawn.calls({"CGContextRestoreGState"}).size());
      EXPECT_FALSE(drawn.calls({"CTLineDraw"}).empty());
    }
    CFRelease(string);
  }
}

TEST_F(TextTest, BottomAlignedTextEndsItsLastDescentAtTheBottomEdge) {
  useFixedFont();
  CFAttributedStringRef string = attributed("aaaa bbbb");
  Drawn drawn(false);
  drawn.graphics.SetFillColor({0, 0, 0, 0});
  drawn.graphics.DrawCoreTextCF({10, 50, 45, 40}, string, 8);
  CFRelease(string);
  // The rect's bottom edge is at y 90 (top-left): the last baseline lies 2 (descent) + 0.8 (g)
  // + 0.25 above it, at 86.95; its boxes reach 7 up, to 79.95.
  EXPECT_EQ(drawn.raster.pixel(15, 85) >> 24, 0xFFu);
  EXPECT_EQ(drawn.raster.pixel(15, 87), 0u);
  EXPECT_EQ(drawn.raster.pixel(15, 79) >> 24, 0u);
  // The first line sits 10 higher.
  EXPECT_EQ(drawn.raster.pixel(15, 75) >> 24, 0xFFu);
}

} // namespace
