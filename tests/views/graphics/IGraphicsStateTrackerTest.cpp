// The state tracker over a test graphics that rasterises its region paths with cairo: the rect
// clip and when it reaches the native context, and the masks of path clips across saved states.
#include "views/graphics/IGraphicsStateTracker.h"

#include "views/graphics/AlphaSprite.h"
#include "views/graphics/NullGraphics.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/state-tracker";

// The path objects of the test graphics: an ellipse or a rectangle in device pixels.
struct Shape {
  bool ellipse;
  CoordRect rect;
};

void addShape(cairo_t *cairo, const Shape &shape) {
  const double x = shape.rect.x.Value(), y = shape.rect.y.Value();
  const double width = shape.rect.width.Value(), height = shape.rect.height.Value();
  if (!shape.ellipse) {
    cairo_rectangle(cairo, x, y, width, height);
    return;
  }
  cairo_save(cairo);
  cairo_translate(cairo, x + width / 2, y + height / 2);
  cairo_scale(cairo, width / 2, height / 2);
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cairo);
}

// Records the raw clips it is asked for, makes masks of its shapes with cairo (inverse alphas, as
// the Core Graphics back end does) and counts the shapes freed.
class MaskingGraphics : public NullGraphics {
public:
  std::vector<CoordRect> rawClips;
  int masksMade = 0;
  int shapesFreed = 0;

  void IntersectClipRect_Raw(const CoordRect &rect) override { rawClips.push_back(rect); }
  void CreateClippingSpriteFor(ALPHASPRITE_ *&sprite, long long &x, long long &y,
                               const NonStandardClipRegion *region) override {
    ++masksMade;
    const Shape &shape = *static_cast<const Shape *>(region->GetPathObject());
    x = static_cast<long long>(std::floor(shape.rect.x.Value()));
    y = static_cast<long long>(std::floor(shape.rect.y.Value()));
    const int width = static_cast<int>(std::ceil(shape.rect.Right().Value())) - static_cast<int>(x);
    const int height =
        static_cast<int>(std::ceil(shape.rect.Bottom().Value())) - static_cast<int>(y);
    Raster bitmap(width, height);
    cairo_surface_t *surface = bitmap.createSurface();
    cairo_t *cairo = cairo_create(surface);
    cairo_translate(cairo, -double(x), -double(y));
    addShape(cairo, shape);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    sprite =
        ALPHASPRITE_CreateFromBGRABitmap(bitmap.data(), width, height, bitmap.rowBytes(), false);
  }
  void FreePathObject(void *path) override {
    delete static_cast<Shape *>(path);
    ++shapesFreed;
  }
};

// The coverage of a mask placed at rect's origin, as white of that opacity on a 100 x 100 picture.
Raster coverageOf(const ALPHASPRITE_ *mask, const CoordRect &rect) {
  Raster picture(100, 100);
  ALPHASPRITE_CopyInBGRAClippedByRect(mask, rect.x.AsLongLong(), rect.y.AsLongLong(), 255, 255, 255,
                                      picture.data(), 100, 100, picture.rowBytes(), 0, 0, 100, 100,
                                      1.0f, false);
  // Copying in leaves the colour unpremultiplied: white with the coverage as alpha, premultiplied.
  unsigned char *bytes = picture.data();
  for (std::size_t pixel = 0; pixel < 100 * 100; ++pixel)
    std::memset(bytes + 4 * pixel, bytes[4 * pixel + 3], 3);
  return picture;
}

// cairo's own rendering of the shapes, each clipping the next, in white.
Raster referenceOf(std::initializer_list<Shape> shapes) {
  Raster picture(100, 100);
  cairo_surface_t *surface = picture.createSurface();
  cairo_t *cairo = cairo_create(surface);
  for (const Shape &shape : shapes) {
    addShape(cairo, shape);
    cairo_clip(cairo);
  }
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return picture;
}

// Masks multiply their coverages, which differs from the area two shapes share only in pixels
// where their edges cross: there by up to 20 levels, elsewhere by rounding.
::testing::AssertionResult coversTheIntersection(const Raster &mask, const Raster &reference,
                                                 const std::string &name) {
  const tbx_test::RenderingDifference difference =
      tbx_test::compareRenderings(mask, reference, 8, kPictures, name);
  if (difference.largest <= 20 && difference.differingPixels <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << name << ": largest difference " << difference.largest << " at (" << difference.x << ", "
         << difference.y << "), " << difference.differingPixels << " pixels beyond 8 levels";
}

std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

const Shape kDisc{true, {10.5, 10.5, 60, 60}};
const Shape kBar{false, {30, 20.25, 60, 30.5}};
const Shape kSmallDisc{true, {50, 40, 30, 30}};

TEST(IGraphicsStateTracker, TheSameClipTwiceChangesTheClipOnce) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  const Coord3x3Matrix scaled = Coord3x3Matrix::CreateAffineScale(2, 3);
  EXPECT_TRUE(tracker.IntersectClipRectUnderTransform({1, 2, 10, 10}, scaled));
  tracker.PrimitiveAboutToRender();
  EXPECT_FALSE(tracker.IntersectClipRectUnderTransform({1, 2, 10, 10}, scaled));
  tracker.PrimitiveAboutToRender();
  EXPECT_EQ(graphics.rawClips, (std::vector<CoordRect>{{2, 6, 20, 30}}));
  CoordRect clip;
  EXPECT_TRUE(tracker.GetGlobalMinimalClipRect(clip));
  EXPECT_EQ(clip, CoordRect(2, 6, 20, 30));
}

TEST(IGraphicsStateTracker, ClipsHoldingTheNativeClipChangeNothingAndOthersReachItAsTheCut) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  const Coord3x3Matrix identity = Coord3x3Matrix::kIdentity;
  tracker.StartWithNativeClip({10, 10, 30, 20});
  tracker.PrimitiveAboutToRender(); // the native context holds it already
  tracker.PushState();
  // A parent's bounds around the rect, and the rect itself.
  EXPECT_FALSE(tracker.IntersectClipRectUnderTransform({0, 0, 800, 600}, identity));
  EXPECT_FALSE(tracker.IntersectClipRectUnderTransform({10, 10, 30, 20}, identity));
  tracker.PrimitiveAboutToRender();
  EXPECT_TRUE(graphics.rawClips.empty());
  EXPECT_TRUE(tracker.IntersectClipRectUnderTransform({20, 0, 100, 100}, identity));
  tracker.PrimitiveAboutToRender();
  EXPECT_EQ(graphics.rawClips, (std::vector<CoordRect>{{20, 10, 20, 20}}));
  tracker.PopState();
  CoordRect clip;
  EXPECT_TRUE(tracker.GetGlobalMinimalClipRect(clip));
  EXPECT_EQ(clip, CoordRect(10, 10, 30, 20));
  // Over a clip of its own, the rect cuts it.
  tracker.StartWithNativeClip({0, 15, 25, 100});
  EXPECT_TRUE(tracker.GetGlobalMinimalClipRect(clip));
  EXPECT_EQ(clip, CoordRect(10, 15, 15, 15));
  tracker.PrimitiveAboutToRender();
  EXPECT_EQ(graphics.rawClips.size(), 1u);
}

TEST(IGraphicsStateTracker, ADeferredClipReachesTheNativeContextOnceAndOnlyWhenSomethingDraws) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  CoordRect clip;
  EXPECT_FALSE(tracker.GetGlobalMinimalClipRect(clip));
  tracker.PrimitiveAboutToRender(); // nothing clipped: nothing to apply
  tracker.IntersectClipRectUnderTransform({0, 0, 50, 50}, Coord3x3Matrix::kIdentity);
  tracker.PushState();
  tracker.IntersectClipRectUnderTransform({10, 10, 100, 100}, Coord3x3Matrix::kIdentity);
  tracker.PopState();
  EXPECT_TRUE(graphics.rawClips.empty());
  tracker.PrimitiveAboutToRender();
  tracker.EnsureNativeClippingUpToDate();
  EXPECT_EQ(graphics.rawClips, (std::vector<CoordRect>{{0, 0, 50, 50}}));
  // Without deferring the clip is never out of date: the back end applies it itself.
  MaskingGraphics immediate;
  IGraphicsStateTracker direct(&immediate, false);
  direct.IntersectClipRectUnderTransform({0, 0, 5, 5}, Coord3x3Matrix::kIdentity);
  direct.PrimitiveAboutToRender();
  EXPECT_TRUE(immediate.rawClips.empty());
}

TEST(IGraphicsStateTracker, ClipsIntersectUnderTheirTransformsAndPopsRestoreThem) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  tracker.IntersectClipRectUnderTransform({0, 0, 40, 40}, Coord3x3Matrix::kIdentity);
  tracker.PushState();
  // A quarter turn about the origin puts (5, 5, 10, 20) at (-25, 5, 20, 10): nothing overlaps.
  tracker.IntersectClipRectUnderTransform(
      {5, 5, 10, 20}, Coord3x3Matrix::CreateAffineRotation(Zenth::Coord::kHalfPi));
  CoordRect clip;
  EXPECT_TRUE(tracker.GetGlobalMinimalClipRect(clip));
  EXPECT_TRUE(clip.IsEmpty());
  tracker.PrimitiveAboutToRender();
  tracker.PopState();
  EXPECT_TRUE(tracker.GetGlobalMinimalClipRect(clip));
  EXPECT_EQ(clip, CoordRect(0, 0, 40, 40));
}

TEST(IGraphicsStateTracker, APathClipInsideAnotherGivesTheIntersectionUntilThePop) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  CoordRect place;
  EXPECT_EQ(tracker.GetNonStandardClipRegion_ALPHASPRITE(place), nullptr);
  tracker.NonStandardClipRegionUnderTransform(new Shape(kDisc), Coord3x3Matrix::kIdentity);
  tracker.PushState();
  EXPECT_TRUE(tracker.HasNonStandardClipRegions());
  tracker.NonStandardClipRegionUnderTransform(new Shape(kBar), Coord3x3Matrix::kIdentity);
  const ALPHASPRITE_ *both = tracker.GetNonStandardClipRegion_ALPHASPRITE(place);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(place, CoordRect(30, 20, 60, 31));
  // Both coverages multiply; cairo's clip of one shape by the other is the peer.
  EXPECT_TRUE(coversTheIntersection(coverageOf(both, place), referenceOf({kDisc, kBar}),
                                    testName() + "-both"));
  EXPECT_EQ(tracker.GetNonStandardClipRegion_ALPHASPRITE(place), both); // kept, not rebuilt
  EXPECT_EQ(graphics.masksMade, 2);
  tracker.PopState();
  EXPECT_EQ(graphics.shapesFreed, 1);
  const ALPHASPRITE_ *first = tracker.GetNonStandardClipRegion_ALPHASPRITE(place);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(place, CoordRect(10, 10, 61, 61));
  EXPECT_TRUE(tbx_test::renderingsMatch(coverageOf(first, place), referenceOf({kDisc}), 2,
                                        kPictures, testName() + "-first"));
}

TEST(IGraphicsStateTracker, ANewStateWithoutRegionsAnswersTheMaskOfTheStatesBelow) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  tracker.NonStandardClipRegionUnderTransform(new Shape(kDisc), Coord3x3Matrix::kIdentity);
  tracker.PushState();
  tracker.NonStandardClipRegionUnderTransform(new Shape(kBar), Coord3x3Matrix::kIdentity);
  tracker.PushState();
  tracker.PushState();
  CoordRect place;
  const ALPHASPRITE_ *below = tracker.GetNonStandardClipRegion_ALPHASPRITE(place);
  ASSERT_NE(below, nullptr);
  EXPECT_TRUE(coversTheIntersection(coverageOf(below, place), referenceOf({kDisc, kBar}),
                                    testName() + "-below"));
  // A third region on top cuts the mask of the two below, built once and reused.
  tracker.NonStandardClipRegionUnderTransform(new Shape(kSmallDisc), Coord3x3Matrix::kIdentity);
  const ALPHASPRITE_ *three = tracker.GetNonStandardClipRegion_ALPHASPRITE(place);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(graphics.masksMade, 3);
  EXPECT_TRUE(coversTheIntersection(coverageOf(three, place),
                                    referenceOf({kDisc, kBar, kSmallDisc}), testName() + "-three"));
  tracker.PopState();
  tracker.PopState();
  tracker.PopState();
  EXPECT_EQ(graphics.shapesFreed, 2);
}

TEST(IGraphicsStateTracker, TwoPathClipsInOneStateUseTheLastAndEachPopFreesItsOwnPaths) {
  MaskingGraphics graphics;
  {
    IGraphicsStateTracker tracker(&graphics, true);
    tracker.PushState();
    tracker.NonStandardClipRegionUnderTransform(new Shape(kDisc), Coord3x3Matrix::kIdentity);
    CoordRect place;
    ASSERT_NE(tracker.GetNonStandardClipRegion_ALPHASPRITE(place), nullptr);
    tracker.NonStandardClipRegionUnderTransform(new Shape(kBar), Coord3x3Matrix::kIdentity);
    const ALPHASPRITE_ *last = tracker.GetNonStandardClipRegion_ALPHASPRITE(place);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(place, CoordRect(30, 20, 60, 31));
    EXPECT_TRUE(tbx_test::renderingsMatch(coverageOf(last, place), referenceOf({kBar}), 2,
                                          kPictures, testName()));
    tracker.PopState();
    EXPECT_EQ(graphics.shapesFreed, 2);
    EXPECT_FALSE(tracker.HasNonStandardClipRegions());
    EXPECT_EQ(tracker.GetNonStandardClipRegion_ALPHASPRITE(place), nullptr);
    tracker.NonStandardClipRegionUnderTransform(new Shape(kSmallDisc), Coord3x3Matrix::kIdentity);
    tracker.PushState();
  }
  // The destructor frees what every state still holds.
  EXPECT_EQ(graphics.shapesFreed, 3);
}

TEST(IGraphicsStateTrackerDeathTest, PoppingWithoutAPushStops) {
  MaskingGraphics graphics;
  IGraphicsStateTracker tracker(&graphics, true);
  EXPECT_DEATH(tracker.PopState(), "PopState \\(IGraphicsStateTracker\\): !saved_.empty\\(\\)");
}

} // namespace
