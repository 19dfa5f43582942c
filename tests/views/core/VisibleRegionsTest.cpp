// Which part of a view can be seen: accurate visible bounds under nested clipping ancestors, with
// and without explicit bounds, hidden ancestors and orphans, the cached minimum update rectangle,
// and the visible area of a whole subtree below a clip view.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "host/support/GeometryText.h"

#include <gtest/gtest.h>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

// A view whose bounds for visibility the test changes without telling it.
class SilentBoundsView : public BaseBackedView {
public:
  CoordRect GetExplicitBoundsForVisibility() const override { return forVisibility; }
  CoordRect forVisibility;
};

std::shared_ptr<BaseView> PlainView(const Coord3x3Matrix &transform = Coord3x3Matrix::kIdentity) {
  auto view = IView::Create<BaseView>();
  view->SetAffineTransform(transform);
  return view;
}

// top (0, 0, 100, 100) holds p (10, 10, 50, 50); p holds q at (20, 20, 60, 60), a view g
// without explicit bounds moved by (5, 5) that holds r (0, 0, 100, 100), and s at (70, 0, 20, 10)
// which p does not clip.
class VisibleRegionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    top = TestTopLevelView::Make({0, 0, 100, 100});
    p = RenderProbe::Make("p", {10, 10, 50, 50});
    q = RenderProbe::Make("q", {20, 20, 60, 60});
    g = PlainView(Coord3x3Matrix::CreateAffineTranslation(5, 5));
    r = RenderProbe::Make("r", {0, 0, 100, 100});
    s = RenderProbe::Make("s", {70, 0, 20, 10});
    top->AddChild(p);
    p->AddChild(q);
    p->AddChild(g);
    g->AddChild(r);
    p->AddChild(s);
    s->SetClippedByParent(false);
  }

  std::shared_ptr<TestTopLevelView> top;
  std::shared_ptr<RenderProbe> p, q, r, s;
  std::shared_ptr<BaseView> g;
};

TEST_F(VisibleRegionsTest, VisibleBoundsAreWhatTheClippingAncestorsLeave) {
  const struct {
    IView *view;
    CoordRect expected;
  } cases[] = {
      {top.get(), {0, 0, 100, 100}},
      {p.get(), {0, 0, 50, 50}},
      // Cut by p on the right and at the bottom.
      {q.get(), {0, 0, 30, 30}},
      // g has no explicit bounds: it passes p's rectangle on.
      {g.get(), {-5, -5, 50, 50}},
      {r.get(), {0, 0, 45, 45}},
      // Not clipped by p: bounded by p's clipping ancestor, the top-level view.
      {s.get(), {0, 0, 20, 10}},
  };
  for (const auto &testCase : cases) {
    CoordRect visible;
    ASSERT_TRUE(testCase.view->GetVisibleBounds_Accurate(visible)) << testCase.view->DebugStr();
    EXPECT_EQ(visible, testCase.expected) << testCase.view->DebugStr();
  }
}

TEST_F(VisibleRegionsTest, NothingIsVisibleInAHiddenAncestorOutsideTheClipOrInAnOrphan) {
  CoordRect visible{1, 2, 3, 4};
  p->SetVisible(false);
  for (IView *view : std::initializer_list<IView *>{p.get(), q.get(), g.get(), r.get(), s.get()})
    EXPECT_FALSE(view->GetVisibleBounds_Accurate(visible)) << view->DebugStr();
  EXPECT_EQ(visible, (CoordRect{1, 2, 3, 4}));
  p->SetVisible(true);

  // Entirely outside what the top-level view shows.
  s->SetFrame({150, 0, 20, 10}, CoordRect::kZero, Zenth::Coord::kZero);
  EXPECT_FALSE(s->GetVisibleBounds_Accurate(visible));

  auto orphan = RenderProbe::Make("orphan", {0, 0, 10, 10});
  auto orphansChild = RenderProbe::Make("child", {0, 0, 5, 5});
  orphan->AddChild(orphansChild);
  EXPECT_FALSE(orphan->GetVisibleBounds_Accurate(visible));
  EXPECT_FALSE(orphansChild->GetVisibleBounds_Accurate(visible));
  q->RemoveFromParent();
  EXPECT_FALSE(q->GetVisibleBounds_Accurate(visible));
}

TEST_F(VisibleRegionsTest, TheMinimumUpdateRectangleIsCachedUntilVisibleBoundsChange) {
  auto silent = IView::Create<SilentBoundsView>();
  silent->SetExplicitBounds({0, 0, 40, 40});
  silent->forVisibility = {0, 0, 40, 40};
  p->AddChild(silent);
  CoordRect inTop;
  ASSERT_TRUE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  EXPECT_EQ(inTop, (CoordRect{10, 10, 40, 40}));

  silent->forVisibility = {0, 0, 10, 10};
  ASSERT_TRUE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  EXPECT_EQ(inTop, (CoordRect{10, 10, 40, 40})) << "the cached rectangle";
  ASSERT_TRUE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView_uncached(inTop, top.get()));
  EXPECT_EQ(inTop, (CoordRect{10, 10, 10, 10}));

  silent->MarkVisibleBoundsChanged();
  ASSERT_TRUE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  EXPECT_EQ(inTop, (CoordRect{10, 10, 10, 10}));

  // A view that cannot be seen caches nothing, and is seen again once it can be.
  silent->forVisibility = {100, 100, 10, 10};
  silent->MarkVisibleBoundsChanged();
  EXPECT_FALSE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  EXPECT_FALSE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  silent->forVisibility = {0, 0, 5, 5};
  ASSERT_TRUE(silent->GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top.get()));
  EXPECT_EQ(inTop, (CoordRect{10, 10, 5, 5}));
}

TEST_F(VisibleRegionsTest, MovingAClippingAncestorRefreshesTheCachedRectangle) {
  CoordRect visible;
  ASSERT_TRUE(q->GetVisibleBounds_Accurate(visible));
  EXPECT_EQ(visible, (CoordRect{0, 0, 30, 30}));
  p->SetFrame({0, 0, 80, 80}, CoordRect::kZero, Zenth::Coord::kZero);
  ASSERT_TRUE(q->GetVisibleBounds_Accurate(visible));
  EXPECT_EQ(visible, (CoordRect{0, 0, 60, 60}));
}

TEST_F(VisibleRegionsTest, ASubtreeWithoutExplicitBoundsBelowTheClipViewIsUnbounded) {
  auto clipView = PlainView(), inner = PlainView(), leaf = PlainView();
  top->AddChild(clipView);
  clipView->AddChild(inner);
  inner->AddChild(leaf);
  CoordRect rect{7, 7, 7, 7};
  bool unbounded = false;
  EXPECT_TRUE(leaf->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      clipView.get(), rect, unbounded, false));
  EXPECT_TRUE(unbounded);

  // A view with explicit bounds on the way bounds everything below it.
  auto bounded = RenderProbe::Make("bounded", {5, 5, 20, 20});
  inner->AddChild(bounded);
  bounded->AddChild(leaf);
  EXPECT_TRUE(leaf->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      clipView.get(), rect, unbounded, false));
  EXPECT_FALSE(unbounded);
  EXPECT_EQ(rect, (CoordRect{5, 5, 20, 20}));
}

TEST_F(VisibleRegionsTest, TheVisibleAreaOfASubtreeIsTheUnionOfItsBoundedViews) {
  auto holder = PlainView();
  holder->SetDoesDrawContent(false);
  auto e1 = RenderProbe::Make("e1", {10, 10, 10, 10});
  auto e2 = RenderProbe::Make("e2", {50, 50, 10, 10});
  // Not clipped by the holder and partly outside the clip view.
  auto e3 = RenderProbe::Make("e3", {90, 90, 20, 20});
  e3->SetClippedByParent(false);
  top->AddChild(holder);
  for (auto &child : {e1, e2, e3})
    holder->AddChild(child);
  CoordRect rect;
  bool unbounded = true;
  EXPECT_TRUE(holder->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      top.get(), rect, unbounded, false));
  EXPECT_FALSE(unbounded);
  EXPECT_EQ(rect, (CoordRect{10, 10, 90, 90}));

  // Hidden or orphaned, nothing.
  holder->SetVisible(false);
  EXPECT_FALSE(holder->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      top.get(), rect, unbounded, false));
  holder->SetVisible(true);
  holder->RemoveFromParent();
  EXPECT_FALSE(holder->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      holder.get(), rect, unbounded, false));
  // The holder has no explicit bounds, but each view below it has.
  EXPECT_TRUE(holder->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      holder.get(), rect, unbounded, true));
  EXPECT_FALSE(unbounded);
  EXPECT_EQ(rect, (CoordRect{10, 10, 100, 100}));
}

} // namespace
