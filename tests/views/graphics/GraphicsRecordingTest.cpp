// Recordings: the recorder's life, the recording answering as a graphics, every kind of record
// replayed call for call on a logging graphics, the mapping of bounds onto a destination, and a
// scene of every kind replayed onto the Core Graphics back end giving the pixels of drawing it
// directly.
#include "LoggingGraphics.h"
#include "TestTextStyle.h"

#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/GenericGraphicsRecording.h"
#include "views/graphics/NullTextImplementation.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/recordings";

class TestLayout : public IGraphicsTextLayout {
public:
  // The id is what a log entry keeps of a layout, and Clone carries it over, so a replayed copy
  // logs the same number as the caller's layout.
  explicit TestLayout(int id) : id(id) {}
  IGraphicsTextLayout *Clone() const override { return new TestLayout(id); }
  int id;
};

// The host's text engine as far as the tests need it: it logs the text calls into the graphics'
// call log, with the layout's id or the text's first unit, and answers fixed measures.
class LoggingTextEngine : public IGraphicsTextImplementation {
public:
  // The engine writes into the graphics' own call list, so text and drawing calls keep their
  // common order there. It holds a reference to that list: the graphics must be created first and
  // outlive the engine.
  explicit LoggingTextEngine(LoggingGraphics &graphics) : log_(graphics.calls) {
    graphics.SetTextImplementation(this);
  }

  // The answers tell the calls apart: 7s from the snaps that take a float, 8s from the one that
  // does not, and 11, 12 and 13 from the width functions. A call sent to the wrong overload shows
  // in its result.
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(CoordPoint &point, float) override {
    point = {7, 7};
  }
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(CoordRect &rect, float) override {
    rect = {7, 7, 7, 7};
  }
  void XGraphicsLegacy_SnapToPixelSweetSpot_ig(CoordRect &rect) override { rect = {8, 8, 8, 8}; }
  CoordPoint XGraphicsLegacy_CharOffsetToScreenPos_ig(const IGraphicsTextLayout &,
                                                      unsigned int offset) override {
    return {double(offset), 1};
  }
  unsigned int XGraphicsLegacy_ScreenPosToCharOffset_ig(const IGraphicsTextLayout &,
                                                        const CoordPoint &) override {
    return 42;
  }
  float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &) override { return 11; }
  float XGraphicsLegacy_MeasureText_ig(const IGraphicsTextLayout &, unsigned int) override {
    return 12;
  }
  float XGraphicsLegacy_GetAverageGraphemeWidth_ig(const IGraphicsTextStyle &) override {
    return 13;
  }
  void RenderText_ig(const IGraphicsTextStyle &style, const CoordPoint &point, const char16_t *text,
                     unsigned int value, unsigned int length) override {
    // The first unit is read whatever the length, so the text must not be null.
    log_.push_back({"RenderText(style)",
                    {point.x.Value(), point.y.Value(), double(text[0]), double(value),
                     double(length), style.GetPointSize()}});
  }
  void RenderText_ig(const IGraphicsTextLayout &layout, const CoordPoint &point) override {
    log_.push_back(
        {"RenderText(layout)",
         {point.x.Value(), point.y.Value(), double(static_cast<const TestLayout &>(layout).id)}});
  }
  void RenderText_ig(const IGraphicsTextLayout &layout, const CoordPoint &point,
                     unsigned int value) override {
    log_.push_back({"RenderText(layout, value)",
                    {point.x.Value(), point.y.Value(),
                     double(static_cast<const TestLayout &>(layout).id), double(value)}});
  }
  float GraphemeWidth_ig(const IGraphicsTextStyle &, const char16_t *, unsigned long,
                         unsigned long) const override {
    return 0;
  }
  void GetFontMetrics_ig(const IGraphicsTextStyle &, float &, float &, float &) const override {}

private:
  std::vector<LoggedCall> &log_;
};

// A recording of the recorder made for the reference, with its bounds.
struct Recorded {
  // graphics is initialised through recorder, which works because members are initialised in the
  // order of their declarations below, not of this list. With the two members swapped,
  // StartRecording would be called through a pointer not yet set up.
  explicit Recorded(IGraphics *reference = nullptr, const CoordRect *bounds = nullptr)
      : recorder(CreateGenericGraphicsRecorder(reference)),
        graphics(recorder->StartRecording(bounds)) {}

  // Stops the recording and replays it onto the target.
  void Replay(IGraphics &target, const CoordRect *destination = nullptr) {
    // The recorder hands a recording out only once, so the first call stops it and keeps it for
    // later replays. Drawing has to be finished before that first call.
    if (recording == nullptr)
      recording.reset(recorder->StopRecording());
    recording->Playback(&target, destination);
  }

  std::unique_ptr<IGraphicsRecorder> recorder;
  IGraphics *graphics;
  std::unique_ptr<IGraphicsRecording> recording;
};

TEST(GraphicsRecorder, HandsOutEachRecordingOnceAndDiscardsAnUnfinishedOne) {
  std::unique_ptr<IGraphicsRecorder> recorder(CreateGenericGraphicsRecorder(nullptr));
  EXPECT_FALSE(recorder->IsCurrentlyRecording());
  EXPECT_EQ(recorder->StopRecording(), nullptr);

  IGraphics *first = recorder->StartRecording(nullptr);
  first->DrawRect(2, {1, 1, 1, 1});
  EXPECT_TRUE(recorder->IsCurrentlyRecording());
  // The first is deleted (asan sees it otherwise), never handed out.
  IGraphics *second = recorder->StartRecording(nullptr);
  // The two rects differ in their numbers, 1s and 2s, so the replay below shows which recording
  // was handed out. The pointer first may not be used from here on.
  second->DrawRect(2, {2, 2, 2, 2});
  std::unique_ptr<IGraphicsRecording> recording(recorder->StopRecording());
  ASSERT_NE(recording, nullptr);
  EXPECT_FALSE(recorder->IsCurrentlyRecording());
  EXPECT_EQ(recorder->StopRecording(), nullptr);

  LoggingGraphics target;
  recording->Playback(&target, nullptr);
  EXPECT_TRUE(CallsMatch(target.calls, {{"DrawRect", {2, 2, 2, 2, 2}}}));

  // A recorder destroyed while recording deletes the recording in progress.
  recorder->StartRecording(nullptr)->DrawRect(1, {0, 0, 1, 1});
}

TEST(GraphicsRecording, AnswersColoursAndWidthAsTheCoreGraphicsBackEndDoes) {
  Recorded recorded;
  // A fresh recording answers opaque black and a stroke width of 1.
  EXPECT_EQ(recorded.graphics->GetFillColor(), igColor::kBlack);
  EXPECT_EQ(recorded.graphics->GetStrokeColor(), igColor::kBlack);
  EXPECT_EQ(recorded.graphics->GetStrokeWidth(), 1);

  std::vector<unsigned char> pixels(16 * 16 * 4);
  CGGraphics direct(pixels.data(), 16, 16, 16 * 4, false);
  const igColor red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f}, green{0, 1, 0, 1};
  // The same calls run on both graphics and must give one shared table of answers. The cast gives
  // the braced list a single element type, without which the loop could not deduce it.
  for (IGraphics *graphics : {recorded.graphics, static_cast<IGraphics *>(&direct)}) {
    SCOPED_TRACE(graphics == &direct ? "CGGraphics" : "recording");
    std::vector<std::vector<float>> answers;
    auto note = [&] {
      const igColor fill = graphics->GetFillColor(), stroke = graphics->GetStrokeColor();
      answers.push_back({fill.red, fill.green, fill.blue, fill.alpha, stroke.red, stroke.green,
                         stroke.blue, stroke.alpha, graphics->GetStrokeWidth()});
    };
    graphics->SetFillColor(red);
    graphics->SetStrokeColor(igColor::kBlack);
    graphics->SetStrokeWidth(3);
    note();
    // The third row of answers must repeat the first: PopState brings back both colours and the
    // stroke width.
    graphics->PushState();
    graphics->SetFillColor(blue);
    graphics->SetStrokeColor(green);
    graphics->SetStrokeWidth(0.5f);
    note();
    graphics->PopState();
    note();
    EXPECT_EQ(answers, (std::vector<std::vector<float>>{{1, 0, 0, 1, 0, 0, 0, 1, 3},
                                                        {0, 0, 1, 0.5f, 0, 1, 0, 1, 0.5f},
                                                        {1, 0, 0, 1, 0, 0, 0, 1, 3}}));
  }
}

TEST(GraphicsRecording, KeepsItsTransformOnTopOfTheReferenceGraphics) {
  LoggingGraphics reference;
  // The reference's scale must show in the effective total alone, neither in the recording's own
  // transform nor in its records.
  reference.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 2));
  Recorded recorded(&reference);
  recorded.graphics->ConcatenateAffineTransform(Coord3x3Matrix::kIdentity);
  const Coord3x3Matrix move = Coord3x3Matrix::CreateAffineTranslation(5, 0);
  const Coord3x3Matrix turn = Coord3x3Matrix::CreateAffineRotation(0.5);
  recorded.graphics->ConcatenateAffineTransform(move);
  recorded.graphics->PushState();
  recorded.graphics->ConcatenateAffineTransform(turn);
  // The newest transform stands on the left and acts on a point first. Without the turn, (0, 0)
  // would move to (5, 0), and the reference's scale would then take it to (10, 0).
  EXPECT_EQ(recorded.graphics->GetAffineTransform(), turn * move);
  EXPECT_EQ(recorded.graphics->GetEffectiveTotalAffineTransform(),
            turn * move * Coord3x3Matrix::CreateAffineScale(2, 2));
  recorded.graphics->PopState();
  EXPECT_EQ(recorded.graphics->GetAffineTransform(), move);

  // A logged transform lists the upper two rows of the matrix, so the move by 5 is its third
  // number.
  LoggingGraphics target;
  recorded.Replay(target);
  // The identity left no record.
  EXPECT_TRUE(CallsMatch(
      target.calls, {{"ConcatenateAffineTransform", {1, 0, 5, 0, 1, 0}},
                     {"PushState", {}},
                     {"ConcatenateAffineTransform",
                      {turn.m0.Value(), turn.m1.Value(), 0, turn.m3.Value(), turn.m4.Value(), 0}},
                     {"PopState", {}}}));
}

TEST(GraphicsRecording, AsksTheReferenceGraphicsOrItsOwnTextEngine) {
  LoggingGraphics reference;
  LoggingTextEngine referenceText(reference);
  reference.SetLogicalPixelSize(2);
  Recorded recorded(&reference);
  IGraphics &recording = *recorded.graphics;
  EXPECT_EQ(recording.GetLogicalPixelSize(), 2);
  EXPECT_EQ(recording.GetReferenceContextForText(), &reference);
  EXPECT_EQ(recording.XGraphicsLegacy_GetEffectiveScaleFactor(), CoordPoint(1, 1));
  // The recording passes the request on to the reference, whose log then holds the size 4 and 3
  // and the flag as 1. A recording without a reference has nobody to ask and answers null.
  EXPECT_EQ(recording.CreateImage({4, 3}, true), nullptr);
  EXPECT_TRUE(CallsMatch(reference.TakeCalls(), {{"CreateImage", {4, 3, 1}}}));
  EXPECT_EQ(Recorded().graphics->CreateImage({4, 3}, true), nullptr);

  // Without a text engine of its own, the legacy text calls go to the reference's.
  TestLayout layout(1);
  TestTextStyle style;
  CoordPoint point;
  CoordRect rect;
  // The point gets its 7s from the overload with a float and the rect its 8s from the one without,
  // so both calls must have arrived at the right function of the reference's engine.
  recording.XGraphicsLegacy_SnapToPixelSweetSpot(point, 1);
  recording.XGraphicsLegacy_SnapToPixelSweetSpot(rect);
  EXPECT_EQ(point, CoordPoint(7, 7));
  EXPECT_EQ(rect, CoordRect(8, 8, 8, 8));
  EXPECT_EQ(recording.XGraphicsLegacy_CharOffsetToScreenPos(layout, 3), CoordPoint(3, 1));
  EXPECT_EQ(recording.XGraphicsLegacy_ScreenPosToCharOffset(layout, {}), 42u);
  EXPECT_EQ(recording.XGraphicsLegacy_MeasureText(layout), 11);
  EXPECT_EQ(recording.XGraphicsLegacy_MeasureText(layout, 1), 12);
  EXPECT_EQ(recording.XGraphicsLegacy_GetAverageGraphemeWidth(style), 13);

  // With one, to it.
  NullTextImplementation silent(&recording);
  // The same questions now answer 0 where the reference's engine said 11 and 42, so the
  // recording's own engine takes precedence over it.
  recording.SetTextImplementation(&silent);
  EXPECT_EQ(recording.XGraphicsLegacy_MeasureText(layout), 0);
  EXPECT_EQ(recording.XGraphicsLegacy_ScreenPosToCharOffset(layout, {}), 0u);

  // UTF-8 text is neither recorded nor measured.
  recording.DrawUTF8TextAt({1, 2}, "text");
  // All five start at 9, a value that shows whether the call wrote to them; they must come back
  // unchanged.
  float metrics[5] = {9, 9, 9, 9, 9};
  recording.GetUTF8TextMetrics(metrics[0], metrics[1], metrics[2], metrics[3], metrics[4], "text");
  EXPECT_EQ(std::vector<float>(metrics, metrics + 5), std::vector<float>(5, 9));
  LoggingGraphics target;
  // An empty log also proves that the questions asked above, the image request included, left no
  // records.
  recorded.Replay(target);
  EXPECT_TRUE(target.calls.empty());
}

TEST(GraphicsRecording, EveryKindOfRecordReplaysItsCall) {
  Recorded recorded;
  IGraphics &g = *recorded.graphics;
  // The layout lives on the heap so that it can be deleted before the replay; its id 5 must still
  // appear in the log.
  auto caller = std::make_unique<TestLayout>(5);
  TestTextStyle style(14);
  const char16_t hi[] = u"Hi";
  g.RenderText(style, {1, 2}, hi, 77, 2);
  g.RenderText(style, {1, 2}, hi, 77, 0); // no text: replays as nothing
  g.RenderText(*caller, {3, 4});
  g.RenderText(*caller, {5, 6}, 9);
  caller.reset(); // the records hold copies
  igGradient gradient;
  gradient.AddColorStop(igColor::kWhite, 0);
  gradient.AddColorStop(igColor::kBlack, 1);
  g.SetGradient(kRadialGradient, gradient, {1, 1}, {9, 9});
  g.SetFillColor({0.5f, 0, 0, 1});
  g.SetStrokeColor({0, 0.5f, 0, 1});
  igDashArray dashes{};
  dashes.count = 2;
  g.SetLineDash(dashes, 1.5f);
  g.DrawRect(3, {1, 2, 3, 4});
  g.DrawLinearGradientRect(2, {1, 2, 3, 4});
  g.DrawRadialGradientRect(4, {1, 2, 3, 4});
  const CoordPoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  g.DrawPoly(5, triangle, 3);
  // A polygon without points keeps its record and logs only its first argument, 2, whereas text
  // without length and a DrawImage without area are dropped.
  g.DrawPoly(2, nullptr, 0);
  g.SetTextColor({0, 0, 1, 1});
  g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 3));
  g.IntersectClipPolygon(triangle, 3);
  // A rect clip is not replayed as such: it comes back as a polygon of its four corners. Here x
  // runs from 1 to 1 + 3 = 4 and y from 2 to 2 + 4 = 6.
  g.IntersectClipRect({1, 2, 3, 4});
  g.BeginPath();
  g.MoveToPoint({1, 1});
  g.AddLineToPoint({2, 2});
  g.AddCurveToPoint({3, 3}, {4, 4}, {5, 5});
  g.AddArcToPoint({6, 6}, {7, 7}, 2.5f);
  g.AddRect({1, 2, 3, 4});
  g.AddEllipseInRect({5, 6, 7, 8});
  g.ClosePath();
  // The replay gives 5, 5, 4, 3, 2, 1: mode 7 is reduced to 5 and mode 6 to 4, while 0 draws
  // nothing and leaves no call.
  for (int mode : {5, 7, 6, 3, 2, 1, 0})
    g.DrawPath(mode);
  g.IntersectClipWithCurrentPath(true);
  g.PushState();
  g.PopState();
  g.DrawImage({0, 0, 10, 10}, nullptr);
  g.DrawImage({0, 0, 0, 10}, nullptr); // no area: replays as nothing
  g.DrawImageFromRect({0, 0, 0, 0}, nullptr, {1, 1, 2, 2});
  g.DrawTiledImageFromRect({0, 0, 5, 5}, nullptr, {1, 1, 2, 2}, {0, 0, 3, 3});
  IGraphics::ImagedBox box;
  g.DrawImagedBox({1, 2, 30, 40}, box);
  g.Clear();
  g.StrokeLine({1, 2}, {3, 4});
  g.SetStrokeWidth(2.5f);
  g.SetAntiAlias(false);

  LoggingGraphics target;
  // The engine has to be attached before the replay, since the text records reach the log only
  // through it.
  LoggingTextEngine text(target);
  recorded.Replay(target);
  EXPECT_TRUE(
      CallsMatch(target.calls, {{"RenderText(style)", {1, 2, 'H', 77, 2, 14}},
                                {"RenderText(layout)", {3, 4, 5}},
                                {"RenderText(layout, value)", {5, 6, 5, 9}},
                                {"SetGradient", {1, 1, 1, 9, 9}},
                                {"SetFillColor", {0.5, 0, 0, 1}},
                                {"SetStrokeColor", {0, 0.5, 0, 1}},
                                {"SetLineDash", {2, 1.5}},
                                {"DrawRect", {3, 1, 2, 3, 4}},
                                {"DrawLinearGradientRect", {2, 1, 2, 3, 4}},
                                {"DrawRadialGradientRect", {4, 1, 2, 3, 4}},
                                {"DrawPoly", {5, 0, 0, 4, 0, 0, 4}},
                                {"DrawPoly", {2}},
                                {"SetTextColor", {0, 0, 1, 1}},
                                {"ConcatenateAffineTransform", {2, 0, 0, 0, 3, 0}},
                                {"IntersectClipPolygon", {0, 0, 4, 0, 0, 4}},
                                {"IntersectClipPolygon", {1, 2, 4, 2, 4, 6, 1, 6}},
                                {"BeginPath", {}},
                                {"MoveToPoint", {1, 1}},
                                {"AddLineToPoint", {2, 2}},
                                {"AddCurveToPoint", {3, 3, 4, 4, 5, 5}},
                                {"AddArcToPoint", {6, 6, 7, 7, 2.5}},
                                {"AddRect", {1, 2, 3, 4}},
                                {"AddEllipseInRect", {5, 6, 7, 8}},
                                {"ClosePath", {}},
                                {"DrawPath", {5}},
                                {"DrawPath", {5}},
                                {"DrawPath", {4}},
                                {"DrawPath", {3}},
                                {"DrawPath", {2}},
                                {"DrawPath", {1}},
                                {"IntersectClipWithCurrentPath", {1}},
                                {"PushState", {}},
                                {"PopState", {}},
                                {"DrawImage", {0, 0, 10, 10}},
                                {"DrawImageFromRect", {0, 0, 0, 0, 1, 1, 2, 2}},
                                {"DrawTiledImageFromRect", {0, 0, 5, 5, 1, 1, 2, 2, 0, 0, 3, 3}},
                                {"DrawImagedBox", {1, 2, 30, 40}},
                                {"Clear", {}},
                                {"StrokeLine", {1, 2, 3, 4}},
                                {"SetStrokeWidth", {2.5}},
                                {"SetAntiAlias", {0}}}));
}

TEST(GraphicsRecording, MapsItsBoundsOntoTheDestination) {
  const CoordRect destination(10, 20, 200, 100);
  struct Case {
    const char *name;
    // Decides whether the recorder gets a pointer at all. Absent and empty bounds behave
    // differently: without bounds the destination is ignored, with empty ones nothing is drawn.
    bool withBounds;
    CoordRect bounds;
    std::vector<LoggedCall> expected;
  } cases[] = {
      {"no bounds: the destination is ignored", false, {}, {{"DrawRect", {2, 0, 0, 10, 10}}}},
      {"twice the size, moved",
       true,
       {0, 0, 100, 50},
       {{"ConcatenateAffineTransform", {2, 0, 10, 0, 2, 20}}, {"DrawRect", {2, 0, 0, 10, 10}}}},
      {"bounds without area: nothing", true, {0, 0, 0, 50}, {}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    Recorded recorded(nullptr, test.withBounds ? &test.bounds : nullptr);
    recorded.graphics->DrawRect(2, {0, 0, 10, 10});
    LoggingGraphics target;
    // In the second case the scale is 200 / 100 = 2 across and 100 / 50 = 2 down, and the move is
    // the destination's corner (10, 20). The mapping is one transform put before the recorded
    // calls, whose own numbers stay as drawn. Bounds of width 0 would leave no such scale.
    recorded.Replay(target, &destination);
    // Nothing is pushed or popped around the replay.
    EXPECT_TRUE(CallsMatch(target.calls, test.expected));
  }

  // With bounds that start at (10, 10), x becomes 2 x (x - 10): 10 goes to 0 and 110 to 200.
  const CoordRect offsetBounds(10, 10, 100, 50), wide(0, 0, 200, 100);
  Recorded offset(nullptr, &offsetBounds);
  LoggingGraphics target;
  offset.Replay(target, &wide);
  // The mapping is still on the target after the replay, even of an empty recording, so a caller
  // that goes on drawing has to push and pop the state itself.
  const Coord3x3Matrix mapping = target.GetAffineTransform();
  EXPECT_EQ(mapping.TransformPoint({10, 10}), CoordPoint(0, 0));
  EXPECT_EQ(mapping.TransformPoint({110, 60}), CoordPoint(200, 100));
}

// The drawing of a recorded translation: it moves in the recording's own units, before the
// bounds are mapped onto the destination.
TEST(GraphicsRecording, ARecordedTransformActsBeforeTheMapping) {
  const CoordRect bounds(0, 0, 100, 50), destination(0, 0, 200, 100);
  Recorded recorded(nullptr, &bounds);
  recorded.graphics->ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(10, 0));
  recorded.graphics->SetFillColor(igColor::kBlack);
  recorded.graphics->DrawRect(2, {0, 0, 10, 10});

  Raster replayed(60, 30);
  CGGraphics target(replayed.data(), 60, 30, replayed.rowBytes(), false);
  recorded.Replay(target, &destination);
  // The rect moves to columns 10 to 20 and is then doubled to 20 to 40, with rows 0 to 20.
  // Doubling first would give columns 10 to 30, so the pixels at x = 19 and x = 39 tell the two
  // orders apart.
  for (int y : {0, 19})
    for (int x : {20, 39})
      EXPECT_EQ(replayed.pixel(x, y), 0xFF000000u) << x << ", " << y;
  EXPECT_EQ(replayed.pixel(19, 5), 0u);
  EXPECT_EQ(replayed.pixel(40, 5), 0u);
  EXPECT_EQ(replayed.pixel(25, 20), 0u);
}

// A 6 x 4 image of distinct opaque colours.
std::unique_ptr<IImage> smallImage() {
  std::vector<unsigned char> pixels;
  // Blue counts the columns in steps of 40 and green the rows in steps of 60, up to 200 and 180,
  // so a flipped or shifted image gives different pixels.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      pixels.insert(pixels.end(), {static_cast<unsigned char>(40 * x),
                                   static_cast<unsigned char>(60 * y), 180, 255});
  return std::unique_ptr<IImage>(CGImagePT::CreateWithBGRABits(pixels.data(), 6, 4, 6 * 4));
}

// Every kind of drawing record (text aside: the host draws that), with the image freed once it
// has been drawn.
void drawScene(IGraphics &g) {
  std::unique_ptr<IImage> image = smallImage();
  igGradient gradient;
  gradient.AddColorStop({1, 0, 0, 1}, 0);
  gradient.AddColorStop({0, 0, 1, 0.5f}, 1);
  g.SetGradient(kLinearGradient, gradient, {0, 0}, {60, 0});
  g.DrawLinearGradientRect(2, {2, 2, 60, 12});
  g.SetGradient(kRadialGradient, gradient, {90, 10}, {100, 10});
  g.DrawRadialGradientRect(2, {80, 0, 20, 20});
  g.SetFillColor({0.2f, 0.6f, 0.3f, 1});
  g.SetStrokeColor({0.1f, 0.1f, 0.5f, 1});
  g.SetStrokeWidth(3);
  g.DrawRect(3, {8, 20, 30, 16});
  igDashArray dashes{};
  dashes.lengths[0] = 4;
  dashes.lengths[1] = 2;
  dashes.count = 2;
  g.SetLineDash(dashes, 1);
  g.StrokeLine({4, 44}, {110, 44});
  // An empty dash array ends the dashing; without it the dashes would still be in force for the
  // star and the path below.
  g.SetLineDash(igDashArray{}, 0);
  const CoordPoint star[] = {{60, 20}, {70, 40}, {50, 28}, {72, 28}, {52, 40}};
  g.DrawPoly(5, star, 5);
  // Clips can only shrink, so the state is pushed first: without the pop, everything drawn later
  // would stay confined to this corner. The wedge cuts the 30 x 30 clip where x + y exceeds 40,
  // and the 40 x 40 rect reaches beyond both.
  g.PushState();
  g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineTranslation(70, 50));
  g.IntersectClipRect({0, 0, 30, 30});
  const CoordPoint wedge[] = {{0, 0}, {40, 0}, {0, 40}};
  g.IntersectClipPolygon(wedge, 3);
  g.SetFillColor({0.9f, 0.5f, 0.1f, 1});
  g.DrawRect(2, {0, 0, 40, 40});
  g.PopState();
  g.BeginPath();
  g.MoveToPoint({10, 60});
  g.AddLineToPoint({30, 52});
  g.AddCurveToPoint({40, 60}, {20, 80}, {10, 70});
  g.AddArcToPoint({4, 60}, {10, 60}, 4);
  g.ClosePath();
  g.AddRect({34, 52, 12, 12});
  g.AddEllipseInRect({34, 66, 16, 10});
  g.DrawPath(5);
  g.PushState();
  g.BeginPath();
  g.AddEllipseInRect({50, 50, 20, 30});
  // The ellipse cuts corners off both images drawn next, so the path clip shows in their pixels.
  g.IntersectClipWithCurrentPath(false);
  g.DrawImage({50, 50, 24, 16}, image.get());
  g.DrawImageFromRect({50, 66, 20, 14}, image.get(), {1, 1, 3, 2});
  g.PopState();
  g.SetAntiAlias(false);
  // Tiles of 6 x 4 fill 18 x 30: three across and seven and a half down, so the last row of tiles
  // is cut.
  g.DrawTiledImageFromRect({100, 50, 18, 30}, image.get(), {0, 0, 6, 4}, {100, 50, 6, 4});
  g.SetAntiAlias(true);
  IGraphics::ImagedBox box;
  // The box gets a clone in shared ownership, separate from image. Both are released at the end,
  // so a later replay works only if the records keep hold of the images themselves.
  box.SetImage(std::shared_ptr<IImage>(image->Clone()));
  box.sourceCentre = {2, 1, 2, 2};
  box.destinationCentre = {4, 3, 12, 4};
  g.DrawImagedBox({2, 76, 24, 12}, box);
  image.reset();
  box.SetImage(nullptr);
}

TEST(GraphicsRecording, ReplayedOntoCoreGraphicsGivesThePixelsOfDrawingDirectly) {
  constexpr int kWidth = 120, kHeight = 90;
  Recorded recorded;
  drawScene(*recorded.graphics);
  // One recording replayed onto every layout of target, one after the other.
  for (const graphics_test::Variant &variant : graphics_test::kVariants) {
    // Direct drawing runs the scene afresh for each variant. The recording is made once and
    // stopped by the first Replay, so replaying must leave it unchanged for the next variant.
    Raster direct = graphics_test::render(variant, kWidth, kHeight, drawScene);
    Raster replayed = graphics_test::render(variant, kWidth, kHeight,
                                            [&](IGraphics &target) { recorded.Replay(target); });
    EXPECT_TRUE(tbx_test::renderingsMatch(replayed, direct, 0, kPictures,
                                          std::string("scene-") + variant.name));
  }
}

TEST(GraphicsRecordingDeathTest, APopWithoutItsPushStops) {
  // A fresh recording holds one state, the base that cannot be popped. The expected text is a
  // regular expression, hence the escaped brackets, and the statement runs in a child process, so
  // the stop does not end the test program.
  Recorded recorded;
  EXPECT_DEATH(recorded.graphics->PopState(),
               "PopState \\(GenericGraphicsRecording\\): states_.size\\(\\) > 1");
}

} // namespace
