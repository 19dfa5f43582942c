// Tests of what the drawing interface's base class implements, of text forwarding to the host's
// engine, of the plain text style and of the two graphics that draw nothing.
#include "LoggingGraphics.h"

#include "views/graphics/DidDrawGraphics.h"
#include "views/graphics/IGraphicsTextLayout.h"
#include "views/graphics/IGraphicsTextStyle.h"
#include "views/graphics/NullGraphics.h"
#include "views/graphics/NullTextImplementation.h"
#include "views/graphics/PixelSnapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using ::testing::Ref;
using ::testing::Return;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// Rotated and scaled coordinates carry rounding error from sine, cosine and products, so both
// coordinates are compared within 1e-9 instead of exactly. Both checks are non-fatal, so a wrong x
// does not hide a wrong y.
void ExpectPoint(const CoordPoint &point, double x, double y) {
  EXPECT_NEAR(point.x.Value(), x, 1e-9);
  EXPECT_NEAR(point.y.Value(), y, 1e-9);
}

// Stands in for the host's engine. It measures and draws nothing: a test sets the answer it wants
// for a call and compares the arguments that arrive. Overloads are mocked one by one, since each
// signature is a separate virtual function.
class MockTextImplementation : public IGraphicsTextImplementation {
public:
  MOCK_METHOD(void, XGraphicsLegacy_SnapToPixelSweetSpot_ig, (CoordPoint &, float), (override));
  MOCK_METHOD(void, XGraphicsLegacy_SnapToPixelSweetSpot_ig, (CoordRect &, float), (override));
  MOCK_METHOD(void, XGraphicsLegacy_SnapToPixelSweetSpot_ig, (CoordRect &), (override));
  MOCK_METHOD(CoordPoint, XGraphicsLegacy_CharOffsetToScreenPos_ig,
              (const IGraphicsTextLayout &, unsigned int), (override));
  MOCK_METHOD(unsigned int, XGraphicsLegacy_ScreenPosToCharOffset_ig,
              (const IGraphicsTextLayout &, const CoordPoint &), (override));
  MOCK_METHOD(float, XGraphicsLegacy_MeasureText_ig, (const IGraphicsTextLayout &), (override));
  MOCK_METHOD(float, XGraphicsLegacy_MeasureText_ig, (const IGraphicsTextLayout &, unsigned int),
              (override));
  MOCK_METHOD(float, XGraphicsLegacy_GetAverageGraphemeWidth_ig, (const IGraphicsTextStyle &),
              (override));
  MOCK_METHOD(void, RenderText_ig,
              (const IGraphicsTextStyle &, const CoordPoint &, const char16_t *, unsigned int,
               unsigned int),
              (override));
  MOCK_METHOD(void, RenderText_ig, (const IGraphicsTextLayout &, const CoordPoint &), (override));
  MOCK_METHOD(void, RenderText_ig, (const IGraphicsTextLayout &, const CoordPoint &, unsigned int),
              (override));
  // This method and GetFontMetrics_ig are const in the interface, so the mock must repeat const or
  // the override would not compile.
  MOCK_METHOD(float, GraphemeWidth_ig,
              (const IGraphicsTextStyle &, const char16_t *, unsigned long, unsigned long),
              (const, override));
  MOCK_METHOD(void, GetFontMetrics_ig, (const IGraphicsTextStyle &, float &, float &, float &),
              (const, override));
};

// Carries no state, because the tests only need a layout whose address can be recognised after
// forwarding. Clone hands a new object to the caller, who must delete it.
class TestLayout : public IGraphicsTextLayout {
public:
  IGraphicsTextLayout *Clone() const override { return new TestLayout; }
};

// A host style that notes the order in which its fields are read.
class RecordingStyle : public IGraphicsTextStyle {
public:
  // Mutable because the getters that append to it are const. Clone copies the list along with the
  // rest of the style.
  mutable std::vector<std::string> reads;
  igColor color{0.25f, 0.5f, 0.75f, 1};

  IGraphicsTextStyle *Clone() const override { return new RecordingStyle(*this); }
  std::int32_t GetFontID() const override { return Read("GetFontID", -7); }
  float GetPointSize() const override { return Read("GetPointSize", 13.5f); }
  bool IsVertical() const override { return Read("IsVertical", true); }
  void SetIsVertical(bool) override {}
  // Logs by hand instead of through Read: Read returns by value, and a reference to that temporary
  // would dangle. The member outlives the call.
  const igColor &GetColor() const override {
    reads.push_back("GetColor");
    return color;
  }
  void SetColor(const igColor &) override {}
  std::uint16_t GetSelectedFace() const override {
    return Read("GetSelectedFace", std::uint16_t{0xBEEF});
  }
  // Not logged, and deliberately unlike the 0 that igBasicTextStyle answers, so a copy that took
  // this value over would show.
  float GetAverageAccumulatedGraphemeWidth() const override { return 99; }

private:
  template <typename T> T Read(const char *name, T value) const {
    reads.push_back(name);
    return value;
  }
};

// A back end on a further device transform: its effective total transform is not its own.
class DeviceScaledGraphics : public LoggingGraphics {
public:
  // Scales both axes equally by 1.5, so a result that leaves the device transform out is wrong by
  // that factor.
  Coord3x3Matrix device = Coord3x3Matrix::CreateAffineScale(1.5, 1.5);
  // The product applies the graphics' own transform first and the device's second: with an own
  // translation of 0.3, x = 3.33 becomes (3.33 + 0.3) * 1.5, not 3.33 * 1.5 + 0.3.
  Coord3x3Matrix GetEffectiveTotalAffineTransform() const override {
    return device * GetAffineTransform();
  }
};

} // namespace

// The polygon runs top left, top right, bottom right, bottom left. For (10, 20, 30, 40) the right
// edge is 10 + 30 = 40 and the bottom 20 + 40 = 60. The raw variant takes the same route in this
// back end, and negative origins need no special case: -1 + 3 = 2 and -2 + 4 = 2.
TEST(IGraphics, IntersectClipRectClipsToTheFourCornersInOrder) {
  LoggingGraphics graphics;
  graphics.IntersectClipRect(CoordRect(10, 20, 30, 40));
  graphics.IntersectClipRect_Raw(CoordRect(-1, -2, 3, 4));
  EXPECT_TRUE(
      CallsMatch(graphics.calls, {{"IntersectClipPolygon", {10, 20, 40, 20, 40, 60, 10, 60}},
                                  {"IntersectClipPolygon", {-1, -2, 2, -2, 2, 2, -1, 2}}}));
}

// Checks the directions of the transformed unit vectors first and then their lengths, which is
// what the scaling calls return. A matrix's diagonal would not do here, since the rotation mixes
// the axes.
TEST(IGraphics, EffectiveScalingIsTheLengthOfTheUnitVectors) {
  LoggingGraphics graphics;
  // What is concatenated first acts on the points first: (1, 0) is stretched to (2, 0) and then
  // turned to (2 cos 0.7, 2 sin 0.7). The translation must leave no trace, because unit vectors
  // are directions, not positions.
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 3));
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineRotation(0.7));
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(40, -9));
  // Two physical pixels to a logical unit: this doubles the physical vectors below and must leave
  // the logical ones alone.
  graphics.SetLogicalPixelSize(2);

  CoordPoint unitX, unitY;
  graphics.GetUnitVectorsInLogicalCoordinateSpace(unitX, unitY);
  ExpectPoint(unitX, 2 * std::cos(0.7), 2 * std::sin(0.7));
  ExpectPoint(unitY, -3 * std::sin(0.7), 3 * std::cos(0.7));
  graphics.GetUnitVectorsInPhysicalCoordinateSpace(unitX, unitY);
  ExpectPoint(unitX, 4 * std::cos(0.7), 4 * std::sin(0.7));
  ExpectPoint(unitY, -6 * std::sin(0.7), 6 * std::cos(0.7));
  // The rotation drops out of the length: the root of (2 cos 0.7)² + (2 sin 0.7)² is 2, and
  // likewise 3 for y. The physical lengths are twice that, 4 and 6.
  ExpectPoint(graphics.GetEffectiveScaling(), 2, 3);
  ExpectPoint(graphics.GetEffectiveScalingInPhysicalPixels(), 4, 6);

  // A device transform under the graphics' own counts.
  DeviceScaledGraphics scaled;
  // The pixel size keeps its default of 1 here, so the whole difference comes from the device: 2 *
  // 1.5 = 3 and 3 * 1.5 = 4.5.
  scaled.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 3));
  ExpectPoint(scaled.GetEffectiveScaling(), 3, 4.5);
}

// Each member call is compared with the free function of the same name, given the transform and
// pixel size explicitly. The snapping rules themselves are not judged here, only what the wrappers
// pass on.
TEST(IGraphics, SnappingWrappersPassTheEffectiveTotalTransformAndPixelSize) {
  DeviceScaledGraphics graphics;
  // The fractional shift keeps the rect's edges off the pixel grid: the left edge lands at (1.1 +
  // 0.3) * 1.5 * 2 = 4.2 physical pixels, so snapping has something to move.
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(0.3, 0.7));
  graphics.SetLogicalPixelSize(2);
  const Coord3x3Matrix total = graphics.GetEffectiveTotalAffineTransform();
  // If the two transforms were equal, the comparisons below could not tell which of them a wrapper
  // passes, so the test stops here.
  ASSERT_NE(total, graphics.GetAffineTransform());

  const CoordRect rect(1.1, 2.2, 10.05, 3.3);
  // Runs through the four flag combinations. The mixed ones matter most, since swapped arguments
  // could not show when both flags are equal.
  for (bool first : {false, true}) {
    for (bool second : {false, true}) {
      CoordRect ours = rect, theirs = rect;
      graphics.SnapRectToPhysicalPixels_ToEnsureAbuttment(ours, first, second);
      SnapRectToPhysicalPixels_ToEnsureAbuttment(theirs, total, 2, first, second);
      EXPECT_EQ(ours, theirs);
      // Guards against an empty agreement, in which neither call moves anything.
      EXPECT_NE(ours, rect);
    }
    // These two calls take one flag, so they sit in the outer loop and run once for each of its
    // values.
    CoordRect ours = rect, theirs = rect;
    graphics.SnapRectToPhysicalPixels_Outwards(ours, first);
    SnapRectToPhysicalPixels_Outwards(theirs, total, 2, first);
    EXPECT_EQ(ours, theirs);
    // Snapping changes the rect in place, so both copies go back to the unsnapped rect before the
    // next comparison.
    ours = theirs = rect;
    graphics.SnapRectToPhysicalPixels_MaintainSize(ours, first);
    SnapRectToPhysicalPixels_MaintainSize(theirs, total, 2, first);
    EXPECT_EQ(ours, theirs);
  }
  // Two separate points with the same start, since both calls write their result back. The result
  // is in the graphics' own coordinates: physical pixel 11 is divided by 1.5 * 2 = 3 and the shift
  // of 0.3 taken off again, giving about 3.367.
  CoordPoint ours(3.33, 4.44), theirs(3.33, 4.44);
  graphics.SnapPointToPhysicalPixelBoundary_Nearest(ours);
  SnapPointToPhysicalPixelBoundary_Nearest(theirs, total, 2);
  EXPECT_EQ(ours, theirs);
  // (3.33 + 0.3) * 1.5 * 2 = 10.89 physical pixels, snapped to 11.
  EXPECT_NEAR(ours.x.Value(), 11 / 3.0 - 0.3, 1e-9);
}

// The box follows from the metrics and the point (100, 50): left 100 - 1 = 99, top 50 - 10 = 40,
// width 12, height 10 + 3 = 13. The 9 enters none of them, and the values differ so that a
// mixed-up one would show.
TEST(IGraphics, TextBoundingBoxIsTheLineBoxAtTheBaseline) {
  LoggingGraphics graphics;
  graphics.textMetrics = {1, 9, 10, 3, 12};
  CoordRect box;
  graphics.GetUTF8TextBoundingBox(box, CoordPoint(100, 50), "text");
  EXPECT_EQ(box, CoordRect(99, 40, 12, 13));
}

// What a back end gets without overriding anything. Code written against the interface may meet
// these answers, so changing one affects each back end that relies on it.
TEST(IGraphics, BaseDefaults) {
  LoggingGraphics graphics;
  EXPECT_EQ(IGraphics::kForceSingleDeviceUnitLine, 0.0f);
  EXPECT_TRUE(graphics.NeedsTextImplementation());
  EXPECT_TRUE(graphics.SupportsTextRendering());
  EXPECT_FALSE(graphics.IsPDFGraphics());
  EXPECT_EQ(graphics.GetReferenceContextForText(), &graphics);
  EXPECT_EQ(graphics.GetIntrinsicScaling(), CoordPoint(1, 1));
  EXPECT_EQ(graphics.GetLogicalPixelSize(), 1.0);
  EXPECT_EQ(graphics.GetTextImplementation(), nullptr);
  EXPECT_EQ(graphics.GetRenderContext(), nullptr);
  EXPECT_FALSE(graphics.IsDrawingPrintedPages());
  EXPECT_FALSE(graphics.IsDrawingShadowOffscreen());
  EXPECT_FALSE(graphics.IsDrawingImageOfViews());
  EXPECT_EQ(graphics.BitAccess(), nullptr);
  EXPECT_FALSE(graphics.CanDrawPictureFormat(Zenth::QuadChar::kType_PDF));
  EXPECT_FALSE(graphics.CanCreateImageFromPictureFormat(Zenth::QuadChar::kType_PNG));
  // The length is passed explicitly. The format is refused although the bytes begin as a PDF does,
  // so a caller needs another way to draw the picture.
  Zenth::ByteBuffer bytes("%PDF", 4);
  EXPECT_FALSE(
      graphics.DrawPictureFormat(Zenth::QuadChar::kType_PDF, bytes, CoordRect(0, 0, 5, 5), 0));
  EXPECT_EQ(graphics.CreateImageFromPictureFormat(Zenth::QuadChar::kType_PDF, bytes,
                                                  Zenth::CoordSize(5, 5), 0),
            nullptr);
  // Starts with recognisable values to show that a false answer leaves the rect as it was. Callers
  // must check the result before they use the rect.
  CoordRect untouched(1, 2, 3, 4);
  EXPECT_FALSE(graphics.GetGlobalMinimalClipRect(untouched));
  EXPECT_EQ(untouched, CoordRect(1, 2, 3, 4));

  // Setters and conveniences that reach no back-end drawing state but the path calls.
  graphics.SetIntrinsicOrigin(CoordPoint(5, 5));
  // The base class ignores this: the scaling read back below is still (1, 1). In the same way the
  // reference transform leaves the effective total transform at identity.
  graphics.SetIntrinsicScaling(CoordPoint(2, 2));
  graphics.SetImageDrawMode(3);
  graphics.SetAffineTransformAsReference(Coord3x3Matrix::CreateAffineScale(2, 2));
  EXPECT_EQ(graphics.GetIntrinsicScaling(), CoordPoint(1, 1));
  EXPECT_EQ(graphics.GetEffectiveTotalAffineTransform(), Coord3x3Matrix::kIdentity);
  // Comparing the whole log also proves that the setters above recorded nothing, since only these
  // two path calls appear in it.
  graphics.MoveToPoint(1, 2);
  graphics.AddLineToPoint(3, 4);
  EXPECT_TRUE(CallsMatch(graphics.calls, {{"MoveToPoint", {1, 2}}, {"AddLineToPoint", {3, 4}}}));
}

// Expectations are set before the calls, as gMock requires. Each must be met exactly once, which
// is verified when the engine is destroyed. Objects wrapped in Ref are matched by address, so a
// copy passed on in place of the original would fail.
TEST(IGraphics, TextOperationsReachTheInstalledEngine) {
  LoggingGraphics graphics;
  MockTextImplementation engine;
  graphics.SetTextImplementation(&engine);
  TestLayout layout;
  RecordingStyle style;
  const char16_t text[] = u"abc";

  CoordPoint point(1, 2);
  CoordRect rect(1, 2, 3, 4);
  // Two overloads take two arguments, a point or a rect, and Ref alone does not choose between
  // them. The typed matcher names the one that is meant. The overload with a single argument needs
  // no such help.
  EXPECT_CALL(engine, XGraphicsLegacy_SnapToPixelSweetSpot_ig(
                          ::testing::Matcher<CoordPoint &>(Ref(point)), 0.5f));
  EXPECT_CALL(engine, XGraphicsLegacy_SnapToPixelSweetSpot_ig(
                          ::testing::Matcher<CoordRect &>(Ref(rect)), 0.25f));
  EXPECT_CALL(engine, XGraphicsLegacy_SnapToPixelSweetSpot_ig(Ref(rect)));
  EXPECT_CALL(engine, XGraphicsLegacy_CharOffsetToScreenPos_ig(Ref(layout), 7u))
      .WillOnce(Return(CoordPoint(8, 9)));
  // Points passed by const reference are matched by value, so here a temporary equal to (8, 9) is
  // enough.
  EXPECT_CALL(engine, XGraphicsLegacy_ScreenPosToCharOffset_ig(Ref(layout), CoordPoint(8, 9)))
      .WillOnce(Return(7u));
  EXPECT_CALL(engine, XGraphicsLegacy_MeasureText_ig(Ref(layout))).WillOnce(Return(42.5f));
  EXPECT_CALL(engine, XGraphicsLegacy_MeasureText_ig(Ref(layout), 2u)).WillOnce(Return(21.25f));
  EXPECT_CALL(engine, XGraphicsLegacy_GetAverageGraphemeWidth_ig(Ref(style)))
      .WillOnce(Return(6.5f));
  // The text is matched as a pointer, not by content. The numbers 11 and 3 may exceed its three
  // characters because the mock reads none of them; they differ so that swapped arguments would
  // fail.
  EXPECT_CALL(engine, RenderText_ig(Ref(style), CoordPoint(3, 4), text, 11u, 3u));
  EXPECT_CALL(engine, RenderText_ig(Ref(layout), CoordPoint(5, 6)));
  EXPECT_CALL(engine, RenderText_ig(Ref(layout), CoordPoint(5, 6), 12u));
  EXPECT_CALL(engine, GraphemeWidth_ig(Ref(style), text, 1ul, 2ul)).WillOnce(Return(4.75f));
  // The metrics come back through reference parameters, so the action writes them. Three different
  // values reveal an exchange of ascent, descent and leading on the way back.
  EXPECT_CALL(engine, GetFontMetrics_ig(Ref(style), ::testing::_, ::testing::_, ::testing::_))
      .WillOnce([](const IGraphicsTextStyle &, float &a, float &b, float &c) {
        a = 10;
        b = 3;
        c = 1;
      });

  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(point, 0.5f);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect, 0.25f);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect);
  EXPECT_EQ(graphics.XGraphicsLegacy_CharOffsetToScreenPos(layout, 7), CoordPoint(8, 9));
  EXPECT_EQ(graphics.XGraphicsLegacy_ScreenPosToCharOffset(layout, CoordPoint(8, 9)), 7u);
  EXPECT_EQ(graphics.XGraphicsLegacy_MeasureText(layout), 42.5f);
  EXPECT_EQ(graphics.XGraphicsLegacy_MeasureText(layout, 2), 21.25f);
  EXPECT_EQ(graphics.XGraphicsLegacy_GetAverageGraphemeWidth(style), 6.5f);
  graphics.RenderText(style, CoordPoint(3, 4), text, 11, 3);
  graphics.RenderText(layout, CoordPoint(5, 6));
  graphics.RenderText(layout, CoordPoint(5, 6), 12);
  EXPECT_EQ(graphics.GraphemeWidth(style, text, 1, 2), 4.75f);
  float ascent = 0, descent = 0, leading = 0;
  graphics.GetFontMetrics(style, ascent, descent, leading);
  EXPECT_EQ(ascent, 10);
  EXPECT_EQ(descent, 3);
  EXPECT_EQ(leading, 1);
  // Forwarded text must not also be drawn through the graphics, which would have left an entry in
  // the log.
  EXPECT_TRUE(graphics.calls.empty());
}

// No engine is installed, so each listed operation has to stop at the assertion instead of calling
// through a null pointer.
TEST(IGraphicsDeathTest, TextWithoutAnEngineStops) {
  LoggingGraphics graphics;
  TestLayout layout;
  RecordingStyle style;
  CoordPoint point;
  CoordRect rect;
  float metric;
  // Each name is the function the assertion message must mention, so it appears again for each
  // overload. The calls are wrapped in functions and nothing runs until the loop below.
  const std::vector<std::pair<const char *, std::function<void()>>> operations = {
      {"XGraphicsLegacy_SnapToPixelSweetSpot",
       [&] { graphics.XGraphicsLegacy_SnapToPixelSweetSpot(point, 1); }},
      {"XGraphicsLegacy_SnapToPixelSweetSpot",
       [&] { graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect); }},
      {"XGraphicsLegacy_CharOffsetToScreenPos",
       [&] { graphics.XGraphicsLegacy_CharOffsetToScreenPos(layout, 0); }},
      {"XGraphicsLegacy_ScreenPosToCharOffset",
       [&] { graphics.XGraphicsLegacy_ScreenPosToCharOffset(layout, point); }},
      {"XGraphicsLegacy_MeasureText", [&] { graphics.XGraphicsLegacy_MeasureText(layout, 1); }},
      {"XGraphicsLegacy_GetAverageGraphemeWidth",
       [&] { graphics.XGraphicsLegacy_GetAverageGraphemeWidth(style); }},
      {"RenderText", [&] { graphics.RenderText(layout, point); }},
      {"RenderText", [&] { graphics.RenderText(style, point, u"a", 0, 1); }},
      {"GraphemeWidth", [&] { graphics.GraphemeWidth(style, u"a", 0, 1); }},
      {"GetFontMetrics", [&] { graphics.GetFontMetrics(style, metric, metric, metric); }},
  };
  for (const auto &[name, operation] : operations) {
    // EXPECT_DEATH runs the call in a child process, so the test survives and goes on to the next
    // entry. The pattern is a regular expression, hence the escaped parentheses, and it includes
    // the name so that a message from a different function does not pass.
    EXPECT_DEATH(operation(), std::string("assertion failed in ") + name +
                                  " \\(IGraphics\\): textImplementation != nullptr")
        << name;
  }
}

// The calls go through the graphics instead of straight to the engine, so the answers are those a
// user of the graphics would see.
TEST(NullTextImplementation, AnswersZeroAndChangesNothing) {
  NullGraphics graphics;
  NullTextImplementation engine(&graphics);
  EXPECT_EQ(engine.GetIGraphics(), &graphics);
  // The link runs both ways and each direction is set separately: the constructor gave the engine
  // its graphics, and this gives the graphics its engine.
  graphics.SetTextImplementation(&engine);
  TestLayout layout;
  RecordingStyle style;

  // Fractions of a pixel, so that real snapping would be noticed.
  CoordPoint point(1.25, 2.5);
  CoordRect rect(1.25, 2.5, 3.75, 4.125);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(point, 1);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect, 1);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect);
  EXPECT_EQ(point, CoordPoint(1.25, 2.5));
  EXPECT_EQ(rect, CoordRect(1.25, 2.5, 3.75, 4.125));
  EXPECT_EQ(graphics.XGraphicsLegacy_CharOffsetToScreenPos(layout, 3), CoordPoint(0, 0));
  EXPECT_EQ(graphics.XGraphicsLegacy_ScreenPosToCharOffset(layout, point), 0u);
  EXPECT_EQ(graphics.XGraphicsLegacy_MeasureText(layout), 0);
  EXPECT_EQ(graphics.XGraphicsLegacy_MeasureText(layout, 3), 0);
  EXPECT_EQ(graphics.XGraphicsLegacy_GetAverageGraphemeWidth(style), 0);
  EXPECT_EQ(graphics.GraphemeWidth(style, u"ab", 0, 2), 0);
  // Non-zero at the start, so the zeros below prove that the metrics were written and not merely
  // left alone.
  float a = 1, b = 2, c = 3;
  graphics.GetFontMetrics(style, a, b, c);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  // There is no result to check for the three drawing calls; they only have to return.
  graphics.RenderText(style, point, u"ab", 0, 2);
  graphics.RenderText(layout, point);
  graphics.RenderText(layout, point, 1);

  engine.SetIGraphics(nullptr);
  EXPECT_EQ(engine.GetIGraphics(), nullptr);
}

TEST(igBasicTextStyle, CopiesAnyStyleInOrderAndClones) {
  RecordingStyle host;
  igBasicTextStyle basic(host);
  // The exact list fixes both the order and the count: each of these five getters is called once.
  // Reading one twice or in another place would fail.
  EXPECT_EQ(host.reads, (std::vector<std::string>{"GetFontID", "GetPointSize", "IsVertical",
                                                  "GetColor", "GetSelectedFace"}));

  // Changed after the copy, so the clone must take the current values and not the host's: the host
  // still has another colour and is vertical.
  basic.SetColor(igColor(0.1f, 0.2f, 0.3f, 0.4f));
  basic.SetIsVertical(false);
  // Clone returns an object the caller owns, so it goes straight into a unique_ptr. The type check
  // after it is fatal because the loop below dereferences the clone.
  std::unique_ptr<IGraphicsTextStyle> clone(basic.Clone());
  ASSERT_NE(dynamic_cast<igBasicTextStyle *>(clone.get()), nullptr);
  // The casts give both pointers one type, which the braced list needs, and make the checks run
  // through the interface as a client would.
  for (const IGraphicsTextStyle *style : {static_cast<const IGraphicsTextStyle *>(&basic),
                                          static_cast<const IGraphicsTextStyle *>(clone.get())}) {
    EXPECT_EQ(style->GetFontID(), -7);
    EXPECT_EQ(style->GetPointSize(), 13.5f);
    EXPECT_FALSE(style->IsVertical());
    EXPECT_EQ(style->GetColor(), igColor(0.1f, 0.2f, 0.3f, 0.4f));
    // 0xBEEF is 48879, above the signed 16-bit maximum of 32767, so a face held in a signed short
    // would come back negative.
    EXPECT_EQ(style->GetSelectedFace(), 0xBEEF);
    EXPECT_EQ(style->GetAverageAccumulatedGraphemeWidth(), 0);
  }
}

// State is set to values unlike the expected answers, so a stored value would show up in the reads
// below.
TEST(NullGraphics, AnswersFixedValuesWhateverWasSet) {
  NullGraphics graphics;
  graphics.SetFillColor(igColor::kWhite);
  graphics.SetStrokeColor(igColor(1, 0, 0, 0.5f));
  graphics.SetStrokeWidth(7);
  graphics.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(3, 4));
  graphics.SetLogicalPixelSize(2);
  EXPECT_EQ(graphics.GetFillColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetStrokeColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetStrokeWidth(), 0);
  EXPECT_EQ(graphics.GetAffineTransform(), Coord3x3Matrix::kIdentity);
  EXPECT_EQ(graphics.GetEffectiveTotalAffineTransform(), Coord3x3Matrix::kIdentity);
  // Zero, although the identity transform would give unit vectors of length 1. Code that divides
  // by the scaling has to allow for this.
  EXPECT_EQ(graphics.GetEffectiveScaling(), CoordPoint(0, 0));
  EXPECT_EQ(graphics.GetEffectiveScalingInPhysicalPixels(), CoordPoint(0, 0));
  EXPECT_EQ(graphics.XGraphicsLegacy_GetEffectiveScaleFactor(), CoordPoint(0, 0));
  EXPECT_EQ(graphics.CreateImage(Zenth::CoordSize(4, 4), true), nullptr);
  EXPECT_EQ(graphics.BitAccess(), nullptr);
  EXPECT_FALSE(graphics.CanDrawPictureFormat(Zenth::QuadChar::kType_PNG));
  EXPECT_FALSE(graphics.DrawPictureFormat(Zenth::QuadChar::kType_PNG, Zenth::ByteBuffer(),
                                          CoordRect(0, 0, 1, 1), 0));
  // Rounded rectangles run through it without effect.
  graphics.FillAndStrokeInsideRoundedRect(CoordRect(0, 0, 10, 10), Zenth::CoordSize(2, 2));
}

// The modes 1, 2 and 4 each count as drawing on their own, as do the combinations 3 and 5. Images
// may be null and picture data empty: the call itself is what counts.
TEST(DidDrawGraphics, DrawingCallsMarkItDrawn) {
  const CoordRect rect(0, 0, 4, 4);
  const CoordPoint points[] = {{0, 0}, {1, 0}, {1, 1}};
  const std::vector<std::pair<const char *, std::function<void(DidDrawGraphics &)>>> drawing = {
      {"DrawRect 3", [&](DidDrawGraphics &g) { g.DrawRect(3, rect); }},
      {"DrawLinearGradientRect 2", [&](DidDrawGraphics &g) { g.DrawLinearGradientRect(2, rect); }},
      {"DrawRadialGradientRect 4", [&](DidDrawGraphics &g) { g.DrawRadialGradientRect(4, rect); }},
      {"DrawPoly 1", [&](DidDrawGraphics &g) { g.DrawPoly(1, points, 3); }},
      {"DrawPath 5", [&](DidDrawGraphics &g) { g.DrawPath(5); }},
      {"DrawUTF8TextAt", [&](DidDrawGraphics &g) { g.DrawUTF8TextAt(CoordPoint(), "a"); }},
      {"DrawUTF8TextIn", [&](DidDrawGraphics &g) { g.DrawUTF8TextIn(rect, "a"); }},
      {"DrawImage", [&](DidDrawGraphics &g) { g.DrawImage(rect, nullptr); }},
      {"DrawImageFromRect", [&](DidDrawGraphics &g) { g.DrawImageFromRect(rect, nullptr, rect); }},
      {"DrawTiledImageFromRect",
       [&](DidDrawGraphics &g) { g.DrawTiledImageFromRect(rect, nullptr, rect, rect); }},
      {"Clear", [&](DidDrawGraphics &g) { g.Clear(); }},
      {"StrokeLine", [&](DidDrawGraphics &g) { g.StrokeLine(CoordPoint(), CoordPoint(1, 1)); }},
      {"DrawPictureFormat",
       [&](DidDrawGraphics &g) {
         EXPECT_TRUE(g.DrawPictureFormat(Zenth::QuadChar::kType_EPS, Zenth::ByteBuffer(), rect, 0));
       }},
  };
  // A fresh object for each entry, since the flag stays set and an earlier call would otherwise
  // hide one that fails to set it.
  for (const auto &[name, call] : drawing) {
    DidDrawGraphics graphics;
    call(graphics);
    EXPECT_TRUE(graphics.didDraw) << name;
  }

  // Mode 8 is non-zero but has none of the bits 1, 2 and 4, so testing the mode against zero would
  // wrongly count it as drawing.
  const std::vector<std::pair<const char *, std::function<void(DidDrawGraphics &)>>> notDrawing = {
      {"DrawRect 0", [&](DidDrawGraphics &g) { g.DrawRect(0, rect); }},
      {"DrawPoly 8", [&](DidDrawGraphics &g) { g.DrawPoly(8, points, 3); }},
      {"DrawPath 0", [&](DidDrawGraphics &g) { g.DrawPath(0); }},
      {"state", [&](DidDrawGraphics &g) {
         // Building a path and clipping to it leaves no mark, so neither counts until something is
         // painted. The push and pop are balanced.
         g.SetFillColor(igColor::kWhite);
         g.PushState();
         g.BeginPath();
         g.AddRect(rect);
         g.IntersectClipWithCurrentPath(false);
         g.PopState();
       }}};
  for (const auto &[name, call] : notDrawing) {
    DidDrawGraphics graphics;
    call(graphics);
    EXPECT_FALSE(graphics.didDraw) << name;
  }
}

// A call with no drawing bits leaves an earlier drawing counted.
TEST(DidDrawGraphics, ModeZeroLeavesTheFlagAsItWas) {
  DidDrawGraphics graphics;
  graphics.DrawRect(3, CoordRect(0, 0, 1, 1));
  // The flag must be added to, not assigned from the mode: assigning would clear it here, after
  // mode 3 had set it.
  graphics.DrawRect(0, CoordRect(0, 0, 1, 1));
  graphics.DrawPath(0);
  EXPECT_TRUE(graphics.didDraw);
  // Accepts even the unknown type and a zero code, where NullGraphics refuses PNG. A caller that
  // asks first therefore goes on to draw, and that drawing is noticed.
  for (Zenth::QuadChar type : {Zenth::QuadChar::kType_JPEG, Zenth::QuadChar::kType_PDF,
                               Zenth::QuadChar::kType_Unknown, Zenth::QuadChar{0}})
    EXPECT_TRUE(graphics.CanDrawPictureFormat(type));
}
