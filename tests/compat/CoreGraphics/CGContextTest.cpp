// Core Graphics contexts drawn by cairo, each behaviour against cairo called directly: where user
// space lies in a bitmap, saved states, clips, the current path, gradients and their extension,
// lines, and transforms cairo cannot hold.
#include <CoreGraphics/CoreGraphics.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/compat/CoreGraphics/BitmapFixtures.h"
#include "tests/support/rendering/RenderingComparison.h"

namespace {

using cg_test::Bitmap;
using cg_test::kBGRA;
using cg_test::Reference;
using tbx_test::Raster;

// Handed to renderingsMatch together with a test name. Tests that compare in a loop add a suffix
// to the name so that their cases stay apart.
const std::filesystem::path kPictures = std::filesystem::path(TBX_BUILD_DIR) / "rendering/cg";

// Works only while a test is running, since current_test_info() gives null otherwise.
std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(CGBitmapContext, UserSpaceStartsAtTheBottomLeftAndTheFirstRowInMemoryIsTheTop) {
  for (CGBitmapInfo info : {kBGRA, CGBitmapInfo(kCGImageAlphaPremultipliedLast)}) {
    Bitmap bitmap(2, 2);
    if (info != kBGRA) {
      CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
      // The fixture releases whatever context it holds at its end, so its first one is released
      // here before being replaced. The new one draws into the same raster, with 8 bytes for a row
      // of two pixels.
      CGContextRelease(bitmap.context);
      bitmap.context = CGBitmapContextCreate(bitmap.raster.data(), 2, 2, 8, 8, space, info);
      CGColorSpaceRelease(space);
    }
    ASSERT_NE(bitmap.context, nullptr) << info;
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(bitmap.context)));
    CGContextSetRGBFillColor(bitmap.context, 1, 0, 0, 1);
    // The unit square at the origin covers the bottom left pixel. The raster counts its rows from
    // the top, so in a picture two high that is pixel (0, 1).
    CGContextFillRect(bitmap.context, CGRectMake(0, 0, 1, 1));
    // The raster is read directly below, and cairo wants a surface flushed before its memory is
    // looked at.
    CGContextFlush(bitmap.context);
    EXPECT_EQ(bitmap.raster.pixel(0, 1), 0xFFFF0000u) << info;
    EXPECT_EQ(bitmap.raster.pixel(0, 0), 0u) << info;
    EXPECT_EQ(bitmap.raster.pixel(1, 1), 0u) << info;
    EXPECT_EQ(CGBitmapContextGetData(bitmap.context), bitmap.raster.data());
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(bitmap.context), info);
  }
}

TEST(CGBitmapContext, ImagesKeepTheLayoutOfTheirContext) {
  Bitmap bitmap(3, 2);
  CGContextSetRGBFillColor(bitmap.context, 0, 0, 1, 0.5);
  // In a bitmap two high, y from 1 to 2 is the top row, so this pixel fills the first four bytes
  // of the image. Half of 255 is 127.5, which rounds to 128 for alpha and for the blue multiplied
  // by it.
  CGContextFillRect(bitmap.context, CGRectMake(0, 1, 1, 1));
  CGImageRef image = CGBitmapContextCreateImage(bitmap.context);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetBitmapInfo(image), kBGRA);
  const auto *bytes =
      static_cast<const unsigned char *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  // Premultiplied blue at half opacity, top left: B, G, R, A.
  EXPECT_EQ(bytes[0], 128);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 128);
  CGImageRelease(image);
}

TEST(CGBitmapContext, SizesCairoCannotDrawAndForeignLayoutsGiveNoContext) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  struct Case {
    size_t width, height;
    CGBitmapInfo info;
  };
  // Cairo's image surfaces reach 32767 pixels a side, so 32768 is the first size refused in each
  // direction. The last two cases have a usable size but another layout: alpha first without the
  // little-endian order, and a fourth byte that holds no alpha.
  for (const Case &bad :
       {Case{32768, 1, kBGRA}, Case{1, 32768, kBGRA}, Case{0, 4, kBGRA},
        Case{4, 4, kCGImageAlphaPremultipliedFirst}, Case{4, 4, kCGImageAlphaNoneSkipLast}})
    EXPECT_EQ(
        CGBitmapContextCreate(nullptr, bad.width, bad.height, 8, 4 * bad.width, space, bad.info),
        nullptr)
        << bad.width << " x " << bad.height << " info " << bad.info;
  // The largest width still works, which pins the limit from the other side. With null data the
  // context provides its own memory.
  CGContextRef widest = CGBitmapContextCreate(nullptr, 32767, 1, 8, 4 * 32767, space, kBGRA);
  EXPECT_NE(widest, nullptr);
  CGContextRelease(widest);
  CGColorSpaceRelease(space);
}

TEST(CGContext, SavedStatesNestAndRestoreColourClipTransformAndLine) {
  Bitmap bitmap(40, 30);
  CGContextRef context = bitmap.context;
  CGContextSetRGBFillColor(context, 1, 0, 0, 1);
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, 0, 0, 1, 1);
  // This clip belongs to the first saved state, so it outlasts the inner restore and still cuts
  // the blue bar, then goes with the outer restore.
  CGContextClipToRect(context, CGRectMake(0, 0, 20, 30));
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, 5, 5);
  CGContextSetRGBFillColor(context, 0, 1, 0, 1);
  // Nothing is stroked at this width. It is set so that the black frame at the end shows whether
  // the restore brought back the default width of 1.
  CGContextSetLineWidth(context, 6);
  CGContextFillRect(context, CGRectMake(0, 0, 30, 4)); // green, cut at x = 20
  CGContextRestoreGState(context);
  CGContextFillRect(context, CGRectMake(0, 20, 30, 4)); // blue, cut at x = 20
  CGContextRestoreGState(context);
  CGContextFillRect(context, CGRectMake(0, 26, 40, 4)); // red, whole width
  CGContextSetRGBStrokeColor(context, 0, 0, 0, 1);
  CGContextStrokeRect(context, CGRectMake(30.5, 0.5, 8, 8)); // one wide again

  Reference reference(40, 30);
  cairo_t *cairo = reference.cairo;
  cairo_set_source_rgb(cairo, 0, 1, 0);
  // The green bar runs from x = 5 to 35 and y = 5 to 9 after the translation. The clip leaves 15
  // of its width, and its top edge lies at 30 - 9 on the device.
  cairo_rectangle(cairo, 5, 30 - 9, 15, 4);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 0, 0, 1);
  cairo_rectangle(cairo, 0, 30 - 24, 20, 4);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 1, 0, 0);
  cairo_rectangle(cairo, 0, 0, 40, 4);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_set_line_width(cairo, 1);
  // Edges on half coordinates let a line one wide cover whole pixels, so smoothing does not blur
  // the comparison.
  cairo_rectangle(cairo, 30.5, 30 - 8.5, 8, 8);
  cairo_stroke(cairo);
  EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures, testName()));
  // Restoring without a saved state does nothing.
  CGContextRestoreGState(context);
  // An unmatched cairo_restore would leave the cairo context in an error state for good, after
  // which it would draw nothing. The status shows that the extra restore never reached it.
  EXPECT_EQ(cairo_status(CGContextGetCairoContext(context)), CAIRO_STATUS_SUCCESS);
}

TEST(CGContext, EvenOddClipLeavesTheHoleAndNonZeroFillsIt) {
  for (bool evenOdd : {true, false}) {
    Bitmap bitmap(30, 30);
    CGContextRef context = bitmap.context;
    // Both shapes turn the same way, so the winding number inside the ellipse is 2: not zero, so
    // the winding rule keeps it, but even, so the other rule cuts a hole. Opposite turns would
    // make a hole under both rules and the two cases would look alike.
    CGContextAddRect(context, CGRectMake(2, 2, 26, 26));
    CGContextAddEllipseInRect(context, CGRectMake(8, 8, 14, 14));
    if (evenOdd)
      CGContextEOClip(context);
    else
      CGContextClip(context);
    // Clipping uses the path up. If it stayed, it would be part of the next path drawn.
    EXPECT_TRUE(CGContextIsPathEmpty(context));
    CGContextSetRGBFillColor(context, 0.2, 0.4, 0.6, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 30, 30));

    Reference reference(30, 30);
    cairo_t *cairo = reference.cairo;
    // Both turn the same way in user space, so the same way on the device.
    cairo_move_to(cairo, 2, 28);
    cairo_line_to(cairo, 28, 28);
    cairo_line_to(cairo, 28, 2);
    cairo_line_to(cairo, 2, 2);
    cairo_close_path(cairo);
    // Without a new sub-path cairo would join the rectangle's current point to the start of the
    // arc with a line.
    cairo_new_sub_path(cairo);
    // The ellipse spans 8 to 22 both ways, so its centre is (15, 15) and its radius 7. In a
    // picture 30 high, turning y over leaves it in place.
    cairo_arc_negative(cairo, 15, 15, 7, 0, -2 * M_PI);
    cairo_set_fill_rule(cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cairo);
    cairo_set_source_rgb(cairo, 0.2, 0.4, 0.6);
    cairo_paint(cairo);
    EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures,
                                          testName() + (evenOdd ? "-evenodd" : "-nonzero")));
  }
}

TEST(CGContext, ThePathIsEmptyUntilAPointIsAddedAndAgainOnceDrawnOrClipped) {
  Bitmap bitmap(10, 10);
  CGContextRef context = bitmap.context;
  EXPECT_TRUE(CGContextIsPathEmpty(context));
  CGContextMoveToPoint(context, 1, 1);
  EXPECT_FALSE(CGContextIsPathEmpty(context));
  CGContextAddLineToPoint(context, 8, 1);
  CGContextAddLineToPoint(context, 8, 8);
  CGContextClosePath(context);
  // The rectangle calls leave the path alone.
  CGContextFillRect(context, CGRectMake(0, 0, 2, 2));
  CGContextStrokeRect(context, CGRectMake(0, 0, 2, 2));
  CGContextClipToRect(context, CGRectMake(0, 0, 10, 10));
  EXPECT_FALSE(CGContextIsPathEmpty(context));
  // The copy also leaves the path in the context, which is why the fill below still has something
  // to use up. The points run from 1 to 8 on both axes, giving a box 7 wide and 7 high.
  CGPathRef copy = CGContextCopyPath(context);
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(copy), CGRectMake(1, 1, 7, 7)));
  CGPathRelease(copy);
  CGContextFillPath(context);
  EXPECT_TRUE(CGContextIsPathEmpty(context));
  CGContextAddRect(context, CGRectMake(1, 1, 2, 2));
  // Starting a new path throws the old one away without drawing it.
  CGContextBeginPath(context);
  EXPECT_TRUE(CGContextIsPathEmpty(context));
  CGContextAddRect(context, CGRectMake(1, 1, 2, 2));
  CGContextEOClip(context);
  EXPECT_TRUE(CGContextIsPathEmpty(context));
}

TEST(CGContext, CopiedPathsAreInTheUserSpaceOfTheCopyAndHaveTheirBounds) {
  Bitmap bitmap(100, 100);
  CGContextRef context = bitmap.context;
  // The points are fixed under this transform when they are added. The later scale does not move
  // them on the device but does change the numbers the copy gives for them.
  CGContextTranslateCTM(context, 10, 20);
  CGContextMoveToPoint(context, 0, 0);
  CGContextAddCurveToPoint(context, 0, 40, 40, 40, 40, 0);
  CGContextClosePath(context);
  CGContextScaleCTM(context, 2, 2);
  // The counts run on through the whole process, so only differences mean anything here. They are
  // taken around the copy and its release, which should add one to each.
  const TBXCoreGraphicsCounts before = TBXCoreGraphicsGetCounts();
  CGPathRef copy = CGContextCopyPath(context);
  // This box includes the control points. They lie at most 40 from the origin in the old user
  // space, which is 20 in the doubled one.
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(copy), CGRectMake(0, 0, 20, 20)));
  const CGRect tight = CGPathGetPathBoundingBox(copy);
  EXPECT_DOUBLE_EQ(tight.size.width, 20);
  // The tight box follows the curve itself: it peaks at 30 of the control points' 40, and the
  // scale halves that to 15.
  EXPECT_NEAR(tight.size.height, 15, 1e-9); // a cubic reaches three quarters of its controls
  CGPathRelease(copy);
  const TBXCoreGraphicsCounts after = TBXCoreGraphicsGetCounts();
  EXPECT_EQ(after.pathsCopied - before.pathsCopied, 1u);
  EXPECT_EQ(after.pathsFreed - before.pathsFreed, 1u);
  // A missing path and an empty one both give the null rectangle, which differs from an empty
  // rectangle at the origin: a union with it changes nothing.
  EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(nullptr)));
  CGContextBeginPath(context);
  CGPathRef empty = CGContextCopyPath(context);
  EXPECT_TRUE(CGPathIsEmpty(empty));
  EXPECT_TRUE(CGRectIsNull(CGPathGetPathBoundingBox(empty)));
  CGPathRelease(empty);
}

TEST(CGContext, AddedPathsLandWhereTheirUserSpaceSays) {
  Bitmap source(60, 40);
  CGContextAddRect(source.context, CGRectMake(5, 5, 20, 10));
  CGContextAddEllipseInRect(source.context, CGRectMake(30, 5, 20, 30));
  // The path is copied under the identity, so its numbers are plain user coordinates. The second
  // context applies its own translation when it adds them.
  CGPathRef path = CGContextCopyPath(source.context);
  Bitmap bitmap(60, 40);
  CGContextTranslateCTM(bitmap.context, 3, 2);
  CGContextAddPath(bitmap.context, path);
  CGContextSetRGBFillColor(bitmap.context, 0, 0, 0, 1);
  CGContextFillPath(bitmap.context);
  CGPathRelease(path);

  Reference reference(60, 40);
  cairo_t *cairo = reference.cairo;
  // Moved by (3, 2), the rectangle covers x from 8 to 28 and y from 7 to 17, so its top lies at 40
  // - 17 on the device.
  cairo_rectangle(cairo, 8, 40 - 17, 20, 10);
  cairo_save(cairo);
  // The ellipse's centre (40, 20) moves to (43, 22). Its radii of 10 and 15 come from scaling a
  // unit circle, and the restore before the fill does not disturb points already in the path.
  cairo_translate(cairo, 43, 40 - 22);
  cairo_scale(cairo, 10, 15);
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cairo);
  cairo_fill(cairo);
  EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures, testName()));
}

TEST(CGContext, ArcToPointRoundsTheCornerTangentToBothLines) {
  Bitmap bitmap(50, 50);
  CGContextRef context = bitmap.context;
  CGContextMoveToPoint(context, 5, 5);
  CGContextAddArcToPoint(context, 45, 5, 45, 45, 15);
  CGContextAddLineToPoint(context, 45, 45);
  // The current point already is the corner, so no tangent can be worked out. The line to it has
  // no length, and the reference needs no counterpart.
  CGContextAddArcToPoint(context, 45, 45, 5, 45, 10); // no turn at the corner: a line
  CGContextSetLineWidth(context, 3);
  CGContextStrokePath(context);

  Reference reference(50, 50);
  cairo_t *cairo = reference.cairo;
  cairo_move_to(cairo, 5, 45);
  cairo_line_to(cairo, 30, 45);
  cairo_arc_negative(cairo, 30, 30, 15, M_PI / 2, 0);
  cairo_line_to(cairo, 45, 5);
  cairo_set_line_width(cairo, 3);
  cairo_stroke(cairo);
  EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures, testName()));
}

TEST(CGContext, DrawingModesFillByTheirRuleAndStrokeDashesAndHairlines) {
  Bitmap bitmap(80, 40);
  CGContextRef context = bitmap.context;
  // Visits five points on a circle of radius 15 in steps of 144 degrees, starting at the top, so
  // the lines cross and the middle is wound twice. The middle therefore shows which fill rule was
  // used. The move and line calls are passed in so that both renderings get the same points.
  const auto star = [](auto moveTo, auto lineTo, double x, double y) {
    for (int point = 0; point < 5; ++point) {
      const double angle = M_PI / 2 + point * 4 * M_PI / 5;
      const double px = x + 15 * std::cos(angle), py = y + 15 * std::sin(angle);
      if (point == 0)
        moveTo(px, py);
      else
        lineTo(px, py);
    }
  };
  auto cgMove = [&](double x, double y) { CGContextMoveToPoint(context, x, y); };
  auto cgLine = [&](double x, double y) { CGContextAddLineToPoint(context, x, y); };
  CGContextSetRGBFillColor(context, 1, 0.5, 0, 1);
  CGContextSetRGBStrokeColor(context, 0, 0, 0.5, 1);
  CGContextSetLineWidth(context, 2);
  const CGFloat dash[] = {4, 2};
  // The phase of 1 starts the pattern one unit into its first dash. Cairo takes the same values in
  // another order: lengths, count, offset.
  CGContextSetLineDash(context, 1, dash, 2);
  star(cgMove, cgLine, 20, 20);
  CGContextClosePath(context);
  // The fill comes before the stroke, so the inner half of the line lies over the fill. The
  // reference keeps that order, and fill_preserve leaves the path there for its stroke.
  CGContextDrawPath(context, kCGPathEOFillStroke);
  star(cgMove, cgLine, 60, 20);
  CGContextClosePath(context);
  // Line settings count when the path is drawn, not when it is built, so changing them after the
  // star is in time. A null pattern with no lengths turns dashes off.
  CGContextSetLineDash(context, 0, nullptr, 0);
  // A width of 0 asks for the thinnest line, which the reference draws one pixel wide. Cairo's own
  // width of 0 would draw nothing.
  CGContextSetLineWidth(context, 0);
  CGContextDrawPath(context, kCGPathFillStroke);

  Reference reference(80, 40);
  cairo_t *cairo = reference.cairo;
  auto move = [&](double x, double y) { cairo_move_to(cairo, x, 40 - y); };
  auto line = [&](double x, double y) { cairo_line_to(cairo, x, 40 - y); };
  star(move, line, 20, 20);
  cairo_close_path(cairo);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cairo, 1, 0.5, 0);
  cairo_fill_preserve(cairo);
  const double dashes[] = {4, 2};
  cairo_set_dash(cairo, dashes, 2, 1);
  cairo_set_line_width(cairo, 2);
  cairo_set_source_rgb(cairo, 0, 0, 0.5);
  cairo_stroke(cairo);
  star(move, line, 60, 20);
  cairo_close_path(cairo);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(cairo, 1, 0.5, 0);
  cairo_fill_preserve(cairo);
  cairo_set_dash(cairo, nullptr, 0, 0);
  cairo_set_line_width(cairo, 1);
  cairo_set_source_rgb(cairo, 0, 0, 0.5);
  cairo_stroke(cairo);
  EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures, testName()));
}

TEST(CGContext, DashesCairoWouldRefuseGiveSolidLines) {
  // Cairo turns down a negative length and a pattern whose lengths add up to nothing, and then
  // stays in an error state. Comparisons with NaN are false, so a plain test for negative lengths
  // would let the third pattern through.
  const CGFloat negative[] = {4, -1}, zeros[] = {0, 0}, notANumber[] = {NAN, 2};
  for (const CGFloat *lengths : {negative, zeros, notANumber}) {
    Bitmap bitmap(20, 10);
    CGContextSetLineDash(bitmap.context, 0, lengths, 2);
    // A width that is not a number must not spoil the line either: it comes out one wide, covering
    // y from 5 to 6, which is row 4 of 10 counted from the top.
    CGContextSetLineWidth(bitmap.context, NAN);
    CGContextMoveToPoint(bitmap.context, 0, 5.5);
    CGContextAddLineToPoint(bitmap.context, 20, 5.5);
    CGContextStrokePath(bitmap.context);
    EXPECT_EQ(cairo_status(CGContextGetCairoContext(bitmap.context)), CAIRO_STATUS_SUCCESS);
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(bitmap.raster.pixel(x, 4), 0xFF000000u) << x;
  }
}

// A gradient along x from 20 to 80 of a 100-wide picture: its ends lie on pixel edges, so each
// side of each end is one of cairo's own drawings, clipped to whole pixels.
TEST(CGContext, LinearGradientsReachBeyondTheirEndsOnlyAsTheOptionsSay) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat components[] = {1, 0, 0, 1, 0, 0, 1, 0.5};
  // The first stop lies a quarter of the way along, at x = 20 + 0.25 * 60 = 35. From 20 to 35 the
  // colour is plain red, which belongs to the gradient itself and does not depend on the options.
  const CGFloat locations[] = {0.25, 1};
  CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, locations, 2);
  // The two options are separate bits, so 0 to 3 covers their four combinations.
  for (CGGradientDrawingOptions options : {0u, 1u, 2u, 3u}) {
    Bitmap bitmap(100, 10);
    CGContextDrawLinearGradient(bitmap.context, gradient, CGPointMake(20, 5), CGPointMake(80, 5),
                                options);

    Reference reference(100, 10);
    cairo_t *cairo = reference.cairo;
    // The colour changes along x alone, so the y of the two ends makes no difference and needs no
    // turning over.
    cairo_pattern_t *pattern = cairo_pattern_create_linear(20, 0, 80, 0);
    cairo_pattern_add_color_stop_rgba(pattern, 0.25, 1, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0, 1, 0.5);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cairo, pattern);
    // Padding would colour the whole plane, so the rectangles decide what is seen: 20 to 80
    // without options, 0 to 80 when drawing before the start, and 80 to 100 added when drawing
    // after the end.
    cairo_rectangle(cairo, options & kCGGradientDrawsBeforeStartLocation ? 0 : 20, 0,
                    options & kCGGradientDrawsBeforeStartLocation ? 60 + 20 : 60, 10);
    if (options & kCGGradientDrawsAfterEndLocation)
      cairo_rectangle(cairo, 80, 0, 20, 10);
    cairo_fill(cairo);
    cairo_pattern_destroy(pattern);
    EXPECT_TRUE(tbx_test::renderingsMatch(bitmap.raster, reference.raster, 2, kPictures,
                                          testName() + "-" + std::to_string(options)));
  }
  CGGradientRelease(gradient);
  CGColorSpaceRelease(space);
}

// Between two circles about (50, 50) of radii 10 and 40: inside the first lies "before the
// start", outside the second "after the end"; pixels well inside each zone are compared.
TEST(CGContext, RadialGradientsReachBeyondTheirCirclesOnlyAsTheOptionsSay) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat components[] = {0, 1, 0, 1, 1, 1, 0, 1};
  // Without locations the colours are spread evenly, so two of them sit at 0 and 1, as in the
  // reference's stops.
  CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, nullptr, 2);
  // One reference with both extensions serves the four cases. Where an option is off, the expected
  // pixel is 0 instead of the reference's.
  Reference padded(100, 100);
  cairo_pattern_t *pattern = cairo_pattern_create_radial(50, 50, 10, 50, 50, 40);
  cairo_pattern_add_color_stop_rgb(pattern, 0, 0, 1, 0);
  cairo_pattern_add_color_stop_rgb(pattern, 1, 1, 1, 0);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(padded.cairo, pattern);
  cairo_paint(padded.cairo);
  cairo_pattern_destroy(pattern);
  for (CGGradientDrawingOptions options : {0u, 1u, 2u, 3u}) {
    Bitmap bitmap(100, 100);
    CGContextDrawRadialGradient(bitmap.context, gradient, CGPointMake(50, 50), 10,
                                CGPointMake(50, 50), 40, options);
    struct Sample {
      int x, y;
      bool drawn;
    };
    const bool before = options & kCGGradientDrawsBeforeStartLocation;
    const bool after = options & kCGGradientDrawsAfterEndLocation;
    // From the centre the first two samples are 0 and about 5 away, inside the radius of 10. The
    // next two are 25 and 20 away, between the circles, and the last two about 68 and 45, outside
    // the radius of 40.
    for (const Sample &sample :
         {Sample{50, 50, before}, Sample{55, 52, before}, Sample{50, 25, true},
          Sample{70, 50, true}, Sample{2, 2, after}, Sample{95, 50, after}}) {
      const std::uint32_t expected = sample.drawn ? padded.raster.pixel(sample.x, sample.y) : 0;
      const std::uint32_t actual = bitmap.raster.pixel(sample.x, sample.y);
      // Each 8-bit channel is compared by itself. A difference between the packed values would
      // make a small change in a high channel look huge.
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int(actual >> shift & 0xFF), int(expected >> shift & 0xFF), 2)
            << "options " << options << " at " << sample.x << ", " << sample.y;
    }
  }
  CGGradientRelease(gradient);
  CGColorSpaceRelease(space);
}

TEST(CGContext, GradientsAreCountedAndUnusablePointsDrawNothing) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat components[] = {0, 0, 0, 1};
  const TBXCoreGraphicsCounts before = TBXCoreGraphicsGetCounts();
  CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, nullptr, 1);
  EXPECT_EQ(TBXCoreGraphicsGetCounts().gradientsCreated - before.gradientsCreated, 1u);
  // No colours give no gradient, so there is nothing to release.
  EXPECT_EQ(CGGradientCreateWithColorComponents(space, components, nullptr, 0), nullptr);
  Bitmap bitmap(10, 10);
  // A negative radius and a NaN coordinate describe no gradient. Passed on to cairo, such values
  // could leave an error behind that stops later drawing.
  CGContextDrawRadialGradient(bitmap.context, gradient, CGPointMake(5, 5), -1, CGPointMake(5, 5), 4,
                              3);
  CGContextDrawLinearGradient(bitmap.context, gradient, CGPointMake(NAN, 5), CGPointMake(5, 5), 3);
  EXPECT_EQ(cairo_status(CGContextGetCairoContext(bitmap.context)), CAIRO_STATUS_SUCCESS);
  // A plain fill shows that the context still works. No colour was set, so this also relies on the
  // default fill being opaque black.
  CGContextFillRect(bitmap.context, CGRectMake(0, 0, 10, 10));
  EXPECT_EQ(bitmap.raster.pixel(5, 5), 0xFF000000u);
  CGGradientRelease(gradient);
  CGColorSpaceRelease(space);
}

TEST(CGContext, ATransformCairoCannotHoldDrawsNothingAndTheRestoreBringsDrawingBack) {
  // The functions capture nothing, so they convert to plain function pointers.
  struct Case {
    const char *name;
    void (*apply)(CGContextRef);
  };
  const Case cases[] = {
      {"scaled by 0", [](CGContextRef context) { CGContextScaleCTM(context, 0, 1); }},
      {"translated by NaN", [](CGContextRef context) { CGContextTranslateCTM(context, NAN, 0); }},
      {"scaled by infinity",
       [](CGContextRef context) { CGContextScaleCTM(context, INFINITY, INFINITY); }},
      {"concatenated singular",
       [](CGContextRef context) {
         // The determinant is 1 * 4 - 2 * 2 = 0: the plane collapses onto a line although no entry
         // is zero, so looking for a zero scale would miss it.
         CGContextConcatCTM(context, CGAffineTransformMake(1, 2, 2, 4, 0, 0));
       }},
  };
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat components[] = {0, 0, 1, 1, 0, 0, 1, 1};
  CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, nullptr, 2);
  for (const Case &test : cases) {
    Bitmap bitmap(10, 10);
    CGContextRef context = bitmap.context;
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    // A singular transform has no inverse, so no later transform can undo it. The saved state is
    // the way back.
    CGContextSaveGState(context);
    test.apply(context);
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    CGContextStrokeRect(context, CGRectMake(1, 1, 8, 8));
    CGContextAddRect(context, CGRectMake(0, 0, 10, 10));
    CGContextDrawPath(context, kCGPathFillStroke);
    // With both options set, a gradient that did get drawn would cover the whole bitmap and could
    // not be missed below.
    CGContextDrawLinearGradient(context, gradient, CGPointMake(0, 0), CGPointMake(10, 0), 3);
    // This clip is set under the unusable transform and must go with the restore, or the red
    // square at the end would be cut away.
    CGContextClipToRect(context, CGRectMake(0, 0, 10, 10));
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    // A usable transform added to an unusable one does not make it usable, so the next fill must
    // still leave no mark.
    CGContextTranslateCTM(context, 1, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(cairo_status(CGContextGetCairoContext(context)), CAIRO_STATUS_SUCCESS) << test.name;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        ASSERT_EQ(bitmap.raster.pixel(x, y), 0u) << test.name << " at " << x << ", " << y;
    CGContextRestoreGState(context);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(context))) << test.name;
    // The red set before the save is back. The square covers 2 to 5 on both axes, which is rows 5
    // to 7 from the top, so (3, 6) lies inside and (6, 3) outside.
    CGContextFillRect(context, CGRectMake(2, 2, 3, 3));
    EXPECT_EQ(bitmap.raster.pixel(3, 6), 0xFFFF0000u) << test.name;
    EXPECT_EQ(bitmap.raster.pixel(6, 3), 0u) << test.name;
  }
  CGGradientRelease(gradient);
  CGColorSpaceRelease(space);
}

TEST(CGContext, TheCallLogNamesEachCallWithItsArguments) {
  Bitmap bitmap(10, 10);
  std::vector<std::string> log;
  // The context writes into this vector through the pointer. The vector is destroyed before the
  // bitmap, so the log is taken off again below.
  TBXCGContextSetCallLog(bitmap.context, &log);
  CGContextSaveGState(bitmap.context);
  CGContextFillRect(bitmap.context, CGRectMake(1, 2.5, 3, 4));
  CGContextRestoreGState(bitmap.context);
  TBXCGContextSetCallLog(bitmap.context, nullptr);
  // Drawn after the log was taken off, so it must not appear. The exact comparison also shows that
  // a logged call adds one line and not further lines for work done inside it.
  CGContextFillRect(bitmap.context, CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(log,
            (std::vector<std::string>{"CGContextSaveGState()", "CGContextFillRect(1, 2.5, 3, 4)",
                                      "CGContextRestoreGState()"}));
}

TEST(CGContext, OverACallersCairoContextTheCTMFollowsCairosMatrix) {
  Reference target(40, 30);
  // The height of 30 turns cairo's downward y into Core Graphics' upward device y. With cairo's
  // matrix at identity, y therefore maps to 30 - y.
  CGContextRef context = TBXCGContextCreateWithCairo(target.cairo, 30);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(CGAffineTransformEqualToTransform(CGContextGetCTM(context),
                                                CGAffineTransformMake(1, 0, 0, -1, 0, 30)));
  // cairo set for a view at (10, 5) from the top whose y grows upwards, 20 high.
  cairo_matrix_t view;
  cairo_matrix_init(&view, 1, 0, 0, -1, 10, 25);
  cairo_set_matrix(target.cairo, &view);
  // The matrix is read anew after cairo was changed behind the context's back. Cairo maps y to 25
  // - y, and turning that over gives 30 - (25 - y) = y + 5; x just moves by 10.
  EXPECT_TRUE(CGAffineTransformEqualToTransform(CGContextGetCTM(context),
                                                CGAffineTransformMake(1, 0, 0, 1, 10, 5)));
  CGContextSetRGBFillColor(context, 0, 1, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 4, 2));
  CGContextRelease(context);
  // The rectangle covers x from 10 to 14 and cairo's y from 23 to 25, so row 24 is its bottom row.
  // Row 22 lies just above it and column 9 just to its left.
  EXPECT_EQ(target.raster.pixel(10, 24), 0xFF00FF00u);
  EXPECT_EQ(target.raster.pixel(10, 22), 0u);
  EXPECT_EQ(target.raster.pixel(9, 24), 0u);
}

TEST(CGColor, HoldsItsComponents) {
  CGColorRef color = CGColorCreateGenericRGB(0.1, 0.2, 0.3, 0.4);
  // Alpha counts as a component of the colour but not of its space, hence 4 here and 3 below. The
  // values are kept as given, not multiplied by alpha: blue stays 0.3.
  ASSERT_EQ(CGColorGetNumberOfComponents(color), 4u);
  EXPECT_DOUBLE_EQ(CGColorGetComponents(color)[2], 0.3);
  EXPECT_DOUBLE_EQ(CGColorGetAlpha(color), 0.4);
  EXPECT_EQ(CGColorSpaceGetNumberOfComponents(CGColorGetColorSpace(color)), 3u);
  CGColorRelease(color);
  EXPECT_EQ(CGColorCreate(nullptr, nullptr), nullptr);
}

} // namespace
