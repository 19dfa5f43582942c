// The Core Graphics back end's bookkeeping, read from the context's call log and the stand-in's
// counters: defaults, where rectangles land, drawing modes, the state stack and its lazy saves,
// dashes, gradients, scaling, raw pixels, raw clips and the assertions of the drawing contract.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/BGRABitmapContext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// A graphics over its own 120 x 100 B, G, R, A bitmap, whose context logs its calls.
class Drawn {
public:
  // The initializers use the members in their declared order, so the pixel buffer exists before
  // the graphics that draws into it. A row takes width times 4 bytes, 480 for the default 120.
  explicit Drawn(bool flipped = false, long long width = 120, long long height = 100)
      : pixels(static_cast<std::size_t>(width * height)),
        graphics(pixels.data(), width, height, static_cast<unsigned long long>(width) * 4,
                 flipped) {
    // The log is attached once the graphics is built, so calls made during construction are not in
    // it and every expected list starts with the first call made afterwards.
    TBXCGContextSetCallLog(graphics.GetCGContext(), &log);
  }
  // Detaching comes first, in the destructor's body, so calls made while the members are torn down
  // are not logged.
  ~Drawn() { TBXCGContextSetCallLog(graphics.GetCGContext(), nullptr); }

  // The logged calls whose name starts with the prefix, taken out of the log.
  std::vector<std::string> take(const std::string &prefix = "CGContext") {
    std::vector<std::string> taken;
    for (const std::string &line : log)
      if (line.rfind(prefix, 0) == 0)
        taken.push_back(line);
    // The whole log is emptied, including the lines that did not match the prefix. A second take
    // therefore sees just the calls made after the first, so a test that needs several kinds of
    // call from one stretch has to use count before it takes.
    log.clear();
    return taken;
  }
  // Adding the opening parenthesis makes this match a whole function name, where take accepts any
  // call that begins with the prefix. The log is left as it was.
  std::size_t count(const std::string &call) const {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const auto &line) { return line.rfind(call + "(", 0) == 0; }));
  }
  // The row length is fixed at 120, so this gives the right pixel only for a picture of the
  // default width. Row 0 is the top: pixel(22, 14) reads index 14 * 120 + 22 = 1702. The value
  // reads as alpha, red, green, blue from the high byte down, so opaque red is 0xFFFF0000.
  std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * 120 + x]; }

  // The order of these three matters. Members are destroyed in reverse, so the graphics goes
  // first, while the buffer its bitmap context draws into is still there.
  std::vector<std::uint32_t> pixels;
  std::vector<std::string> log;
  CGGraphics graphics;
};

using Lines = std::vector<std::string>;

TEST(CGGraphics, ANewGraphicsHasTheDefaultState) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  EXPECT_EQ(graphics.GetFillColor(), igColor::kWhite);
  EXPECT_EQ(graphics.GetStrokeColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetTextColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetStrokeWidth(), 1.0f);
  EXPECT_EQ(graphics.GetAffineTransform(), Coord3x3Matrix::kIdentity);
  EXPECT_EQ(graphics.GetIntrinsicScaling(), CoordPoint(1, 1));
  // The method needs an object to write its result to. The temporary lives until the end of the
  // full expression, which is long enough, since only the returned false, meaning that no clip is
  // set, is of interest.
  EXPECT_FALSE(graphics.GetGlobalMinimalClipRect(*std::make_unique<CoordRect>()));
  // No dash, anti-aliasing on and the intrinsic origin at (0, 0): a one-wide diagonal line from
  // the top-left corner is unbroken and smoothed.
  graphics.StrokeLine({0, 0}, {100, 100});
  int partial = 0, gaps = 0;
  // The two ends of the line are left out, which gives 98 samples. A diagonal pixel with zero
  // alpha would be a gap from a dash, and a pixel just below the diagonal with an alpha strictly
  // between 0 and 255 shows smoothing. Without anti-aliasing each pixel would be fully on or off
  // and partial would stay 0.
  for (int x = 1; x < 99; ++x) {
    const std::uint32_t alpha = drawn.pixel(x, x) >> 24;
    gaps += alpha == 0;
    partial += drawn.pixel(x, x + 1) >> 24 != 0 && drawn.pixel(x, x + 1) >> 24 != 255;
  }
  EXPECT_EQ(gaps, 0);
  EXPECT_GT(partial, 90);
}

TEST(CGGraphics, RectanglesLandInTheContextsUserSpaceFlippedAndNot) {
  for (bool flipped : {false, true}) {
    Drawn drawn(flipped);
    drawn.graphics.DrawRect(kDrawModeFillNonZero, {10, 20, 30, 40});
    const Lines fills = drawn.take("CGContextFillRect");
    // Page rectangles have their origin at the top left. In a context that is not flipped, y is
    // measured up from the bottom, so the lower edge becomes 100 - 20 - 40 = 40. In a flipped one
    // the page's y of 20 passes through.
    EXPECT_EQ(fills, Lines{flipped ? "CGContextFillRect(10, 20, 30, 40)"
                                   : "CGContextFillRect(10, 40, 30, 40)"});
  }
  // The context already holds the identity the first rect needs; the translated stroke installs
  // F∘M∘F, which moves it down the page, that is by -5 on the context's upward y.
  Drawn drawn;
  drawn.graphics.DrawRect(kDrawModeStroke | kDrawModeFillEvenOdd, {1, 2, 3, 4});
  drawn.graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(2, 5));
  drawn.graphics.DrawRect(kDrawModeStroke, {1, 2, 3, 4});
  // One save serves both draws, because the second finds the level already saved. Both strokes are
  // logged with the same numbers, y being 100 - 2 - 4 = 94, as the translation is carried by the
  // CTM and not by the rectangle.
  EXPECT_EQ(drawn.take("CGContext"),
            (Lines{"CGContextGetCTM()", "CGContextSaveGState()", "CGContextFillRect(1, 94, 3, 4)",
                   "CGContextStrokeRect(1, 94, 3, 4)", "CGContextGetCTM()",
                   "CGContextConcatCTM(1, 0, 0, 1, 0, 0)", "CGContextConcatCTM(1, 0, 0, 1, 0, 0)",
                   "CGContextConcatCTM(1, 0, 0, 1, 2, -5)", "CGContextStrokeRect(1, 94, 3, 4)"}));
}

TEST(CGGraphics, FillsUnderTransformsThatKeepTheAxesLandMappedWithoutTouchingTheCTM) {
  // (2x + 20, 2y + 10): the rect (1, 2, 3, 4) lands on (22, 14, 6, 8), 78 up a picture of 100.
  const Coord3x3Matrix scaledAndMoved =
      Coord3x3Matrix::CreateAffineTranslation(20, 10) * Coord3x3Matrix::CreateAffineScale(2, 2);
  for (bool flipped : {false, true}) {
    Drawn drawn(flipped);
    CGGraphics &graphics = drawn.graphics;
    graphics.SetFillColor({1, 0, 0, 1});
    graphics.PushState();
    graphics.ConcatenateAffineTransform(scaledAndMoved);
    graphics.DrawRect(kDrawModeFillNonZero, {1, 2, 3, 4});
    graphics.PopState();
    EXPECT_EQ(drawn.take("CGContextFillRect"), Lines{flipped ? "CGContextFillRect(22, 14, 6, 8)"
                                                             : "CGContextFillRect(22, 78, 6, 8)"});
    // The mapping is worked into the rectangle's own numbers, so the context's state does not
    // change and there is nothing to save or restore, even across a push and a pop.
    EXPECT_EQ(drawn.count("CGContextConcatCTM") + drawn.count("CGContextSaveGState") +
                  drawn.count("CGContextRestoreGState"),
              0u);
    if (!flipped) {
      // The mapped rectangle covers columns 22 to 27 and rows 14 to 21. The first two probes are
      // its opposite corners, the last two lie one pixel past its right and bottom edges.
      EXPECT_EQ(drawn.pixel(22, 14), 0xFFFF0000u);
      EXPECT_EQ(drawn.pixel(27, 21), 0xFFFF0000u);
      EXPECT_EQ(drawn.pixel(28, 21), 0u);
      EXPECT_EQ(drawn.pixel(27, 22), 0u);
    }
  }
  // A turn, a stroke and a fill inside another primitive still draw under the installed CTM.
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  graphics.PushState();
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineRotation(0.3));
  graphics.DrawRect(kDrawModeFillNonZero, {1, 2, 3, 4});
  graphics.PopState();
  // A rotated rectangle is no longer parallel to the axes, so it cannot be mapped to another
  // rectangle and the CTM has to be installed, which takes three concatenations.
  EXPECT_EQ(drawn.count("CGContextConcatCTM"), 3u);
  drawn.log.clear();
  graphics.PushState();
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(2, 5));
  // The stroke installs the translation, and the fill that follows inside the primitive uses it as
  // it stands. Its rectangle is logged unmapped at (1, 94). Mapping it as well would give (3, 89)
  // and move it twice.
  graphics.DrawRect(kDrawModeStroke, {1, 2, 3, 4});
  graphics.PrimitiveOutput_Start();
  graphics.DrawRect(kDrawModeFillNonZero, {1, 2, 3, 4});
  graphics.PrimitiveOutput_End();
  graphics.PopState();
  EXPECT_EQ(drawn.take("CGContextFillRect"), Lines{"CGContextFillRect(1, 94, 3, 4)"});
}

TEST(CGGraphics, ClipsThatHoldTheClipTheContextArrivesWithCostTheContextNothing) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  // The context arrives clipped to the top left 60 x 50 of the picture, as a view's to its dirty
  // rect.
  CGContextClipToRect(graphics.GetCGContext(), CGRectMake(0, 50, 60, 50));
  drawn.log.clear();
  // This tells the graphics, in page coordinates, which clip the context already has. Page rows 0
  // to 50 are the same area as the context's y from 50 to 100. The log was emptied just before, so
  // the clip set by the test itself is not counted against the graphics.
  graphics.StartWithNativeClip({0, 0, 60, 50});
  graphics.SetFillColor({0, 0, 1, 1});
  // Four views in a row, each clipped to the bounds of their parent, which hold the clip.
  for (int view = 0; view < 4; ++view) {
    graphics.PushState();
    // The bounds contain the whole 60 x 50 native clip, so intersecting with them removes nothing
    // and no call is needed.
    graphics.IntersectClipRect({0, 0, 120, 100});
    graphics.PushState();
    // The views start at x = 0, 20, 40 and 60. The fourth lies wholly outside the native clip,
    // which is why the pixel at (65, 15) stays empty while (55, 15), in the third, is painted.
    graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(view * 20, 10));
    graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 20, 10});
    graphics.PopState();
    graphics.PopState();
  }
  for (const char *call : {"CGContextClipToRect", "CGContextSaveGState", "CGContextRestoreGState",
                           "CGContextConcatCTM"})
    EXPECT_EQ(drawn.count(call), 0u) << call;
  EXPECT_EQ(drawn.pixel(5, 15), 0xFF0000FFu);
  EXPECT_EQ(drawn.pixel(55, 15), 0xFF0000FFu);
  EXPECT_EQ(drawn.pixel(65, 15), 0u);
  // A clip that cuts it reaches the context as the cut, and its pop takes it away.
  drawn.log.clear();
  graphics.SetFillColor({1, 0, 0, 1});
  graphics.PushState();
  // Cut with the native clip this leaves x from 50 to 60 and page rows 0 to 50. Measured from the
  // bottom, that is the logged (50, 50, 10, 50).
  graphics.IntersectClipRect({50, 0, 70, 100});
  graphics.DrawRect(kDrawModeFillNonZero, {0, 30, 120, 10});
  graphics.PopState();
  // Drawn after the pop, this strip reaches x = 45 again but still stops at 60: the narrower clip
  // is gone and the native one remains.
  graphics.DrawRect(kDrawModeFillNonZero, {0, 45, 120, 5});
  EXPECT_EQ(drawn.take("CGContextClipToRect"), Lines{"CGContextClipToRect(50, 50, 10, 50)"});
  EXPECT_EQ(drawn.pixel(45, 35), 0u);
  EXPECT_EQ(drawn.pixel(55, 35), 0xFFFF0000u);
  EXPECT_EQ(drawn.pixel(65, 35), 0u);
  EXPECT_EQ(drawn.pixel(45, 47), 0xFFFF0000u);
  EXPECT_EQ(drawn.pixel(65, 47), 0u);
}

TEST(CGGraphics, PathModesChooseTheirDrawingAndModeZeroDrawsNothingButEndsThePath) {
  struct Case {
    int mode;
    Lines drawn;
  };
  // The modes are bits: 1 strokes, 2 fills by the non-zero rule and 4 by the even-odd rule. The
  // logged numbers are Core Graphics' own path drawing modes, where 0 fills, 1 fills even-odd, 2
  // strokes, 3 fills and strokes, and 4 does so even-odd. When both fill bits are set, as in 6 and
  // 7, the result is a plain non-zero fill, and 7 loses its stroke.
  const Case cases[] = {{1, {"CGContextDrawPath(2)"}}, {2, {"CGContextDrawPath(0)"}},
                        {3, {"CGContextDrawPath(3)"}}, {4, {"CGContextDrawPath(1)"}},
                        {5, {"CGContextDrawPath(4)"}}, {6, {"CGContextDrawPath(0)"}},
                        {7, {"CGContextDrawPath(0)"}}, {0, {}}};
  for (const Case &test : cases) {
    Drawn drawn;
    drawn.graphics.BeginPath();
    drawn.graphics.AddEllipseInRect({10, 10, 50, 30});
    drawn.graphics.DrawPath(test.mode);
    EXPECT_EQ(drawn.take("CGContextDrawPath"), test.drawn) << "mode " << test.mode;
    // A path left behind would be joined to whatever is drawn next, so it must be gone in mode 0
    // too, although no drawing call consumed it.
    EXPECT_TRUE(CGContextIsPathEmpty(drawn.graphics.GetCGContext())) << "mode " << test.mode;
  }
}

TEST(CGGraphics, PolygonsFillWithoutSmoothingUnderAStrokeAndNeedTwoPoints) {
  const CoordPoint triangle[] = {{10, 10}, {50, 10}, {30, 40}};
  Drawn drawn;
  drawn.graphics.DrawPoly(kDrawModeFillEvenOdd, triangle, 3);
  drawn.graphics.DrawPoly(3, triangle, 1);
  EXPECT_EQ(drawn.take("CGContextFill").size() + drawn.take("CGContextStroke").size(), 0u);
  drawn.graphics.DrawPoly(kDrawModeFillNonZero | kDrawModeStroke, triangle, 3);
  // The outline starts at the last point, (30, 40), which is 60 from the bottom, and so closes
  // itself on returning there. It is built twice because filling consumes the context's path.
  // Smoothing is switched off for the fill alone and set again before the stroke.
  EXPECT_EQ(drawn.take("CGContext"),
            (Lines{"CGContextGetCTM()", "CGContextIsPathEmpty()", "CGContextSetShouldAntialias(0)",
                   "CGContextMoveToPoint(30, 60)", "CGContextAddLineToPoint(10, 90)",
                   "CGContextAddLineToPoint(50, 90)", "CGContextAddLineToPoint(30, 60)",
                   "CGContextFillPath()", "CGContextSetShouldAntialias(1)",
                   "CGContextMoveToPoint(30, 60)", "CGContextAddLineToPoint(10, 90)",
                   "CGContextAddLineToPoint(50, 90)", "CGContextAddLineToPoint(30, 60)",
                   "CGContextStrokePath()"}));
  // Anti-aliasing that was off stays off for the stroke.
  drawn.graphics.SetAntiAlias(false);
  // The first of the three calls comes from SetAntiAlias, the second precedes the fill, and the
  // third puts back the recorded setting for the stroke. Had that last step switched smoothing on
  // regardless, it would read 1.
  drawn.graphics.DrawPoly(3, triangle, 3);
  EXPECT_EQ(drawn.take("CGContextSetShouldAntialias"),
            (Lines{"CGContextSetShouldAntialias(0)", "CGContextSetShouldAntialias(0)",
                   "CGContextSetShouldAntialias(0)"}));
}

TEST(CGGraphics, AClipInsideAPushIsUndoneByThePopWithTheContextsSaveStackAsBefore) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  graphics.SetFillColor({0, 0, 1, 1});
  // The counters keep running across graphics objects and tests, so what counts is the difference
  // between two readings, not their values.
  const TBXCoreGraphicsCounts before = TBXCoreGraphicsGetCounts();
  graphics.PushState();
  graphics.IntersectClipRect({0, 0, 10, 10});
  // Something has to be drawn inside the push, because a clip reaches the context only when
  // drawing needs it. Without this fill the pop would have nothing to undo.
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 120, 100});
  graphics.PopState();
  const TBXCoreGraphicsCounts after = TBXCoreGraphicsGetCounts();
  EXPECT_EQ(after.saves - before.saves, after.restores - before.restores);
  CoordRect clip;
  EXPECT_FALSE(graphics.GetGlobalMinimalClipRect(clip));
  // This rectangle lies far from the 10 x 10 clip, so its pixels appear only if the pop really
  // removed the clip from the context as well as from the graphics' own record.
  graphics.DrawRect(kDrawModeFillNonZero, {100, 80, 20, 20});
  EXPECT_EQ(drawn.pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(drawn.pixel(50, 50), 0u);
  EXPECT_EQ(drawn.pixel(110, 90), 0xFF0000FFu);
}

TEST(CGGraphics, ACallersContextGoesBackWithTheSavesOfTheOutermostLevelUndone) {
  std::vector<std::uint32_t> pixels(120 * 100);
  NSRef<CGContextRef> context =
      NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(pixels.data(), 120, 100, 120 * 4));
  const TBXCoreGraphicsCounts before = TBXCoreGraphicsGetCounts();
  {
    // The inner scope ends the graphics' life before the counters are read again, so the restores
    // done by its destructor are included. No push or pop is made here: the clip and the rotation
    // belong to the outermost level.
    CGGraphics graphics(context.get(), 120, 100, false);
    graphics.IntersectClipRect({0, 0, 10, 10});
    graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineRotation(0.3));
    graphics.SetFillColor({0, 0, 1, 1});
    graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 120, 100});
  }
  const TBXCoreGraphicsCounts after = TBXCoreGraphicsGetCounts();
  // Saves must have risen at all, otherwise the balance checked next would hold trivially.
  EXPECT_GT(after.saves, before.saves);
  EXPECT_EQ(after.saves - before.saves, after.restores - before.restores);
  // The caller draws unclipped under its own CTM again.
  CGContextSetRGBFillColor(context.get(), 1, 0, 0, 1);
  // Measured from the bottom, this covers rows 50 to 59 of the picture, well outside the earlier
  // clip. A clip or rotation left in the context would keep the red from column 55 of row 55.
  CGContextFillRect(context.get(), CGRectMake(50, 40, 10, 10));
  EXPECT_EQ(pixels[55 * 120 + 55], 0xFFFF0000u);
}

TEST(CGGraphics, ALevelThatOnlySetsPaintSavesNothingAndItsPopReappliesThePaint) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  graphics.SetFillColor({1, 0, 0, 1});
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 1, 1}); // the outer level's one save
  const TBXCoreGraphicsCounts before = TBXCoreGraphicsGetCounts();
  drawn.log.clear();
  graphics.PushState();
  graphics.SetFillColor({0, 1, 0, 1});
  graphics.SetStrokeColor({0, 0, 1, 1});
  graphics.SetStrokeWidth(4);
  igDashArray dash;
  dash.lengths[0] = 3;
  dash.count = 1;
  graphics.SetLineDash(dash, 0);
  graphics.SetAntiAlias(false);
  graphics.PopState();
  const TBXCoreGraphicsCounts after = TBXCoreGraphicsGetCounts();
  // Paint settings can simply be set again, so they need no saved state. The pop sends the
  // parent's values to the context instead, and the last fill colour logged is therefore the
  // parent's red.
  EXPECT_EQ(after.saves, before.saves);
  EXPECT_EQ(after.restores, before.restores);
  EXPECT_EQ(drawn.take("CGContextSetRGBFillColor").back(), "CGContextSetRGBFillColor(1, 0, 0, 1)");
  EXPECT_EQ(graphics.GetFillColor(), igColor(1, 0, 0, 1));
  EXPECT_EQ(graphics.GetStrokeWidth(), 1.0f);
  // The getters show only the graphics' own record. Drawing proves that the context's colour went
  // back to red too.
  graphics.DrawRect(kDrawModeFillNonZero, {10, 10, 5, 5});
  EXPECT_EQ(drawn.pixel(12, 12), 0xFFFF0000u);
}

TEST(CGGraphics, DashesFollowTheLevels) {
  igDashArray dash;
  dash.lengths[0] = 4;
  dash.lengths[1] = 2;
  dash.count = 2;
  {
    // A child's dash over a parent without one is cleared at the pop.
    Drawn drawn;
    drawn.graphics.PushState();
    drawn.graphics.SetLineDash(dash, 1);
    // Emptying the log here leaves just the call made by the pop. The logged arguments are the
    // phase followed by the lengths, so a lone 0 means no dash.
    drawn.log.clear();
    drawn.graphics.PopState();
    EXPECT_EQ(drawn.take("CGContextSetLineDash"), Lines{"CGContextSetLineDash(0)"});
  }
  {
    // A parent's dash comes back after a child cleared it.
    Drawn drawn;
    drawn.graphics.SetLineDash(dash, 1);
    drawn.graphics.PushState();
    drawn.graphics.SetLineDash(igDashArray{}, 0);
    drawn.log.clear();
    drawn.graphics.PopState();
    EXPECT_EQ(drawn.take("CGContextSetLineDash"), Lines{"CGContextSetLineDash(1, 4, 2)"});
  }
}

TEST(CGGraphics, GradientObjectsAreBuiltOnlyWhenTheirDescriptionChanges) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  igGradient gradient;
  gradient.AddColorStop({1, 0, 0, 1}, 0);
  gradient.AddColorStop({0, 0, 1, 0.999f}, 1);
  // The lambda reads the running count of gradients created, and the checks compare it with the
  // value noted in start.
  auto built = [] { return TBXCoreGraphicsGetCounts().gradientsCreated; };
  std::uint64_t start = built();
  // The type 2 is neither linear nor radial here, and no object is made for it.
  graphics.SetGradient(static_cast<igGradientType>(2), gradient, {0, 0}, {10, 10});
  EXPECT_EQ(built(), start);
  graphics.SetGradient(kLinearGradient, gradient, {0, 0}, {10, 10});
  graphics.SetGradient(kLinearGradient, gradient, {0, 0}, {10, 10});
  EXPECT_EQ(built(), start + 1);
  graphics.SetGradient(kLinearGradient, gradient, {0, 0}, {20, 10}); // new points
  EXPECT_EQ(built(), start + 2);
  graphics.SetGradient(kRadialGradient, gradient, {5, 5}, {5, 9});
  graphics.SetGradient(kRadialGradient, gradient, {5, 5}, {5, 9});
  // The saving seen above applies to the repeated linear call. These two radial calls, though
  // alike, bring the count from start + 2 to start + 4.
  EXPECT_EQ(built(), start + 4);
  // A pop that restores another description makes the object again for it.
  start = built();
  graphics.PushState();
  igGradient other;
  other.AddColorStop(igColor::kBlack, 0);
  graphics.SetGradient(kLinearGradient, other, {0, 0}, {20, 10});
  graphics.PopState();
  // One object is made for the other gradient and one more when the pop brings back the radial
  // description.
  EXPECT_EQ(built(), start + 2);
  // The default gradient draws without being set.
  Drawn fresh;
  fresh.graphics.DrawLinearGradientRect(kDrawModeFillNonZero, {0, 0, 120, 100});
  // The default runs from page point (0, 0) to (1, 1), which is (0, 100) to (1, 99) measured from
  // the bottom. Option 3 combines Core Graphics' two flags for painting before the start and past
  // the end, so the far corner gets the end colour, opaque white.
  EXPECT_EQ(fresh.take("CGContextDrawLinearGradient"),
            Lines{"CGContextDrawLinearGradient(0, 100, 1, 99, 3)"});
  EXPECT_EQ(fresh.pixel(119, 99), 0xFFFFFFFFu);
}

TEST(CGGraphics, EffectiveScalingWithinAThousandthOfOneIsOne) {
  Drawn drawn;
  drawn.graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(1.0005, 0.9995));
  EXPECT_EQ(drawn.graphics.GetEffectiveScaling(), CoordPoint(1, 1));
  // Setting replaces the earlier scale; concatenating would have given 2.001 across. Each axis is
  // rounded to 1 by itself, so 1.0009 becomes 1 while 2 stays, and the legacy factor reports the
  // unrounded 1.0009.
  drawn.graphics.SetAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 1.0009));
  EXPECT_EQ(drawn.graphics.GetEffectiveScaling(), CoordPoint(2, 1));
  EXPECT_EQ(drawn.graphics.XGraphicsLegacy_GetEffectiveScaleFactor(), CoordPoint(2, 1.0009));
}

TEST(CGGraphics, RawPixelsAreOfferedOverBitsAndSayWhetherTheyNeedReordering) {
  Drawn drawn;
  ASSERT_EQ(drawn.graphics.BitAccess(), &drawn.graphics);
  EXPECT_TRUE(drawn.graphics.ProvidesUnswizzledRawBGRABits());
  drawn.graphics.SetFillColor({0, 0, 1, 1});
  drawn.graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 1, 1});
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0;
  // Width, height and row length come back through the arguments, here 120, 100 and 120 * 4 = 480.
  // The returned pointer is the caller's own buffer and not a copy, and its first pixel is the top
  // left one.
  void *bits = drawn.graphics.LockRawBGRABits(width, height, rowBytes);
  EXPECT_EQ(bits, drawn.pixels.data());
  EXPECT_EQ(width, 120);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(rowBytes, 480u);
  EXPECT_EQ(static_cast<std::uint32_t *>(bits)[0], 0xFF0000FFu);
  drawn.graphics.UnLockRawBGRABits(bits);

  std::vector<std::uint32_t> memory(16);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      CGBitmapContextCreate(memory.data(), 4, 4, 8, 16, space, kCGImageAlphaPremultipliedLast);
  // The bitmap context keeps its own reference to the colour space, so the one from the create
  // call can be released at once.
  CGColorSpaceRelease(space);
  CGGraphics last(context, memory.data(), kCGImageAlphaPremultipliedLast, 4, 4, 16, false);
  EXPECT_FALSE(last.ProvidesUnswizzledRawBGRABits());
  // Built from a context alone, the graphics has no buffer to offer, and BitAccess returns null.
  CGGraphics withoutBits(context, 4, 4, false);
  EXPECT_EQ(withoutBits.BitAccess(), nullptr);
  CGContextRelease(context);
  struct Case {
    unsigned int info;
    bool unswizzled;
  };
  // Alpha stored last, values 1, 3 and 5, means an R, G, B, A order that needs reordering, and 7,
  // alpha only, is refused as well. The first-alpha values 2, 4 and 6 pass. The last case adds a
  // byte order flag to 5 and shows that the alpha field still decides.
  for (const Case &test :
       {Case{0, true}, Case{kCGImageAlphaNone, true}, Case{3, false}, Case{5, false},
        Case{7, false}, Case{2, true}, Case{4, true}, Case{6, true}, Case{8, true},
        Case{kCGImageAlphaNoneSkipLast | 0x2000, false}}) {
    // Bitmap info 0 means "not given"; alpha field 0 (none) only counts with other bits set.
    const unsigned int info = test.info == kCGImageAlphaNone && test.unswizzled ? 0 : test.info;
    // The context is null, so the answer can come only from the bitmap info that was passed in.
    CGGraphics over(nullptr, memory.data(), info, 4, 4, 16, false);
    EXPECT_EQ(over.ProvidesUnswizzledRawBGRABits(), test.unswizzled) << "info " << info;
  }
}

TEST(CGGraphics, RawClipsRoundTheirEdgesToPhysicalPixels) {
  Drawn drawn(true);
  drawn.graphics.SetLogicalPixelSize(2);
  // With two physical pixels to a unit, edges go to the nearest half. The left edge 1.3 becomes
  // 2.6, then 3, so 1.5; the top 1.2 becomes 2.4, then 2, so 1. The right and bottom edges, 11.3
  // and 11.2, land on 11.5 and 11, which gives a size of 10 x 10. The clip is logged without any
  // drawing to prompt it.
  drawn.graphics.IntersectClipRect_Raw({1.3, 1.2, 10, 10});
  EXPECT_EQ(drawn.take("CGContextClipToRect"), Lines{"CGContextClipToRect(1.5, 1, 10, 10)"});
}

TEST(CGGraphics, ClipRectsAreSnappedOutwardsAndAppliedOnceWhenSomethingDraws) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  // The edges move outwards to whole units: 10.2 to 10, 20.7 to 20, the right edge 40.2 to 41 and
  // the bottom 50.7 to 51. That is 31 x 31, and 100 - 51 = 49 up from the bottom. The repeated
  // clip cuts nothing more off.
  graphics.IntersectClipRect({10.2, 20.7, 30, 30});
  graphics.IntersectClipRect({10.2, 20.7, 30, 30});
  EXPECT_EQ(drawn.count("CGContextClipToRect"), 0u);
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 5, 5});
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 5, 5});
  EXPECT_EQ(drawn.take("CGContextClipToRect"), Lines{"CGContextClipToRect(10, 49, 31, 31)"});
  CoordRect clip;
  ASSERT_TRUE(graphics.GetGlobalMinimalClipRect(clip));
  EXPECT_NEAR(clip.x.Value(), 10, 1e-4);
  EXPECT_NEAR(clip.Bottom().Value(), 51, 1e-4);
}

TEST(CGGraphics, APathOfAHundredPointsInstallsTheTransformOnce) {
  Drawn drawn;
  drawn.graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineRotation(0.3));
  drawn.graphics.BeginPath();
  drawn.graphics.MoveToPoint(0, 0);
  for (int point = 1; point < 100; ++point)
    drawn.graphics.AddLineToPoint(point, point % 7);
  drawn.graphics.ClosePath();
  drawn.graphics.DrawPath(kDrawModeStroke);
  // The transform is looked up and installed once for the whole path, and the later points reuse
  // it. Repeating that for each point would multiply these counts by about a hundred.
  EXPECT_EQ(drawn.count("CGContextGetCTM"), 1u);
  EXPECT_EQ(drawn.count("CGContextConcatCTM"), 3u);
  EXPECT_EQ(drawn.count("CGContextSaveGState"), 1u);
}

TEST(CGGraphics, ATransformThatCollapsesDrawsNothingUntilThePop) {
  Drawn drawn;
  CGGraphics &graphics = drawn.graphics;
  graphics.SetFillColor({1, 0, 0, 1});
  graphics.PushState();
  // A horizontal scale of 0 gives a matrix with no inverse. Cairo answers such a matrix with an
  // error that sticks to its context and silences all later drawing, so it must not get that far.
  // The status check below and the fill after the pop would both show it.
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(0, 1));
  graphics.DrawRect(kDrawModeFillNonZero | kDrawModeStroke, {0, 0, 120, 100});
  graphics.BeginPath();
  graphics.AddRect({0, 0, 120, 100});
  graphics.DrawPath(3);
  graphics.PopState();
  EXPECT_TRUE(std::all_of(drawn.pixels.begin(), drawn.pixels.end(),
                          [](std::uint32_t pixel) { return pixel == 0; }));
  EXPECT_EQ(cairo_status(CGContextGetCairoContext(graphics.GetCGContext())), CAIRO_STATUS_SUCCESS);
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 10, 10});
  EXPECT_EQ(drawn.pixel(5, 5), 0xFFFF0000u);
}

TEST(CGGraphics, ABitmapTooLargeForCairoLeavesAGraphicsThatDrawsNothing) {
  std::uint32_t pixel = 0;
  // Cairo's image surfaces are limited to 32767 pixels a side, so 40000 is refused and no context
  // is made. The single pixel behind the pointer is enough only because nothing is written to it.
  // The calls that follow must all cope with the null context.
  CGGraphics graphics(&pixel, 40000, 1, 160000, false);
  EXPECT_EQ(graphics.GetCGContext(), nullptr);
  graphics.SetFillColor(igColor::kBlack);
  graphics.PushState();
  graphics.IntersectClipRect({0, 0, 1, 1});
  graphics.DrawRect(kDrawModeFillNonZero, {0, 0, 1, 1});
  graphics.PopState();
  EXPECT_EQ(pixel, 0u);
}

// The contract's assertions, each with its text.
TEST(CGGraphicsDeathTest, BrokenCallsStopWithTheConditionTheyBroke) {
  // The points are handed to each call as an argument because lambdas without captures, which
  // plain function pointers require, cannot reach this local array.
  const CoordPoint points[] = {{0, 0}, {10, 0}, {10, 10}};
  struct Case {
    const char *expected;
    void (*call)(CGGraphics &, const CoordPoint *);
  };
  // Each expected text is a regular expression naming the method, the class and the condition as
  // written, hence the escaped parentheses. Renaming a method or rewording its condition means
  // changing the text here too.
  const Case cases[] = {
      {"PrimitiveOutput_End \\(CGGraphics\\): m_primitiveOutputEnabled > 0",
       [](CGGraphics &graphics, const CoordPoint *) { graphics.PrimitiveOutput_End(); }},
      {"BeginPath \\(CGGraphics\\): !m_pathOperationInProgress",
       [](CGGraphics &graphics, const CoordPoint *) {
         graphics.BeginPath();
         graphics.BeginPath();
       }},
      {"DrawPath \\(CGGraphics\\): m_pathOperationInProgress",
       [](CGGraphics &graphics, const CoordPoint *) { graphics.DrawPath(2); }},
      {"IntersectClipWithCurrentPath \\(CGGraphics\\): m_pathOperationInProgress",
       [](CGGraphics &graphics, const CoordPoint *) {
         graphics.IntersectClipWithCurrentPath(true);
       }},
      {"DrawPoly \\(CGGraphics\\): CGContextIsPathEmpty\\(m_cgContext\\)",
       [](CGGraphics &graphics, const CoordPoint *points) {
         graphics.BeginPath();
         // Beginning a path leaves the context's path empty. This point makes it non-empty, which
         // is what the assertion looks for, as in the two cases after it.
         graphics.MoveToPoint(1, 1);
         graphics.DrawPoly(2, points, 3);
       }},
      {"StrokeLine \\(CGGraphics\\): CGContextIsPathEmpty\\(m_cgContext\\)",
       [](CGGraphics &graphics, const CoordPoint *points) {
         graphics.BeginPath();
         graphics.MoveToPoint(1, 1);
         graphics.StrokeLine(points[0], points[1]);
       }},
      {"IntersectClipPolygon \\(CGGraphics\\): CGContextIsPathEmpty\\(m_cgContext\\)",
       [](CGGraphics &graphics, const CoordPoint *points) {
         graphics.BeginPath();
         graphics.MoveToPoint(1, 1);
         graphics.IntersectClipPolygon(points, 3);
       }},
      {"IntersectClipPolygon \\(CGGraphics\\): pPoints != nullptr",
       [](CGGraphics &graphics, const CoordPoint *) { graphics.IntersectClipPolygon(nullptr, 3); }},
      {"IntersectClipPolygon \\(CGGraphics\\): numPoints >= 3",
       [](CGGraphics &graphics, const CoordPoint *points) {
         // The pointer is valid here, so the count of 2 is the one condition broken. The case
         // before does the reverse, with a null pointer and an acceptable 3.
         graphics.IntersectClipPolygon(points, 2);
       }},
      {"PopState \\(CGGraphics\\): !m_graphicsStateStack.empty\\(\\)",
       [](CGGraphics &graphics, const CoordPoint *) { graphics.PopState(); }},
      {"SetLineDash \\(CGGraphics\\): dashes.count >= 0 && dashes.count <= "
       "igDashArray::kMaximumDashes",
       [](CGGraphics &graphics, const CoordPoint *) {
         igDashArray dash;
         dash.count = 12;
         graphics.SetLineDash(dash, 0);
       }},
  };
  // The statement runs in a child process that is expected to die, so each case builds its own
  // Drawn inside it and this process carries on with the next.
  for (const Case &test : cases) {
    EXPECT_DEATH(
        {
          Drawn drawn;
          test.call(drawn.graphics, points);
        },
        std::string("libPictor: assertion failed in ") + test.expected)
        << test.expected;
  }
}

} // namespace
