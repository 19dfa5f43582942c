// Base views: the tree and its z-order, frames and transforms between any two views, derived
// bounds and viewports, hit walks, cursors, visibility, and callback chains.
#include "ViewTestSupport.h"

#include "views/core/BasicViewCallbackChain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// Lists the children in z-order, back to front: the last entry is the one that is hit first. The
// raw pointers own nothing, so the result is good only while the tree keeps the children alive.
std::vector<IView *> Children(const IView &view) {
  std::vector<IView *> children;
  for (const std::shared_ptr<IView> &child : view.GetChildren())
    children.push_back(child.get());
  return children;
}

// Points that went through a scale or an inverse transform may carry rounding errors, so they are
// compared to within 1e-9.
void ExpectNear(const CoordPoint &actual, const CoordPoint &expected) {
  EXPECT_NEAR(actual.x.Value(), expected.x.Value(), 1e-9);
  EXPECT_NEAR(actual.y.Value(), expected.y.Value(), 1e-9);
}

TEST(BaseViewTreeTest, AddingMovesAChildOnceAndRemovingReleasesIt) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto first = ProbeView::Make(), second = ProbeView::Make(), child = ProbeView::Make();
  top->AddChild(first);
  top->AddChild(second);
  first->AddChild(child);
  EXPECT_FALSE(child->IsOrphaned());
  // Adding a child that has another parent moves it out of that parent, and adding it again to the
  // same one must not list it twice.
  second->AddChild(child);
  second->AddChild(child);
  EXPECT_TRUE(first->GetChildren().empty());
  EXPECT_EQ(Children(*second), std::vector<IView *>{child.get()});
  EXPECT_EQ(child->GetParent(), second.get());
  EXPECT_TRUE(second->HasChild(child.get()));
  EXPECT_TRUE(child->IsDescendantOf(top.get()));
  EXPECT_TRUE(top->IsAncestorOf(child.get()));
  EXPECT_EQ(child->GetTopMostView(), top.get());
  EXPECT_EQ(child->GetTopMostViewBackEnd(), top.get());
  EXPECT_TRUE(top->IsTopLevelView());
  EXPECT_FALSE(second->IsTopLevelView());

  std::weak_ptr<ProbeView> watched = child;
  child.reset();
  // lock() returns a temporary owner that is gone by the end of this line, which leaves the parent
  // as the last owner. RemoveFromParent therefore destroys the view, and leaving must not be used
  // after it.
  IView *leaving = watched.lock().get();
  leaving->RemoveFromParent();
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(second->GetChildren().empty());
}

TEST(BaseViewTreeTest, ASubtreeLearnsWhetherItIsShownWhenItMoves) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto branch = ProbeView::Make(), leaf = ProbeView::Make();
  branch->AddChild(leaf);
  // A parent alone is not enough: the branch hangs in no top-level view, so its leaf counts as
  // orphaned until the whole branch is added.
  EXPECT_TRUE(leaf->IsOrphaned());
  top->AddChild(branch);
  EXPECT_FALSE(leaf->IsOrphaned());
  EXPECT_EQ(leaf->GetTopLevelViewBackEnd(), top.get());
  branch->RemoveFromParent();
  EXPECT_TRUE(leaf->IsOrphaned());
  // The two queries part here: the topmost view is simply the root of the tree, while the
  // top-level one must be a window's view and is null without it.
  EXPECT_EQ(leaf->GetTopMostView(), branch.get());
  EXPECT_EQ(leaf->GetTopLevelViewBackEnd(), nullptr);
}

TEST(BaseViewTreeTest, ZOrderMovesChildrenAndIgnoresWhatCannotMove) {
  auto parent = ProbeView::Make();
  auto a = ProbeView::Make(), b = ProbeView::Make(), c = ProbeView::Make();
  auto stranger = ProbeView::Make(), inserted = ProbeView::Make();
  for (auto &child : {a, b, c})
    parent->AddChild(child);
  using Order = std::vector<IView *>;
  // c is already in front and a already at the back, so these four calls have nowhere to move
  // them, and stranger is no child at all. The order has to come out unchanged.
  parent->BringChildViewToFront(c.get());
  parent->SendChildViewToBack(a.get());
  parent->BringChildViewForward(c.get());
  parent->SendChildViewBackward(a.get());
  parent->BringChildViewToFront(stranger.get());
  EXPECT_EQ(Children(*parent), (Order{a.get(), b.get(), c.get()}));
  EXPECT_EQ(b->GetNextSibling(), c.get());
  EXPECT_EQ(b->GetPreviousSibling(), a.get());
  EXPECT_EQ(c->GetNextSibling(), nullptr);

  parent->BringChildViewToFront(a.get());
  EXPECT_EQ(Children(*parent), (Order{b.get(), c.get(), a.get()}));
  parent->SendChildViewToBack(a.get());
  EXPECT_EQ(Children(*parent), (Order{a.get(), b.get(), c.get()}));
  // Forward and backward move by one place, unlike front and back: a, b, c becomes b, a, c, and
  // moving c back then gives b, c, a.
  parent->BringChildViewForward(a.get());
  EXPECT_EQ(Children(*parent), (Order{b.get(), a.get(), c.get()}));
  parent->SendChildViewBackward(c.get());
  EXPECT_EQ(Children(*parent), (Order{b.get(), c.get(), a.get()}));

  parent->InsertChildViewAboveChildView(inserted.get(), b.get());
  EXPECT_EQ(Children(*parent), (Order{b.get(), inserted.get(), c.get(), a.get()}));
  parent->InsertChildViewBelowChildView(inserted.get(), b.get()); // already a child: nothing
  parent->InsertChildViewBelowChildView(stranger.get(), inserted.get());
  EXPECT_EQ(Children(*parent), (Order{b.get(), stranger.get(), inserted.get(), c.get(), a.get()}));
  EXPECT_EQ(stranger->GetParent(), parent.get());
  auto other = ProbeView::Make();
  // The reference view is a temporary that lives until the end of this statement. As it is no
  // child of parent, there is no place to insert at, and other stays without a parent.
  parent->InsertChildViewAboveChildView(other.get(), ProbeView::Make().get()); // not a sibling
  EXPECT_EQ(other->GetParent(), nullptr);
}

TEST(BaseViewGeometryTest, SetFramePlacesTheBoundsOntoTheFrame) {
  auto view = IView::Create<ProbeView>();
  // Zero bounds stand for bounds of the frame's size at the origin, so the transform is a plain
  // move by (10, 20).
  view->SetFrame({10, 20, 100, 50}, CoordRect::kZero, 0);
  EXPECT_EQ(view->GetExplicitBounds(), CoordRect(0, 0, 100, 50));
  EXPECT_EQ(view->GetAffineTransform(), Coord3x3Matrix::CreateAffineTranslation(10, 20));

  // Bounds of another size scale them onto the frame; a zero height keeps the current scale.
  view->SetFrame({10, 20, 100, 50}, {0, 0, 50, 25}, 0);
  // Bounds of 50 by 25 on a frame of 100 by 50 give a scale of 2, so (50, 25) goes to (100, 50)
  // and, moved by (10, 20), to (110, 70).
  ExpectNear(view->GetAffineTransform().TransformPoint({50, 25}), {110, 70});
  view->SetFrame({0, 0, 100, 100}, {0, 0, 50, 0}, 0);
  // The vertical scale is still 2 from the call before, so a frame height of 100 gives a bounds
  // height of 100 / 2 = 50.
  EXPECT_EQ(view->GetExplicitBounds(), CoordRect(0, 0, 50, 50));

  auto parent = ProbeView::Make({0, 0, 200, 200});
  parent->AddChild(view);
  view->SetFrame({10, 20, 40, 20}, CoordRect::kZero, 90);
  // Whatever the last argument of 90 does to the transform, the frame read back has to be the one
  // asked for, up to rounding.
  CoordRect frame = view->GetFrame();
  EXPECT_NEAR(frame.x.Value(), 10, 1e-9);
  EXPECT_NEAR(frame.width.Value(), 40, 1e-9);
  EXPECT_NEAR(frame.height.Value(), 20, 1e-9);

  view->SetFrameOrigin({30, 40}, {0, 0}, 0);
  EXPECT_EQ(view->GetFrame().x.Value(), 30);
  view->SetFrameSize({60, 10}, {60, 10}, 0);
  // The size call keeps the origin set just before it, so the frame combines both.
  EXPECT_EQ(view->GetFrame(), CoordRect(30, 40, 60, 10));
}

TEST(BaseViewGeometryTest, ATranslationIsChangeKindZeroAndAScaleKindOne) {
  auto view = IView::Create<ProbeView>();
  view->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(5, 5));
  // Setting an equal transform again reports nothing, which is why three calls leave two changes.
  view->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(5, 5));
  view->SetAffineTransform(Coord3x3Matrix::CreateAffineScale(2, 2));
  EXPECT_EQ(view->changesAsAncestor,
            (std::vector<AncestorChange>{kAncestorTransformMoved, kAncestorTransformRescaled}));
}

TEST(BaseViewGeometryTest, TransformsBetweenViewsFollowEveryRoute) {
  auto top = TestTopLevelView::Make({0, 0, 500, 500});
  auto outer = ProbeView::Make({100, 50, 200, 200}), inner = ProbeView::Make({10, 20, 50, 50});
  auto cousin = ProbeView::Make({300, 300, 50, 50});
  top->AddChild(outer);
  outer->AddChild(inner);
  top->AddChild(cousin);

  // Going up adds the origins: (1, 1) + (10, 20) + (100, 50) = (111, 71). The line below goes down
  // the same route and has to undo it.
  ExpectNear(inner->GetPointInTermsOfView(top.get(), {1, 1}), {111, 71});
  ExpectNear(top->GetPointInTermsOfView(inner.get(), {111, 71}), {1, 1});
  // Between branches the route goes up to the shared ancestor and down again: inner's origin is at
  // (110, 70) in top, less cousin's (300, 300) gives (-190, -230).
  ExpectNear(inner->GetPointInTermsOfView(cousin.get(), {0, 0}), {-190, -230});
  EXPECT_EQ(inner->GetBoundingRectOfRectInTermsOfView(outer.get(), {0, 0, 5, 5}),
            CoordRect(10, 20, 5, 5));

  // Cached transforms follow an ancestor that moves.
  outer->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(0, 0));
  ExpectNear(inner->GetPointInTermsOfView(top.get(), {1, 1}), {11, 21});
  ExpectNear(top->GetPointInTermsOfView(inner.get(), {11, 21}), {1, 1});

  // Two windows meet on the screen.
  auto otherTop = TestTopLevelView::Make({0, 0, 500, 500});
  otherTop->screenOrigin = {1000, 0};
  auto stranger = ProbeView::Make({5, 5, 50, 50});
  otherTop->AddChild(stranger);
  // outer now stands at the origin, so (2, 3) in inner is (12, 23) on the screen. stranger's
  // origin is at 1000 + 5 = 1005 across and 5 down, which gives (-993, 18).
  ExpectNear(inner->GetPointInTermsOfView(stranger.get(), {2, 3}), {12 - 1005, 23 - 5});
  ExpectNear(stranger->GetPointInTermsOfView(inner.get(), {12 - 1005, 23 - 5}), {2, 3});
}

TEST(BaseViewGeometryTest, BoundsDeriveFromAncestorsAndVisibleBoundsFromClippingOnes) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto panel = ProbeView::Make({10, 10, 50, 50});
  auto group = IView::Create<BaseView>(); // no bounds of its own
  auto item = ProbeView::Make({40, 40, 30, 30});
  top->AddChild(panel);
  panel->AddChild(group);
  group->AddChild(item);
  EXPECT_EQ(group->GetBounds(), CoordRect(0, 0, 50, 50));
  EXPECT_EQ(group->GetFrame(), CoordRect(0, 0, 50, 50));
  EXPECT_EQ(item->GetBounds(), CoordRect(0, 0, 30, 30));
  // item spans 40 to 70 in a panel that ends at 50, so 10 units in each direction remain visible.
  EXPECT_EQ(item->GetVisibleBounds(), CoordRect(0, 0, 10, 10));
  EXPECT_EQ(item->GetBoundsInTermsOfTopMostView(), CoordRect(50, 50, 30, 30));
  panel->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(0, 0));
  EXPECT_EQ(item->GetBoundsInTermsOfTopMostView(), CoordRect(40, 40, 30, 30));

  // Unclipped views take the bounds of every ancestor up to the first clipped one.
  auto unbounded = IView::Create<BaseView>();
  group->AddChild(unbounded);
  // group reports 50 by 50 but has those bounds from panel, not of its own, and a clipped view
  // below it does not inherit them.
  EXPECT_EQ(unbounded->GetBounds(), CoordRect::kZero);
  unbounded->SetClippedByParent(false);
  EXPECT_EQ(unbounded->GetBounds(), CoordRect(0, 0, 50, 50));
  group->SetClippedByParent(false);
  panel->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(10, 10));
  // With group unclipped as well, the walk goes on past panel to top. Its 100 by 100 bounds start
  // at (-10, -10) as seen from a panel at (10, 10), and they take in panel's own 50 by 50.
  EXPECT_EQ(unbounded->GetBounds(), CoordRect(-10, -10, 100, 100));
  EXPECT_EQ(IView::Create<BaseView>()->GetBounds(), CoordRect::kZero);
}

TEST(BaseViewGeometryTest, TheViewportIsTheParentsBoundsSeenFromTheView) {
  auto parent = ProbeView::Make({0, 0, 100, 100});
  auto content = ProbeView::Make({0, 0, 400, 400});
  parent->AddChild(content);
  content->SetViewportOrigin({50, 30});
  EXPECT_EQ(content->GetViewportBounds(), CoordRect(50, 30, 100, 100));
  content->SetViewportBounds({0, 0, 200, 200});
  EXPECT_EQ(content->GetViewportBounds(), CoordRect(0, 0, 200, 200));
  // A viewport of 200 has to fit into the parent's 100, so the view is scaled by a half and (200,
  // 200) lands on (100, 100).
  ExpectNear(content->GetAffineTransform().TransformPoint({200, 200}), {100, 100});
  content->SetViewportSize({100, 0}); // a zero height keeps the current scale
  // The width of 100 sets the horizontal scale to 1, while the height keeps its half scale and so
  // shows 100 / 0.5 = 200.
  EXPECT_EQ(content->GetViewportBounds(), CoordRect(0, 0, 100, 200));
  parent->SetViewportOrigin({5, 5}); // a root has no viewport to move
  EXPECT_EQ(parent->GetViewportBounds(), CoordRect(0, 0, 100, 100));
}

class HitWalkTest : public testing::Test {
protected:
  void SetUp() override {
    // Children added later lie in front, so this order makes front cover back where they overlap.
    // overhang spans 90 to 130 and is unclipped, so that it can be hit beyond top's edge at 100.
    top->AddChild(back);
    top->AddChild(front);
    front->AddChild(inner);
    top->AddChild(overhang);
    overhang->SetClippedByParent(false);
  }

  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> back = ProbeView::Make({0, 0, 60, 60});
  std::shared_ptr<ProbeView> front = ProbeView::Make({20, 20, 60, 60});
  std::shared_ptr<ProbeView> inner = ProbeView::Make({10, 10, 10, 10});
  // Reaches out beyond the top-level view.
  std::shared_ptr<ProbeView> overhang = ProbeView::Make({90, 90, 40, 40});
};

TEST_F(HitWalkTest, TheFrontMostViewUnderThePointWins) {
  // (35, 35) is (15, 15) inside front, which falls in inner's 10 to 20. (25, 25) is (5, 5) there
  // and misses inner, so front itself is hit.
  EXPECT_EQ(top->GetViewHit({35, 35}), inner.get());
  EXPECT_EQ(top->GetViewHit({25, 25}), front.get());
  EXPECT_EQ(top->GetViewHit({5, 5}), back.get());
  EXPECT_EQ(top->GetViewHit({95, 5}), top.get());
  // The point lies outside top's bounds, yet the walk must still try the unclipped child; (120, 5)
  // misses that child too and hits nothing.
  EXPECT_EQ(top->GetViewHit({120, 120}), overhang.get());
  EXPECT_EQ(top->GetViewHit({120, 5}), nullptr);
  front->SetVisible(false);
  // Hiding front takes inner out of the walk with it, so the point falls through to back.
  EXPECT_EQ(top->GetViewHit({35, 35}), back.get());
  top->SetVisible(false);
  EXPECT_EQ(top->GetViewHit({35, 35}), nullptr);
}

TEST_F(HitWalkTest, AllViewsHitListsDescendantsFirstAndFrontMostFirst) {
  std::list<IView *> hit;
  IViewVisitor visitor;
  top->GetAllViewsHit({25, 25, 20, 20}, visitor, false, hit);
  // The area spans 25 to 45 and touches inner at 30 to 40, front at 20 to 80 and back at 0 to 60,
  // but not overhang, which starts at 90.
  EXPECT_EQ(hit, (std::list<IView *>{inner.get(), front.get(), back.get(), top.get()}));
  hit.clear();
  top->GetAllViewsHit({25, 25, 20, 20}, visitor, true, hit); // only views lying inside
  // Of these only inner lies wholly within 25 to 45; the others reach beyond it.
  EXPECT_EQ(hit, (std::list<IView *>{inner.get()}));
}

TEST(BaseViewOptionsTest, NoCursorUpTheChainIsTwentySix) {
  auto parent = ProbeView::Make(), child = ProbeView::Make();
  parent->AddChild(child);
  child->SetDefaultCursor(3);
  // The child's cursor is stored but not enabled, and so is not expressed. The search goes up the
  // parents and ends with the value for no cursor.
  EXPECT_EQ(child->GetMouseCursor(), IView::kNoCursorExpressed);
  EXPECT_EQ(child->GetMouseCursor(), 26);
  parent->SetDefaultCursor(5);
  parent->SetDefaultCursorEnabled(true);
  // The child's own cursor is still not enabled, so the nearest enabled one up the chain answers;
  // enabling the child's lets it win over the parent's.
  EXPECT_EQ(child->GetMouseCursor(), 5);
  child->SetDefaultCursorEnabled(true);
  EXPECT_EQ(child->GetMouseCursor(), 3);
  EXPECT_TRUE(child->IsEnterLeaveEventReceived({0, 0}));
}

TEST(BaseViewOptionsTest, ShowingAgainRestoresTheRequestedRedisplay) {
  auto view = ProbeView::Make();
  view->SetVisible(false);
  EXPECT_FALSE(view->DoesAutoRedisplayOnGeometryChange());
  view->SetAutoRedisplayOnGeometryChange(true); // stays off while hidden
  EXPECT_FALSE(view->DoesAutoRedisplayOnGeometryChange());
  view->changesAsAncestor.clear();
  // Hiding a view that is already hidden changes nothing and must not notify anyone.
  view->SetVisible(false);
  EXPECT_TRUE(view->changesAsAncestor.empty());
  view->SetVisible(true);
  // The request made while hidden was remembered, not dropped, and takes effect now that the view
  // is shown.
  EXPECT_TRUE(view->DoesAutoRedisplayOnGeometryChange());
  EXPECT_EQ(view->changesAsAncestor, std::vector<AncestorChange>{kAncestorVisibilityChanged});
  view->SetAutoRedisplayOnGeometryChange(false);
  view->SetVisible(false);
  view->SetVisible(true);
  // Hiding and showing bring back the last requested value, so a redisplay that was turned off is
  // not turned on by the round trip.
  EXPECT_FALSE(view->DoesAutoRedisplayOnGeometryChange());

  view->SetUserFlags(0x1ff);
  // The user flags keep eight bits: 0x1ff loses its ninth bit and reads back as 0xff.
  EXPECT_EQ(view->GetUserFlags(), 0xffu);
  view->SetDescendentsExcludedFromRenderByUserFlags(0x3c);
  EXPECT_EQ(view->GetDescendentsExcludedFromRenderByUserFlags(), 0x3cu);
  // The exclusion flags start at bit 18 of the shared flag word. The exact match also shows that
  // no user flag reaches that far and that nothing is set above them.
  EXPECT_EQ(view->FlagWord() >> 18, 0x3cu);
}

TEST(BaseViewOptionsTest, GeometryObserversHearOfChangesWhileTheyLive) {
  auto observed = ProbeView::Make(), observer = ProbeView::Make(), gone = ProbeView::Make();
  observed->ObserveGeometryChanges(observer.get());
  // Observing twice counts once: the bounds change below is heard a single time.
  observed->ObserveGeometryChanges(observer.get());
  observed->ObserveGeometryChanges(gone.get());
  // Observing does not keep the observer alive, and one that has died is passed over when the next
  // change is reported.
  gone.reset();
  observed->SetExplicitBounds({0, 0, 20, 20});
  EXPECT_EQ(observer->observedChanges, std::vector<IView *>{observed.get()});
  observed->UnObserveGeometryChanges(observer.get());
  observed->SetAffineTransform(Coord3x3Matrix::CreateAffineTranslation(1, 1));
  // One call ended the observation although it was asked for twice, so the move is not heard.
  EXPECT_EQ(observer->observedChanges.size(), 1u);
}

// The data pointer has to be the vector given to AddCallback. The view is not used, which lets the
// test invoke the chain with null.
void CountCall(IView *, int code, void *data) {
  static_cast<std::vector<int> *>(data)->push_back(code);
}

TEST(BasicViewCallbackChainTest, ACallbackAddedTwiceRunsTwiceAndIsRemovedWhole) {
  BasicViewCallbackChain chain;
  std::vector<int> first, second;
  // An entry is told apart by function and data together: the same function with another vector is
  // a separate callback.
  chain.AddCallback(CountCall, &first);
  chain.AddCallback(CountCall, &second);
  chain.AddCallback(CountCall, &first);
  chain.InvokeCallbacks(nullptr, 7);
  EXPECT_EQ(first, (std::vector<int>{7, 7}));
  EXPECT_EQ(second, std::vector<int>{7});
  // A single removal takes out both entries for first and leaves second, which has the same
  // function but other data, in place.
  chain.RemoveCallback(CountCall, &first);
  chain.InvokeCallbacks(nullptr, 8);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second, (std::vector<int>{7, 8}));
  chain.ClearCallbacks();
  chain.InvokeCallbacks(nullptr, 9);
  EXPECT_EQ(second.size(), 2u);
}

} // namespace
