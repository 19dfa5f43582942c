// Lines and frames drawn into bitmap contexts against pangocairo drawing the same text directly,
// the context's path and transform respected.
#include "CoreTextTestSupport.h"

#include "tests/support/rendering/TextReference.h"

namespace coretext_test {
namespace {

using tbx_test::Raster;

// Two tests render the same text twice, through Core Text into a bitmap context and through
// drawTextReference into a second raster of the same size, and compare the pixels. The other two
// draw with the fixed-metrics font and read pixel values directly. Bitmap joins the two sides: its
// context writes into the raster's own memory, so a test flushes the context before it reads the
// raster. Core Graphics counts y up from the bottom and the rasters count rows down from the top,
// so heights are turned over on the way, as in 40 - 12.
const std::filesystem::path kPictures = std::filesystem::path(TBX_BUILD_DIR) / "rendering/ct";

constexpr CGBitmapInfo kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// The raster is declared before the context because the constructor passes the raster's memory to
// the context. The order also means that memory is freed only after the destructor body has
// released the context.
class Bitmap {
public:
  Bitmap(int width, int height) : raster(width, height) {
    Owned<CGColorSpaceRef> space(CGColorSpaceCreateDeviceRGB());
    context = CGBitmapContextCreate(raster.data(), static_cast<size_t>(width),
                                    static_cast<size_t>(height), 8, raster.rowBytes(), space.get(),
                                    kBGRA);
  }
  ~Bitmap() { CGContextRelease(context); }

  Raster raster;
  CGContextRef context = nullptr;
};

// Within 2 levels on all but 1 % of the pixels, the pictures kept.
::testing::AssertionResult nearlyEqual(const Raster &rendering, const Raster &reference,
                                       const std::string &name) {
  const tbx_test::RenderingDifference difference =
      tbx_test::compareRenderings(rendering, reference, 2, kPictures, name);
  // The share is a fraction of all pixels: in a 200 x 40 picture, 80 of the 8000 may differ by
  // more than the tolerance.
  if (difference.differingShare <= 0.01)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << difference.differingShare * 100 << " % of the pixels differ, the most by "
         << difference.largest << " at (" << difference.x << ", " << difference.y << "); see "
         << (kPictures / name).string() << "-*.png";
}

using DrawingTest = FontTest;

TEST_F(DrawingTest, ALineDrawsAtTheTextPositionInItsColourAsPangocairoDoes) {
  const char *text = "Hello, Wörld — Ελλάδα";
  const tbx_test::TextReference expected{text, "DejaVu Sans", 12, {0.2, 0.4, 0.8, 1}};
  const double *color = expected.color;
  Bitmap bitmap(200, 40);
  CGContextSetTextPosition(bitmap.context, 10.5, 12);
  Owned<CTLineRef> line(CTLineCreateWithAttributedString(
      attributed({{text, {color[0], color[1], color[2], color[3]}}}).get()));
  CTLineDraw(line.get(), bitmap.context);
  CGContextFlush(bitmap.context);
  Raster reference(200, 40);
  // The text position is 12 up from the bottom, so the same baseline is row 28 for the reference.
  tbx_test::drawTextReference(reference, expected, 10.5, 40 - 12, true);
  EXPECT_TRUE(nearlyEqual(bitmap.raster, reference, "line"));
  // Drawing must leave the text position where the caller set it, not at the end of the line.
  EXPECT_TRUE(CGPointEqualToPoint(CGContextGetTextPosition(bitmap.context), CGPointMake(10.5, 12)));
}

TEST_F(DrawingTest, AFrameDrawsItsLinesFromTheTopOfItsRectangle) {
  const char *text = "The quick brown fox jumps over the lazy dog";
  Bitmap bitmap(130, 70);
  Owned<CTFramesetterRef> setter(CTFramesetterCreateWithAttributedString(attributed(text).get()));
  Owned<CGPathRef> path(CGPathCreateWithRect(CGRectMake(5, 5, 120, 60), nullptr));
  Owned<CTFrameRef> frame(
      CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path.get(), nullptr));
  // The whole text has to fit in the frame. Otherwise the reference, which draws all of it, would
  // be compared with a frame that was cut short.
  ASSERT_EQ(CTFrameGetVisibleStringRange(frame.get()).length,
            CFStringGetLength(string(text).get()));
  CTFrameDraw(frame.get(), bitmap.context);
  CGContextFlush(bitmap.context);
  Raster reference(130, 70);
  // Here y is the top edge of the rectangle, 70 - (5 + 60) = 5 rows down, and not a baseline as in
  // the line test. The 120 is the rectangle's width, so both sides wrap at the same place.
  tbx_test::drawTextReference(reference, {text, "DejaVu Sans", 12, {0, 0, 0, 1}, 120}, 5,
                              70 - (5 + 60), false);
  EXPECT_TRUE(nearlyEqual(bitmap.raster, reference, "frame"));
}

TEST_F(DrawingTest, ThePathUnderConstructionSurvivesAndAFlatTransformDrawsNothing) {
  useFont(tbx_test::kFixedMetricsFamily, 10);
  Bitmap bitmap(40, 20);
  Owned<CTLineRef> line(CTLineCreateWithAttributedString(attributed("ab").get()));
  // The path is begun before the text is drawn and filled after it. If drawing the line replaced
  // or cleared the path, the red rectangle checked at x 35 would be missing.
  CGContextBeginPath(bitmap.context);
  CGContextAddRect(bitmap.context, CGRectMake(30, 0, 10, 20));
  CGContextSetTextPosition(bitmap.context, 0, 5);
  CTLineDraw(line.get(), bitmap.context);
  CGContextSetRGBFillColor(bitmap.context, 1, 0, 0, 1);
  CGContextFillPath(bitmap.context);
  CGContextSaveGState(bitmap.context);
  // A horizontal scale of 0 gives a matrix that cannot be inverted. The state is saved around it
  // so that the scale does not outlast this one line.
  CGContextScaleCTM(bitmap.context, 0, 1);
  // Unscaled, the line would have its first box from x 21 to 29, which is why the pixel at x 25 is
  // checked below.
  CGContextSetTextPosition(bitmap.context, 20, 5);
  CTLineDraw(line.get(), bitmap.context);
  CGContextRestoreGState(bitmap.context);
  CGContextFlush(bitmap.context);
  // Boxes of the first line from x 1 to 9 and 11 to 19, 5 to 12 up (rows 8 to 14 from the top).
  EXPECT_EQ(bitmap.raster.pixel(5, 10), 0xFF000000u);
  EXPECT_EQ(bitmap.raster.pixel(15, 10), 0xFF000000u);
  // Column 10 is the gap between the two boxes, and row 16 in the next check lies under the
  // baseline, which runs between rows 14 and 15.
  EXPECT_EQ(bitmap.raster.pixel(10, 10), 0u);
  EXPECT_EQ(bitmap.raster.pixel(5, 16), 0u);
  EXPECT_EQ(bitmap.raster.pixel(25, 10), 0u);          // the flattened line
  EXPECT_EQ(bitmap.raster.pixel(35, 10), 0xFFFF0000u); // the rectangle path, filled afterwards
}

TEST_F(DrawingTest, ATransparentColourDrawsNothing) {
  useFont(tbx_test::kFixedMetricsFamily, 10);
  Bitmap bitmap(40, 20);
  // The red component is 1 but alpha is 0, so with premultiplied pixels nothing of the red may
  // reach the raster.
  Owned<CTLineRef> line(CTLineCreateWithAttributedString(attributed({{"ab", {1, 0, 0, 0}}}).get()));
  CGContextSetTextPosition(bitmap.context, 0, 5);
  CTLineDraw(line.get(), bitmap.context);
  CGContextFlush(bitmap.context);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(bitmap.raster.pixel(x, y), 0u) << x << ", " << y;
}

} // namespace
} // namespace coretext_test
