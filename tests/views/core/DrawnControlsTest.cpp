// The controls the library draws itself: the scroll bar's parts, how it draws them, how it tracks
// a press in the virtual time of the test clock, and the picture and action controls around it.
#include "EventTestSupport.h"

#include "views/core/CVBasicPicture.h"
#include "views/core/CVCompositeDocumentView.h"
#include "views/core/CVScrollBar.h"
#include "views/core/DrawUILine.h"
#include "views/core/MacOSXPictorTimerProvider.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/IGraphicsRecording.h"
#include "views/graphics/NullGraphics.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <CoreFoundation/CFRunLoop.h>
#include <cairo.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Part = CVScrollBar::EPartKind;

// A scroll bar that counts its redraw requests.
class CountingScrollBar : public CVScrollBar {
public:
  // The defaults give a vertical bar with its thumb in the middle and a quarter of the content
  // visible. On a 20 by 240 bar that puts the thumb at 95 to 145.
  static std::shared_ptr<CountingScrollBar> Make(const CoordRect &frame, double value = 0.5,
                                                 double proportion = 0.25, bool vertical = true) {
    auto bar = IView::Create<CountingScrollBar>();
    bar->InitWithPositionAndSize({frame.x, frame.y}, {frame.width, frame.height});
    bar->SetVertical(vertical);
    bar->SetExplicitBounds({0, 0, frame.width, frame.height});
    bar->SetProportionalValue(value);
    bar->SetProportionalView(proportion);
    // The bar passes its own raw pointer as the callback's data, which Record casts back to reach
    // the list of actions.
    bar->AddCallback(&CountingScrollBar::Record, bar.get());
    // The setters above may ask for redraws themselves, so counting starts from zero once the bar
    // is ready.
    bar->redraws = 0;
    return bar;
  }
  void NeedsDisplay(bool force) override {
    // Counts first and then forwards the call, so the bar still behaves as it would without the
    // counter.
    ++redraws;
    CVScrollBar::NeedsDisplay(force);
  }
  static void Record(IView *, int code, void *data) {
    static_cast<CountingScrollBar *>(data)->actions.push_back(code);
  }
  int redraws = 0;
  // The codes in the order they arrive. In the tests below they equal the number of the part that
  // acted: 1 for the end arrow, 2 for the start arrow, 3 for the page after and 5 for the thumb.
  std::vector<int> actions;
};

// Writes the calls that draw, with their colours and numbers, one line each.
class DrawingLog : public NullGraphics {
public:
  void PushState() override { lines.push_back("push"); }
  void PopState() override { lines.push_back("pop"); }
  void SetFillColor(const igColor &c) override {
    lines.push_back(Text("fill", {c.red, c.green, c.blue, c.alpha}));
  }
  void DrawRect(int mode, const CoordRect &r) override {
    // The drawing mode becomes part of the name, so a rectangle drawn in mode 2 reads "rect2" and
    // a change of mode fails the comparison.
    lines.push_back(Text("rect" + std::to_string(mode),
                         {r.x.Value(), r.y.Value(), r.width.Value(), r.height.Value()}));
  }
  void DrawPoly(int mode, const CoordPoint *points, unsigned long count) override {
    std::vector<double> numbers;
    for (unsigned long i = 0; i < count; ++i) {
      // Rounded to millionths: a turn by pi leaves dust in the last digits.
      numbers.push_back(std::round(points[i].x.Value() * 1e6) / 1e6 + 0.0);
      // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0" and
      // spoil a comparison of texts.
      numbers.push_back(std::round(points[i].y.Value() * 1e6) / 1e6 + 0.0);
    }
    lines.push_back(Text("poly" + std::to_string(mode), numbers));
  }
  // The stream's default format drops trailing zeros, so 240.0 prints as "240" and 0.25 as "0.25".
  // The expected lines are written that way.
  static std::string Text(const std::string &name, std::vector<double> numbers) {
    std::ostringstream out;
    out << name;
    for (double number : numbers)
      out << ' ' << number;
    return out.str();
  }
  std::vector<std::string> lines;
};

TEST(DrawnScrollBarGeometry, PartsFollowTheBarsLengthValueAndProportion) {
  // The thumb's length is the track times the proportion, and the page before it is the rest of
  // the track times the value. For 240 long and 20 wide the track is 200: at 0.25 the thumb is 50,
  // and half of the remaining 150 puts 75 before it.
  struct Case {
    CoordRect bounds;
    double value, proportion;
    // The index is the part's number: background, end arrow, start arrow, page after, page before,
    // thumb, track.
    std::vector<CoordRect> parts; // 0 to 6
    bool vertical = true;
  };
  // A thumb or page region that is not there is exactly this rectangle. A track without room
  // differs: it keeps its place between the arrows and is zero long, as in (0, 15, 20, 0).
  const CoordRect zero = CoordRect::kZero;
  const Case cases[] = {
      // Too short for two square arrows: each takes half, and there is no room for a thumb.
      {{0, 0, 20, 30},
       0.5,
       0.25,
       {{0, 0, 20, 30}, {0, 15, 20, 15}, {0, 0, 20, 15}, zero, zero, zero, {0, 15, 20, 0}}},
      // A 200-long track: 75 before, a thumb of 50, 75 after.
      {{0, 0, 20, 240},
       0.5,
       0.25,
       {{0, 0, 20, 240},
        {0, 220, 20, 20},
        {0, 0, 20, 20},
        {0, 145, 20, 75},
        {0, 20, 20, 75},
        {0, 95, 20, 50},
        {0, 20, 20, 200}}},
      // Rounding: 0.3 x 200 x 0.9 = 54, a thumb of 20.
      {{0, 0, 20, 240},
       0.3,
       0.1,
       {{0, 0, 20, 240},
        {0, 220, 20, 20},
        {0, 0, 20, 20},
        {0, 94, 20, 126},
        {0, 20, 20, 54},
        {0, 74, 20, 20},
        {0, 20, 20, 200}}},
      // Everything visible, or nothing: no thumb and no page regions.
      {{0, 0, 20, 240},
       0.5,
       1.0,
       {{0, 0, 20, 240}, {0, 220, 20, 20}, {0, 0, 20, 20}, zero, zero, zero, {0, 20, 20, 200}}},
      {{0, 0, 20, 240},
       0.5,
       0.0,
       {{0, 0, 20, 240}, {0, 220, 20, 20}, {0, 0, 20, 20}, zero, zero, zero, {0, 20, 20, 200}}},
      // Horizontal: the same along x.
      {{0, 0, 240, 20},
       0.5,
       0.25,
       {{0, 0, 240, 20},
        {220, 0, 20, 20},
        {0, 0, 20, 20},
        {145, 0, 75, 20},
        {20, 0, 75, 20},
        {95, 0, 50, 20},
        {20, 0, 200, 20}},
       false},
      {{0, 0, 30, 20},
       0.5,
       0.25,
       {{0, 0, 30, 20}, {15, 0, 15, 20}, {0, 0, 15, 20}, zero, zero, zero, {15, 0, 0, 20}},
       false},
  };
  for (const Case &c : cases) {
    auto bar = CountingScrollBar::Make(c.bounds, c.value, c.proportion, c.vertical);
    for (int part = 0; part < CVScrollBar::kPartCount; ++part)
      EXPECT_EQ(bar->GetPartRect(static_cast<Part>(part)), c.parts[part])
          << "bar " << c.bounds.height.Value() << " long, value " << c.value << ", proportion "
          << c.proportion << ", part " << part;
  }
}

TEST(DrawnScrollBarGeometry, FindPartTriesTheArrowsFirstWithHalfOpenRectangles) {
  auto bar = CountingScrollBar::Make({0, 0, 20, 240});
  // A shared edge belongs to the part that begins there: 19.999 is still the start arrow and 20 is
  // already the page before. Points at or past the far edges of the bar, or before its near edge,
  // answer 0.
  const std::pair<CoordPoint, int> probes[] = {
      {{5, 0}, 2},        {{5, 19.999}, 2},  {{5, 20}, 4},  {{5, 94.999}, 4},
      {{5, 95}, 5},       {{5, 144.999}, 5}, {{5, 145}, 3}, {{5, 220}, 1},
      {{19.999, 239}, 1}, {{20, 100}, 0},    {{5, 240}, 0}, {{-0.001, 5}, 0},
  };
  for (const auto &[point, part] : probes)
    EXPECT_EQ(bar->FindPart(point), part) << point.x.Value() << ", " << point.y.Value();
  // Without a thumb, the track answers between the arrows.
  bar->SetProportionalView(0.0);
  // With a thumb this point answers 5. Now the thumb and both page regions are zero rectangles, so
  // the search gets as far as the track.
  EXPECT_EQ(bar->FindPart({5, 100}), 6);
}

// Notes the size its parent had before a change.
class ResizeWitness : public BaseBackedView {
public:
  // Takes the notice without calling the base, so the child only records and does not change its
  // own size.
  void ResizeWithOldSuperviewSize(const CoordPoint &oldSize) override {
    oldSizes.push_back(oldSize);
  }
  std::vector<CoordPoint> oldSizes;
};

TEST(DrawnControls, BasicControlsHitWhereTheyAreSeenAndResizeTheirSubviewsFromTheOldSize) {
  auto bar = CountingScrollBar::Make({0, 0, 20, 240});
  // The near edges count as inside and the far edges do not, the same half-open rule that FindPart
  // keeps.
  EXPECT_TRUE(bar->HitTest(CoordPoint{0, 0}));
  EXPECT_TRUE(bar->HitTest(CoordPoint{19.5, 239.5}));
  EXPECT_FALSE(bar->HitTest(CoordPoint{20, 10}));
  EXPECT_FALSE(bar->HitTest(CoordPoint{10, 240}));

  auto child = IView::Create<ResizeWitness>();
  bar->AddChild(child);
  bar->SetExplicitBounds({0, 0, 20, 240});
  EXPECT_TRUE(child->oldSizes.empty()) << "the same bounds change nothing";
  bar->SetExplicitBounds({0, 0, 16, 300});
  ASSERT_FALSE(child->oldSizes.empty());
  // The child is told the size before the change, 20 by 240. Only the last notice is checked, so
  // more than one would be accepted.
  EXPECT_EQ(child->oldSizes.back(), CoordPoint(20, 240));
  // The arrows stay square on the new width of 16, so the end arrow starts at 300 - 16 = 284.
  EXPECT_EQ(bar->GetPartRect(CVScrollBar::kPartEndArrow), CoordRect(0, 284, 16, 16));
}

TEST(DrawnScrollBarDrawing, PartsAreDrawnInOrderWithWhiteFillsBlackLinesAndTranslucentPages) {
  auto bar = CountingScrollBar::Make({0, 0, 20, 240});
  DrawingLog log;
  bar->DrawView(&log, {0, 0, 20, 240});
  // An arrow's triangle is centred in its square, reaching 3 along the bar and 6 across. The end
  // arrow's centre is (10, 230), which puts the tip at y = 233 and the base at 227 from x = 4 to
  // 16. The push and pop around lines and triangles keep their black from leaking into later
  // fills.
  const std::vector<std::string> expected = {
      // The background, from the view's origin, and its left line.
      "fill 1 1 1 1", "rect2 0 0 20 240", "push", "fill 0 0 0 1", "rect2 0 0 1 240", "pop",
      // The end arrow: fill, left and top lines, an arrow turned to point down.
      "fill 1 1 1 1", "rect2 0 220 20 20", "push", "fill 0 0 0 1", "rect2 0 220 1 20",
      "rect2 0 220 20 1", "pop", "push", "fill 0 0 0 1", "poly2 10 233 16 227 4 227", "pop",
      // The start arrow: left and bottom lines, pointing up.
      "fill 1 1 1 1", "rect2 0 0 20 20", "push", "fill 0 0 0 1", "rect2 0 0 1 20",
      "rect2 0 19 20 1", "pop", "push", "fill 0 0 0 1", "poly2 10 7 4 13 16 13", "pop",
      // Page after, then page before, each short of the left line.
      "fill 0 0 0 0.25", "rect2 1 145 19 75", "fill 0 0 0 0.25", "rect2 1 20 19 75",
      // The thumb with its left, top and bottom lines.
      "fill 1 1 1 1", "rect2 0 95 20 50", "push", "fill 0 0 0 1", "rect2 0 95 1 50",
      "rect2 0 95 20 1", "rect2 0 144 20 1", "pop"};
  EXPECT_EQ(log.lines, expected);

  // Nothing scrolls: no part is active, and the empty thumb and pages are skipped.
  bar->SetProportionalView(1.0);
  // The log keeps growing, so it is emptied before the second drawing. In the list below the
  // inactive arrows keep their edge lines and black triangles but have no white fill of their own.
  log.lines.clear();
  bar->DrawView(&log, {0, 0, 20, 240});
  EXPECT_EQ(log.lines, (std::vector<std::string>{"fill 1 1 1 1",
                                                 "rect2 0 0 20 240",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "rect2 0 0 1 240",
                                                 "pop",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "rect2 0 220 1 20",
                                                 "rect2 0 220 20 1",
                                                 "pop",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "poly2 10 233 16 227 4 227",
                                                 "pop",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "rect2 0 0 1 20",
                                                 "rect2 0 19 20 1",
                                                 "pop",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "poly2 10 7 4 13 16 13",
                                                 "pop"}));
}

TEST(DrawnScrollBarDrawing, HorizontalArrowsPointOutOfTheBarAndHiddenEdgesDrawEveryLine) {
  auto bar = CountingScrollBar::Make({0, 0, 240, 20}, 0.5, 0.25, false);
  DrawingLog log;
  // The end arrow of a horizontal bar turns by a quarter to point right, the start arrow left.
  bar->DrawArrow(&log, {220, 0, 20, 20}, CVScrollBar::kPartEndArrow, false, true, igColor::kWhite,
                 igColor::kBlack, 1.0f);
  // The first flag is true here, and the triangle takes the white colour instead of the black one,
  // as on a pressed arrow.
  bar->DrawArrow(&log, {0, 0, 20, 20}, CVScrollBar::kPartStartArrow, true, true, igColor::kWhite,
                 igColor::kBlack, 1.0f);
  // A clear line of one pixel draws every edge of the background and insets the page by it.
  bar->DrawBackground(&log, {0, 0, 40, 20}, CVScrollBar::kPartBackground, false, true,
                      igColor::kWhite, igColor(0, 0, 0, 0), 1.0f);
  // The page loses one pixel at both ends along the bar, from 20 to 30 down to 21 to 29, and keeps
  // its full height. Its fill is still the translucent black, although the line colour passed in
  // is clear.
  bar->DrawPageRegion(&log, {20, 0, 10, 20}, CVScrollBar::kPartPageBefore, false, true,
                      igColor::kWhite, igColor(0, 0, 0, 0), 1.0f);
  // A thin line keeps its width.
  bar->DrawThumbRegion(&log, {0, 0, 10, 20}, CVScrollBar::kPartThumb, false, true, igColor::kWhite,
                       igColor::kBlack, 0.5f);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"push",
                                                 "fill 0 0 0 1",
                                                 "poly2 233 10 227 4 227 16",
                                                 "pop",
                                                 "push",
                                                 "fill 1 1 1 1",
                                                 "poly2 7 10 13 16 13 4",
                                                 "pop",
                                                 "fill 1 1 1 1",
                                                 "rect2 0 0 40 20",
                                                 "push",
                                                 "fill 0 0 0 0",
                                                 "rect2 0 0 1 20",
                                                 "rect2 0 0 40 1",
                                                 "rect2 39 0 1 20",
                                                 "rect2 0 19 40 1",
                                                 "pop",
                                                 "fill 0 0 0 0.25",
                                                 "rect2 21 0 8 20",
                                                 "fill 1 1 1 1",
                                                 "rect2 0 0 10 20",
                                                 "push",
                                                 "fill 0 0 0 1",
                                                 "rect2 0 0 0.5 20",
                                                 "rect2 0 0 10 0.5",
                                                 "rect2 0 19.5 10 0.5",
                                                 "pop"}));
}

TEST(DrawnScrollBarDrawing, UILinesAreBandsAlongTheSidesOfANormalisedRectangle) {
  DrawingLog log;
  // Corners (30, 50) and (10, 20), given from the far corner.
  const CoordRect backwards{30, 50, -20, -30};
  // The rectangle normalises to (10, 20, 20, 30). Sides 0 to 3 are top, right, bottom and left;
  // the right band starts at 30 - 2 = 28 and the bottom one at 50 - 2 = 48. Sides 4 and -1 draw
  // nothing. No fill is logged, so the band takes whatever colour the caller has set.
  for (int side : {0, 1, 2, 3, 4, -1})
    DrawUILine(&log, backwards, side, 2);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"rect2 10 20 20 2", "rect2 28 20 2 30",
                                                 "rect2 10 48 20 2", "rect2 10 20 2 30"}));
}

constexpr uint64_t kTick = 62'500'000; // 0.0625 s in nanoseconds

MacOSXPictorTimerProvider &Provider() {
  // The cast is unchecked, so these tests need the default provider to be of this very type.
  return *static_cast<MacOSXPictorTimerProvider *>(IPictorTimerProvider::DefaultProvider());
}

class ScrollBarTrackingTest : public EventSystemTest {
protected:
  void SetUp() override {
    EventSystemTest::SetUp();
    // The test clock is in place before a test presses the bar, so the repeat timer runs on
    // virtual time and not on the machine's speed.
    TBXUseTestHostClock(500 * NSEC_PER_SEC);
    // Other code may hold timers already, so the tests compare against this count and not against
    // zero.
    installedBefore = Provider().GetInstalledTimerIDs().size();
    top->SetExplicitBounds({0, 0, 100, 300});
    top->AddChild(bar);
  }
  void TearDown() override {
    // Timers go first, which also covers a test that failed with the button still down. The
    // clock's hooks are cleared next, and the base fixture is taken down last.
    pictor->ForceRemoveAllTimers();
    TBXDriveHostClock(nullptr, nullptr);
    EventSystemTest::TearDown();
  }
  // Points in the top-level view; the bar sits at (10, 10).
  void Down(const CoordPoint &at, int button = 0) {
    events->SystemEventRelativeToView_MouseDown(top.get(), 0, at, button, 1.0, 1, false);
  }
  void Up(const CoordPoint &at, int button = 0) {
    events->SystemEventRelativeToView_MouseUp(top.get(), 0, at, button, 1.0, 1, false);
  }
  void Move(const CoordPoint &at) {
    events->SystemEventRelativeToView_MouseMove(top.get(), 0, at, 1.0, false);
  }
  // Advances the clock tick by tick, serving the main loop after each, and answers the actions
  // counted at each tick.
  std::vector<size_t> Ticks(int count) {
    std::vector<size_t> actionsAfter;
    for (int i = 0; i < count; ++i) {
      TBXAdvanceTestHostClock(kTick);
      // A time limit of zero makes the loop serve what is ready and return without waiting. The
      // second pass gives work queued during the first a chance to run before the actions are
      // counted.
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
      actionsAfter.push_back(bar->actions.size());
    }
    return actionsAfter;
  }
  size_t InstalledTimers() const { return Provider().GetInstalledTimerIDs().size(); }

  // GoogleTest builds a new fixture for each test, so the bar starts with no actions and its
  // default value.
  std::shared_ptr<CountingScrollBar> bar = CountingScrollBar::Make({10, 10, 20, 240});
  size_t installedBefore = 0;
};

TEST_F(ScrollBarTrackingTest, HoldingAnArrowActsAtTheFirstTickPausesEightThenRepeats) {
  // In the bar this is (10, 230), the middle of the end arrow's square.
  const CoordPoint endArrow{20, 240};
  Down(endArrow);
  EXPECT_TRUE(bar->IsTracking());
  // The press by itself reports nothing; the first action waits for a tick or for the release.
  EXPECT_TRUE(bar->actions.empty());
  EXPECT_EQ(InstalledTimers(), installedBefore + 1);
  // Tick 1 acts, ticks 2 to 9 are the eight quiet ones, and from tick 10 on there is one action
  // per tick, which makes four after twelve ticks.
  EXPECT_EQ(Ticks(12), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4}));
  EXPECT_EQ(bar->actions, (std::vector<int>{1, 1, 1, 1}));
  Up(endArrow);
  EXPECT_FALSE(bar->IsTracking());
  EXPECT_EQ(InstalledTimers(), installedBefore) << "the mouse up releases the repeat timer";
  EXPECT_EQ(Ticks(3), (std::vector<size_t>{4, 4, 4}));
  EXPECT_EQ(bar->actions.size(), 4u) << "no action on release after the first tick";
}

TEST_F(ScrollBarTrackingTest, AClickShorterThanOneTickActsOnceAndTheTimerIsShared) {
  // In the bar this is y = 190, within the page after, which spans 145 to 220.
  const CoordPoint pageAfter{20, 200};
  Down(pageAfter);
  // Another view asking for the same interval gets the bar's timer.
  auto other = ProbeView::Make();
  top->AddChild(other);
  // The same 0.0625 s interval as the bar's own repeat, which is why the number of installed
  // timers stays one above the start.
  const unsigned long long shared = other->AcquireTimer(0.0625f);
  EXPECT_EQ(InstalledTimers(), installedBefore + 1);
  // One nanosecond short of a tick, so the timer does not fire and the press has not acted when
  // the button comes up.
  TBXAdvanceTestHostClock(kTick - 1);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  // The release makes up for the action that no tick has made yet, so a quick click is not lost.
  // Once a tick has acted, as in the test before this one, the release adds nothing.
  Up(pageAfter);
  EXPECT_EQ(bar->actions, std::vector<int>{3});
  EXPECT_EQ(InstalledTimers(), installedBefore + 1) << "the other view still holds it";
  other->ReleaseTimer(shared);
  // The timer is removed when its last holder lets go, not when the bar does.
  EXPECT_EQ(InstalledTimers(), installedBefore);
}

TEST_F(ScrollBarTrackingTest, MovingOffThePressedPartStopsItUntilThePointerReturns) {
  const CoordPoint startArrow{20, 15};
  Down(startArrow);
  // This tick uses up the immediate action and leaves the full pause of eight ticks ahead.
  Ticks(1);
  ASSERT_EQ(bar->actions.size(), 1u);
  Move({20, 60}); // onto the page before
  EXPECT_FALSE(bar->IsInside());
  // The first line logged for an arrow is the fill of its square, white at rest and black while
  // pressed, so one line is enough to tell the two states apart.
  DrawingLog log;
  bar->DrawPart(&log, CVScrollBar::kPartStartArrow);
  EXPECT_EQ(log.lines.at(0), "fill 1 1 1 1") << "not drawn pressed while away";
  // Twelve ticks are more than the pause of eight, so a bar that kept counting while the pointer
  // is away would have acted by now.
  Ticks(12);
  EXPECT_EQ(bar->actions.size(), 1u);
  Move({20, 12});
  EXPECT_TRUE(bar->IsInside());
  log.lines.clear();
  bar->DrawPart(&log, CVScrollBar::kPartStartArrow);
  EXPECT_EQ(log.lines.at(0), "fill 0 0 0 1") << "pressed again";
  // The pause did not count down while away: eight quiet ticks, then the repeat.
  EXPECT_EQ(Ticks(9), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1, 2}));
  // Both actions come from the start arrow. The page region the pointer crossed did not act,
  // because a press stays with the part it began on.
  EXPECT_EQ(bar->actions, (std::vector<int>{2, 2}));
  Up({20, 12});
}

TEST_F(ScrollBarTrackingTest, AThumbDragStopsAtEitherEndAndReportsOnlyChanges) {
  // The thumb spans 95 to 145 in the bar; the track leaves it 150 to travel.
  Down({20, 110});
  EXPECT_EQ(InstalledTimers(), installedBefore) << "the thumb takes no repeat timer";
  Move({20, 140}); // +30: value 0.5 + 0.2
  // The sum 0.5 + 0.2 may carry a rounding error, so it is compared with a tolerance. At the ends
  // the value is cut to exactly 1.0 or 0.0 and compared exactly.
  EXPECT_DOUBLE_EQ(bar->GetProportionalValue(), 0.7);
  Move({20, 400});
  EXPECT_EQ(bar->GetProportionalValue(), 1.0);
  // Moving farther past the end leaves the value at 1.0, so no action is reported for it.
  Move({20, 500});
  EXPECT_EQ(bar->GetProportionalValue(), 1.0);
  Move({20, -300});
  EXPECT_EQ(bar->GetProportionalValue(), 0.0);
  Move({20, -200});
  EXPECT_EQ(bar->actions, (std::vector<int>{5, 5, 5})) << "three changes, two moves at an end";
  // At value 0 the thumb starts where the track does, at 20, and keeps its length of 50.
  EXPECT_EQ(bar->GetPartRect(CVScrollBar::kPartThumb), CoordRect(0, 20, 20, 50));
  Up({20, -200});
  EXPECT_EQ(bar->actions.size(), 3u) << "releasing the thumb does not act";
}

TEST_F(ScrollBarTrackingTest, PressesThatCannotActAreIgnored) {
  // Each press in this test is followed by its release, so that a button still held cannot decide
  // the next case.
  Down({20, 240}, 1);
  Up({20, 240}, 1);
  EXPECT_FALSE(bar->IsTracking()) << "another button";

  bar->Disable();
  Down({20, 240});
  EXPECT_FALSE(bar->IsTracking()) << "disabled";
  Up({20, 240});
  bar->Enable();

  bar->SetProportionalView(1.0);
  Down({20, 240});
  EXPECT_FALSE(bar->IsTracking()) << "nothing to scroll";
  Up({20, 240});
  // The thumb is brought back so that the last case can fail to track for one reason alone, the
  // place of the press.
  bar->SetProportionalView(0.25);

  // Outside every part: the captured bar gets a press beyond its bounds.
  bar->CaptureMouse();
  Down({50, 50});
  EXPECT_FALSE(bar->IsTracking()) << "outside every part";
  Up({50, 50});
  bar->ReleaseMouse();
  // Checked once at the end, for all four cases together: no action was reported and no repeat
  // timer is left over.
  EXPECT_TRUE(bar->actions.empty());
  EXPECT_EQ(InstalledTimers(), installedBefore);
}

TEST(DrawnControls, EnablingRedrawsOnlyOnAChangeAndUnderAParent) {
  auto bar = CountingScrollBar::Make({0, 0, 20, 240});
  bar->Disable();
  // The state changes even without a parent; it is just the redraw request that is left out.
  EXPECT_TRUE(bar->IsDisabled());
  EXPECT_EQ(bar->redraws, 0) << "no parent";
  auto parent = ProbeView::Make({0, 0, 100, 300});
  parent->AddChild(bar);
  // Adding the bar to a parent may ask for a redraw of its own, so the count starts again here.
  bar->redraws = 0;
  bar->Disable();
  EXPECT_EQ(bar->redraws, 0) << "no change";
  bar->Enable();
  bar->Enable();
  // Two calls to Enable make one redraw, since the second finds the bar enabled already.
  EXPECT_EQ(bar->redraws, 1);
  bar->Disable();
  EXPECT_EQ(bar->redraws, 2);
}

// A recording that notes its playbacks and its deletion.
class WitnessRecording : public IGraphicsRecording {
public:
  explicit WitnessRecording(int &deletions) : deletions_(deletions) {}
  ~WitnessRecording() override { ++deletions_; }
  void Playback(IGraphics *, const CoordRect *destination) override {
    ++playbacks;
    // Notes whether a destination was passed. Null means that the control leaves the recording's
    // own placement alone.
    destinationWasNull = destination == nullptr;
  }
  int playbacks = 0;
  bool destinationWasNull = false;

private:
  // The counter belongs to the test, because it is read after the recording has been deleted.
  int &deletions_;
};

TEST(DrawnControls, APictureControlOwnsItsRecordingAndPlaysItUnclipped) {
  int deletions = 0;
  {
    auto picture = IView::Create<CVBasicPicture>();
    auto parent = ProbeView::Make({0, 0, 100, 100});
    parent->AddChild(picture);
    picture->InitWithPositionAndSize({5, 6}, {30, 40});
    EXPECT_EQ(picture->GetFrame(), CoordRect(5, 6, 30, 40));
    NullGraphics graphics;
    // Drawing without a picture has to pass quietly; a control may be drawn before it gets one.
    picture->DrawView(&graphics, {0, 0, 30, 40}); // nothing to play

    // The control takes ownership of this raw pointer, which may be used until another picture
    // replaces it.
    auto *first = new WitnessRecording(deletions);
    picture->SetPicture(first);
    // Replacing a picture deletes the old one. Setting the same pointer again must not, or the
    // control would be left holding a deleted recording.
    picture->SetPicture(first);
    EXPECT_EQ(deletions, 0) << "the same picture again is kept";
    picture->DrawView(&graphics, {0, 0, 30, 40});
    EXPECT_EQ(first->playbacks, 1);
    EXPECT_TRUE(first->destinationWasNull);

    picture->SetPicture(new WitnessRecording(deletions));
    // The first recording is gone from here on, so its fields are not read any more.
    EXPECT_EQ(deletions, 1) << "another picture deletes the old";
  }
  EXPECT_EQ(deletions, 2) << "the control deletes its picture";
}

TEST(DrawnControls, CompositesPlaceThemselvesDrawNothingAndDocumentViewsRenderTheirChildren) {
  auto parent = ProbeView::Make({0, 0, 100, 100});
  auto composite = IView::Create<CVComposite>();
  parent->AddChild(composite);
  // The position goes into the frame, while the bounds start at zero with the same size, so the
  // composite does not scale what it holds.
  composite->InitWithPositionAndSize({5, 6}, {30, 40});
  EXPECT_EQ(composite->GetFrame(), CoordRect(5, 6, 30, 40));
  EXPECT_EQ(composite->GetBounds(), CoordRect(0, 0, 30, 40));
  DrawingLog log;
  composite->DrawView(&log, {0, 0, 30, 40});
  EXPECT_TRUE(log.lines.empty());

  auto document = IView::Create<CVCompositeDocumentView>();
  EXPECT_EQ(document->GetChildrenRenderingPolicy(), 2);
  document->SetForceWantsNativeView(true);
  EXPECT_FALSE(document->WantsNativeView()) << "never a host view of its own";
}

// Passed to renderingsMatch along with a name for each picture. TBX_BUILD_DIR has to be defined by
// the build.
const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/drawn-controls";

tbx_test::Raster DrawThroughCoreGraphics(CVScrollBar &bar) {
  const CoordRect bounds = bar.GetExplicitBounds();
  tbx_test::Raster raster(static_cast<int>(bounds.width.Value()),
                          static_cast<int>(bounds.height.Value()));
  // The graphics object draws straight into the raster's memory, so it needs the raster's own row
  // length and must not draw after the raster is gone.
  CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
  bar.DrawView(&graphics, bounds);
  return raster;
}

// Cairo fills the shapes the bar draws, as the drawing log lists them.
tbx_test::Raster DrawThroughCairo(CVScrollBar &bar) {
  // The shapes come from the bar itself, so a wrong shape would appear in both pictures and still
  // match. This comparison checks how CGGraphics fills them; the drawing tests above check the
  // shapes.
  DrawingLog log;
  bar.DrawView(&log, bar.GetExplicitBounds());
  const CoordRect bounds = bar.GetExplicitBounds();
  tbx_test::Raster raster(static_cast<int>(bounds.width.Value()),
                          static_cast<int>(bounds.height.Value()));
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  for (const std::string &line : log.lines) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    std::vector<double> n;
    // Reads numbers until the line runs out, so the same loop serves colours, rectangles and
    // polygons of any length.
    for (double number; in >> number;)
      n.push_back(number);
    if (name == "push") {
      // Save and restore cover the source colour too, so a fill between push and pop does not
      // change the colour that follows.
      cairo_save(cairo);
    } else if (name == "pop") {
      cairo_restore(cairo);
    } else if (name == "fill") {
      cairo_set_source_rgba(cairo, n[0], n[1], n[2], n[3]);
    } else if (name == "rect2") {
      cairo_rectangle(cairo, n[0], n[1], n[2], n[3]);
      cairo_fill(cairo);
    } else if (name == "poly2") {
      cairo_move_to(cairo, n[0], n[1]);
      // The first pair was used by the move, so the lines start at index 2. The test on i + 1
      // keeps a lone last number from being read as a point.
      for (size_t i = 2; i + 1 < n.size(); i += 2)
        cairo_line_to(cairo, n[i], n[i + 1]);
      cairo_close_path(cairo);
      cairo_fill(cairo);
    } else {
      // A call this reader does not know, such as a rectangle in another mode, fails the test
      // instead of leaving a gap in the picture.
      ADD_FAILURE() << "unexpected call " << line;
    }
  }
  // The context goes before the surface it draws on, and both are released before the raster is
  // handed back.
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

TEST_F(ScrollBarTrackingTest, ABarDrawnThroughCoreGraphicsEqualsCairoFillingItsShapes) {
  // Idle, its thumb in mid-track.
  EXPECT_TRUE(tbx_test::renderingsMatch(DrawThroughCoreGraphics(*bar), DrawThroughCairo(*bar), 2,
                                        kPictures, "idle"));
  // The end arrow held: a black square with a white arrow.
  Down({20, 240});
  // The square turns black as soon as the button is down with the pointer inside; no tick of the
  // clock is needed. Without this state the pixel checks below would have no meaning.
  ASSERT_TRUE(bar->IsInside());
  tbx_test::Raster pressed = DrawThroughCoreGraphics(*bar);
  EXPECT_TRUE(
      tbx_test::renderingsMatch(pressed, DrawThroughCairo(*bar), 2, kPictures, "end-arrow-held"));
  // The point (2, 222) is inside the arrow's square, clear of its one-pixel edge lines and of the
  // triangle, so it shows the fill alone.
  EXPECT_EQ(pressed.pixel(2, 222), 0xff000000u);
  // The triangle spans y from 227 to 233 around x = 10, so this point lies well inside it and is
  // not blended with the black at its edges.
  EXPECT_EQ(pressed.pixel(10, 229), 0xffffffffu) << "the arrow's middle";
  Up({20, 240});
  // A horizontal bar with nothing to scroll: no thumb, no pages, plain arrows.
  auto flat = CountingScrollBar::Make({0, 0, 160, 16}, 0.5, 1.0, false);
  EXPECT_TRUE(tbx_test::renderingsMatch(DrawThroughCoreGraphics(*flat), DrawThroughCairo(*flat), 2,
                                        kPictures, "horizontal-inactive"));
}

} // namespace
