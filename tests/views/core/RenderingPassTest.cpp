// The rendering pass over a view tree, through a graphics that records its calls: the balance of
// pushes and pops, which views draw (hidden, forced, excluded by user flags, children rendering
// policies, subtrees with host views of their own), clips to the update rectangles and to
// clipping parents, the bracket around a rendering, printing and rendering a list of views.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "host/support/GeometryText.h"

#include "views/core/Pictor.h"

#include <gtest/gtest.h>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;
using Strings = std::vector<std::string>;

// The test top-level view, also counting the rendering bracket.
class RenderingTopLevelView : public TestTopLevelView {
public:
  static std::shared_ptr<RenderingTopLevelView> Make(const CoordRect &bounds) {
    auto view = IView::Create<RenderingTopLevelView>();
    view->SetExplicitBounds(bounds);
    return view;
  }

  bool BeginRendering() override {
    ++begun;
    return beginAnswer;
  }
  void EndRendering() override { ++ended; }

  bool beginAnswer = true;
  int begun = 0;
  int ended = 0;
};

Zenth::CoordRectQuickList Rects(std::initializer_list<CoordRect> rects) {
  Zenth::CoordRectQuickList list;
  for (const CoordRect &rect : rects)
    list.Append(rect);
  return list;
}

// top (0, 0, 100, 100) with a (10, 10, 30, 30) holding a1 (5, 5, 10, 10), and b (60, 60, 30, 30)
// holding b1 (0, 0, 10, 10); every probe is clipped by its parent, as views are by default.
class RenderingPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    top = RenderingTopLevelView::Make({0, 0, 100, 100});
    a = RenderProbe::Make("a", {10, 10, 30, 30});
    a1 = RenderProbe::Make("a1", {5, 5, 10, 10});
    b = RenderProbe::Make("b", {60, 60, 30, 30});
    b1 = RenderProbe::Make("b1", {0, 0, 10, 10});
    top->AddChild(a);
    a->AddChild(a1);
    top->AddChild(b);
    b->AddChild(b1);
  }

  // The names of the probes that drew, in drawing order.
  Strings Drawn() const {
    Strings names;
    for (const std::string &line : graphics.Lines("draw "))
      names.push_back(line.substr(5, line.find(' ', 5) - 5));
    return names;
  }

  void Render(std::initializer_list<CoordRect> rects) {
    top->UpdateRectListToAncestor(top.get(), &graphics, Rects(rects));
  }

  void Render(std::initializer_list<CoordRect> rects, IViewBackEnd::RenderContext &context) {
    top->UpdateRectListToAncestor(top.get(), &graphics, Rects(rects), context);
  }

  RecordingGraphics graphics;
  std::shared_ptr<RenderingTopLevelView> top;
  std::shared_ptr<RenderProbe> a, a1, b, b1;
};

TEST_F(RenderingPassTest, OneRectangleGivesTheWholeCallListInOrder) {
  b->RemoveFromParent();
  a1->RemoveFromParent();
  Render({{0, 0, 50, 50}});
  EXPECT_EQ(graphics.log, (Strings{
                              "push",
                              "clip (0, 0, 50, 50)",
                              // The top-level view draws nothing of its own, in its own state.
                              "push",
                              "transform (1, 0, 0, 0, 1, 0)",
                              "pop",
                              // a is clipped to its parent's explicit bounds, then drawn with the
                              // rectangle taken into its coordinates.
                              "push",
                              "clip (0, 0, 100, 100)",
                              "push",
                              "transform (1, 0, 10, 0, 1, 10)",
                              "draw a (-10, -10, 50, 50)",
                              "pop",
                              "pop",
                              "pop",
                          }));
}

TEST_F(RenderingPassTest, PushesAndPopsBalanceForEveryRectangleList) {
  const std::vector<std::vector<CoordRect>> lists = {
      {{0, 0, 100, 100}},
      {{0, 0, 20, 20}, {60, 60, 5, 5}},
      {{200, 200, 10, 10}},
      {{0, 0, 0, 0}, {12, 12, 1, 1}, {-5, -5, 300, 300}},
  };
  for (const std::vector<CoordRect> &list : lists) {
    graphics.Reset();
    Zenth::CoordRectQuickList rects;
    for (const CoordRect &rect : list)
      rects.Append(rect);
    top->UpdateRectListToAncestor(top.get(), &graphics, rects);
    EXPECT_EQ(graphics.depth, 0) << RectText(list.front());
    EXPECT_EQ(graphics.lowestDepth, 0) << RectText(list.front());
    // One clip to each rectangle, in the list's order, in the state pushed for it; the clips
    // to clipping parents come in deeper states.
    Strings expectedClips, clips;
    for (const CoordRect &rect : list)
      expectedClips.push_back("clip " + RectText(rect));
    int depth = 0;
    for (const std::string &line : graphics.log) {
      depth += line == "push" ? 1 : line == "pop" ? -1 : 0;
      if (depth == 1 && line.compare(0, 5, "clip ") == 0)
        clips.push_back(line);
    }
    EXPECT_EQ(clips, expectedClips);
  }
}

TEST_F(RenderingPassTest, EachViewDrawsWhereItMeetsARectangle) {
  // Touching edges do not count: (40, 40) is where a ends.
  const struct {
    CoordRect rect;
    Strings drawn;
  } cases[] = {
      {{0, 0, 100, 100}, {"a", "a1", "b", "b1"}},
      {{16, 16, 2, 2}, {"a", "a1"}},
      {{30, 30, 5, 5}, {"a"}},
      {{40, 40, 20, 20}, {}},
      {{65, 65, 30, 30}, {"b", "b1"}},
      {{200, 200, 10, 10}, {}},
  };
  for (const auto &testCase : cases) {
    graphics.Reset();
    Render({testCase.rect});
    EXPECT_EQ(Drawn(), testCase.drawn) << RectText(testCase.rect);
  }
}

TEST_F(RenderingPassTest, AHiddenViewAndItsDescendantsDrawNothingEvenWhenForced) {
  a->SetVisible(false);
  IViewBackEnd::RenderContext context;
  context.forceDrawing = true;
  Render({{0, 0, 100, 100}}, context);
  EXPECT_EQ(Drawn(), (Strings{"b", "b1"}));

  graphics.Reset();
  top->SetVisible(false);
  Render({{0, 0, 100, 100}}, context);
  EXPECT_TRUE(graphics.log.empty());
}

TEST_F(RenderingPassTest, TheForceSwitchDrawsEveryVisibleContentDrawingViewWhateverTheRectangle) {
  b1->SetDoesDrawContent(false);
  Render({{200, 200, 10, 10}});
  EXPECT_EQ(Drawn(), Strings{});

  IViewBackEnd::RenderContext context;
  context.forceDrawing = true;
  Render({{200, 200, 10, 10}}, context);
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "b"}));
}

TEST_F(RenderingPassTest, UserFlagsExcludeAViewButNotItsChildren) {
  a->SetUserFlags(0x1);
  b1->SetUserFlags(0x4);
  IViewBackEnd::RenderContext context;
  context.excludedUserFlags = 0x1;
  Render({{0, 0, 100, 100}}, context);
  EXPECT_EQ(Drawn(), (Strings{"a1", "b", "b1"}));
  EXPECT_EQ(a->renders, 0);
  EXPECT_EQ(a1->renders, 1);

  // Inverted, only the flagged views draw, wherever they are.
  graphics.Reset();
  IViewBackEnd::RenderContext inverted;
  inverted.excludedUserFlags = 0x1 | 0x4;
  inverted.invertExclusion = true;
  Render({{0, 0, 1, 1}}, inverted);
  EXPECT_EQ(Drawn(), (Strings{"a", "b1"}));
}

TEST_F(RenderingPassTest, AViewExcludesFlaggedViewsOfItsSubtreeOnly) {
  b->SetDescendentsExcludedFromRenderByUserFlags(0x2);
  a1->SetUserFlags(0x2);
  b1->SetUserFlags(0x2);
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "b"}));
}

TEST_F(RenderingPassTest, TheChildrenRenderingPolicyDecidesWhichChildrenAreVisited) {
  // The child lies outside its parent and is not clipped by it, so a rectangle can meet the
  // child alone.
  a1->SetClippedByParent(false);
  a1->SetFrame({40, 0, 10, 10}, CoordRect::kZero, Zenth::Coord::kZero);
  const CoordRect meetsBoth{0, 0, 100, 100}, meetsChildOnly{51, 11, 5, 5};
  const struct {
    int policy;
    bool parentDrawsContent;
    CoordRect rect;
    bool childDrawn;
  } cases[] = {
      {0, true, meetsBoth, true},      {0, true, meetsChildOnly, false},
      {0, false, meetsBoth, true},     {1, true, meetsBoth, true},
      {1, false, meetsBoth, false},    {1, true, meetsChildOnly, false},
      {2, true, meetsChildOnly, true}, {2, false, meetsChildOnly, true},
  };
  for (const auto &testCase : cases) {
    graphics.Reset();
    a->SetChildrenRenderingPolicy(testCase.policy);
    a->SetDoesDrawContent(testCase.parentDrawsContent);
    Render({testCase.rect});
    Strings drawn = Drawn();
    bool childDrawn = std::find(drawn.begin(), drawn.end(), "a1") != drawn.end();
    EXPECT_EQ(childDrawn, testCase.childDrawn)
        << "policy " << testCase.policy << ", parent draws content " << testCase.parentDrawsContent
        << ", " << RectText(testCase.rect);
  }
}

TEST_F(RenderingPassTest, ASubtreeWithItsOwnHostViewIsLeftToIt) {
  NSRef<NSView *> hostView = NSObject::make<NSView>(NSMakeRect(0, 0, 30, 30));
  a->SetNativeView(hostView.get());
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(Drawn(), (Strings{"b", "b1"}));

  // Drawn when printing, without the clip to the rectangle.
  graphics.Reset();
  graphics.SetDrawingPrintedPages(true);
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "b", "b1"}));
  EXPECT_EQ(graphics.Lines("clip (0, 0, 100, 100)").size(), 2u) << "the clips to the parent only";

  graphics.Reset();
  IViewBackEnd::RenderContext snapshot;
  snapshot.includeHostViews = true;
  Render({{0, 0, 100, 100}}, snapshot);
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "b", "b1"}));

  // The pass started on the host view's own node draws it.
  graphics.Reset();
  a->UpdateRectListToAncestor(a.get(), &graphics, Rects({{0, 0, 30, 30}}));
  EXPECT_EQ(Drawn(), (Strings{"a", "a1"}));
  a->SetNativeView(nullptr);
}

TEST_F(RenderingPassTest, SiblingsWithHostViewsOfTheirOwnEachDrawTheirSubtree) {
  // Printed from a view without a host view into a window's graphics: the first host view met
  // below is its subtree's image-cache owner, not its sibling's.
  auto a2 = RenderProbe::Make("a2", {20, 0, 10, 10});
  auto a21 = RenderProbe::Make("a21", {0, 0, 5, 5});
  a->AddChild(a2);
  a2->AddChild(a21);
  NSRef<NSView *> first = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  NSRef<NSView *> second = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  NSRef<NSView *> third = NSObject::make<NSView>(NSMakeRect(0, 0, 5, 5));
  a1->SetNativeView(first.get());
  a2->SetNativeView(second.get());
  a21->SetNativeView(third.get());
  a->PrintView(&graphics);
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "a2"})) << "a21 is left to its own host view";
  for (RenderProbe *view : {a1.get(), a2.get(), a21.get()})
    view->SetNativeView(nullptr);
}

TEST_F(RenderingPassTest, AChildIsClippedToItsClippingParentsExplicitBounds) {
  b->RemoveFromParent();
  Render({{0, 0, 100, 100}});
  Strings clips = graphics.Lines("clip ");
  EXPECT_EQ(clips,
            (Strings{"clip (0, 0, 100, 100)", "clip (0, 0, 100, 100)", "clip (10, 10, 30, 30)"}));

  // Under the context's transform, the rectangle and the parent's bounds are carried with it.
  graphics.Reset();
  const Coord3x3Matrix doubled = Coord3x3Matrix::CreateAffineScale(2, 2);
  IViewBackEnd::RenderContext context(&doubled);
  Render({{0, 0, 50, 50}}, context);
  EXPECT_EQ(graphics.Lines("clip "),
            (Strings{"clip (0, 0, 100, 100)", "clip (0, 0, 200, 200)", "clip (20, 20, 60, 60)"}));
  EXPECT_EQ(graphics.Lines("transform "),
            (Strings{"transform (2, 0, 0, 0, 2, 0)", "transform (2, 0, 20, 0, 2, 20)",
                     "transform (2, 0, 30, 0, 2, 30)"}));

  // Not clipped by the parent, or a parent without explicit bounds: no clip of its own.
  graphics.Reset();
  a1->SetClippedByParent(false);
  a->SetClippedByParent(false);
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(graphics.Lines("clip "), Strings{"clip (0, 0, 100, 100)"});
}

TEST_F(RenderingPassTest, APassBracketsItsRenderingAndRestoresTheRenderingGraphics) {
  Pictor *pictor = top->GetPictor();
  NullGraphics earlier;
  pictor->SetCurrentRenderingGraphics(&earlier);
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(a->renderingGraphicsWhileDrawing, &graphics);
  EXPECT_EQ(b1->renderingGraphicsWhileDrawing, &graphics);
  EXPECT_EQ(pictor->GetCurrentRenderingGraphics(), &earlier);
  EXPECT_EQ(graphics.GetRenderContext(), nullptr);
  EXPECT_EQ(top->begun, 1);
  EXPECT_EQ(top->ended, 1);
  IViewBackEnd::RenderContext context;
  Render({{0, 0, 100, 100}}, context);
  EXPECT_EQ(a1->renderContextWhileDrawing, &context);
  EXPECT_EQ(graphics.GetRenderContext(), nullptr);
  EXPECT_EQ(top->begun, 1) << "a context without a back end brackets nothing";
  for (RenderProbe *view : {a.get(), a1.get(), b.get(), b1.get()})
    EXPECT_EQ(view->renders, 2) << view->name;

  // A back end that does not begin is not asked to end.
  top->beginAnswer = false;
  Render({{0, 0, 100, 100}});
  EXPECT_EQ(top->begun, 2);
  EXPECT_EQ(top->ended, 1);
  pictor->SetCurrentRenderingGraphics(nullptr);
}

TEST_F(RenderingPassTest, NothingIsDrawnForAnEmptyListOrAnExcludedFirstView) {
  Render({});
  EXPECT_TRUE(graphics.log.empty());

  top->SetUserFlags(0x8);
  IViewBackEnd::RenderContext context;
  context.excludedUserFlags = 0x8;
  Render({{0, 0, 100, 100}}, context);
  EXPECT_EQ(Drawn(), (Strings{"a", "a1", "b", "b1"}));
  EXPECT_TRUE(graphics.Lines("transform (1, 0, 0, 0, 1, 0)").empty()) << "top itself drew";
}

TEST_F(RenderingPassTest, PrintViewDrawsTheExplicitBoundsThroughTheSamePass) {
  a->PrintView(&graphics);
  EXPECT_EQ(graphics.Lines("draw "),
            (Strings{"draw a (0, 0, 30, 30)", "draw a1 (-5, -5, 30, 30)"}));
  EXPECT_EQ(graphics.depth, 0);
  EXPECT_EQ(top->begun, 1);
  EXPECT_EQ(graphics.GetRenderContext(), nullptr);

  // Without explicit bounds, the top-most view's frame taken into the view.
  auto plain = IView::Create<BaseView>();
  auto inside = RenderProbe::Make("inside", {0, 0, 10, 10});
  plain->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(20, 30));
  b->AddChild(plain);
  plain->AddChild(inside);
  inside->SetClippedByParent(false);
  graphics.Reset();
  plain->PrintView(&graphics);
  EXPECT_EQ(graphics.Lines("draw "), Strings{"draw inside (-80, -90, 100, 100)"});
}

TEST_F(RenderingPassTest, RenderViewsDrawsEachViewWithTheHostViewsBelowIt) {
  NSRef<NSView *> hostView = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  b1->SetNativeView(hostView.get());
  top->RenderViews({b.get(), a.get()}, &graphics, top.get(), {0, 0, 100, 100});
  EXPECT_EQ(Drawn(), (Strings{"b", "b1", "a", "a1"}));
  EXPECT_EQ(graphics.depth, 0);
  b1->SetNativeView(nullptr);
}

} // namespace
