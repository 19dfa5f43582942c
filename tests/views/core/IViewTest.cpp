// What every view does: its state when new, hit tests on its bounds, autoresizing, invalidation
// towards the owner of its host view, traversal, debug text and the input-method forwarding.
#include "ViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"
#include "views/core/Pictor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;

// The search goes on one character after each match and not after its end, so overlapping matches
// count as well: "aa" is found twice in "aaa".
int Occurrences(const std::string &text, const std::string &part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(IViewTest, ANewViewIsAttachedVisibleOrphanedAndDrawsItsContent) {
  auto view = IView::Create<ProbeView>();
  // Comparing the whole flag word catches a changed default even for a flag that has no getter
  // checked below.
  EXPECT_EQ(view->FlagWord(), 0x6b16u);
  EXPECT_GT(view->ID(), 0u);
  EXPECT_EQ(view->GetPictor(), Pictor::GetDefaultInstance());
  EXPECT_EQ(view->GetAffineTransform(), Zenth::Coord3x3Matrix::kIdentity);
  EXPECT_TRUE(view->IsVisible());
  EXPECT_TRUE(view->IsClippedByParent());
  EXPECT_TRUE(view->IsOrphaned());
  EXPECT_TRUE(view->Automation_IsIgnored());
  EXPECT_TRUE(view->DoesDrawContent());
  EXPECT_TRUE(view->DoesAutoRedisplayOnGeometryChange());
  EXPECT_FALSE(view->HasExplicitBounds());
  // A view without bounds answers the zero rectangle, which a view could also have been given.
  // HasExplicitBounds() is what tells the two cases apart.
  EXPECT_EQ(view->GetBounds(), CoordRect::kZero);
}

// A view can find its shared owner from a plain pointer whether IView::Create or std::make_shared
// built it. A null pointer, or a view without a shared owner, gives null and no error.
TEST(IViewTest, TheWeakSelfNamesTheSharedOwnerWhereverItComesFrom) {
  auto created = IView::Create<ProbeView>();
  auto madeShared = std::make_shared<ProbeView>();
  for (const std::shared_ptr<ProbeView> &owner : {created, madeShared}) {
    EXPECT_EQ(IView::GetSharedPtr(owner.get()), owner);
    EXPECT_EQ(owner->GetWeakSelf().lock(), owner);
  }
  ProbeView unowned;
  EXPECT_EQ(IView::GetSharedPtr(&unowned), nullptr);
  std::weak_ptr<IView> empty;
  const std::weak_ptr<IView> weakSelf = unowned.GetWeakSelf();
  // Neither pointer ordering before the other means that they share the same owner, here none.
  // This is stricter than a null lock(), which an expired pointer would give too.
  EXPECT_FALSE(weakSelf.owner_before(empty) || empty.owner_before(weakSelf));
  EXPECT_EQ(IView::GetSharedPtr<ProbeView>(nullptr), nullptr);
}

// Bounds are half open: 0 belongs to the view and 10 does not, so a point on the border between
// two adjoining views falls in just one of them.
TEST(IViewTest, HitTestsIncludeTheLeftAndTopEdgesOnly) {
  auto view = ProbeView::Make({0, 0, 10, 10});
  struct {
    CoordPoint point;
    bool inside;
  } points[] = {{{0, 0}, true}, {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false}};
  for (const auto &item : points)
    EXPECT_EQ(view->DoesContain(item.point), item.inside) << item.point.x.Value();
  EXPECT_TRUE(view->DoesIntersect({9, 9, 5, 5}));
  EXPECT_FALSE(view->DoesIntersect({10, 0, 5, 5}));
  // With true the rectangle has to enclose the view, and the same edge rule applies to it: the
  // view's corner (10, 10) is outside a 10 x 10 rectangle but inside an 11 x 11 one. With false it
  // is enough that the two overlap.
  EXPECT_FALSE(view->HitTest(CoordRect(0, 0, 10, 10), true));
  EXPECT_TRUE(view->HitTest(CoordRect(0, 0, 11, 11), true));
  EXPECT_TRUE(view->HitTest(CoordRect(0, 0, 10, 10), false));
}

// The growth is divided equally among the parts the mask names: 1 is the margin before the view, 2
// its width and 4 the margin after it. Mask 3 gives 15 each to margin and width, so x is 10 + 15 =
// 25 and the width 115; mask 7 gives 10 to each part, so x is 20 and the width 110.
TEST(IViewTest, AutoresizingSharesTheParentsGrowthAmongTheFlexibleParts) {
  struct {
    unsigned mask;
    double x, width;
  } cases[] = {{1, 40, 100}, {2, 10, 130}, {3, 25, 115}, {5, 25, 100},
               {6, 10, 115}, {7, 20, 110}, {4, 10, 100}};
  auto parent = ProbeView::Make({0, 0, 200, 200});
  for (const auto &item : cases) {
    // A new view for each mask, because each adjustment changes the frame and the next case would
    // start from the changed one.
    auto view = ProbeView::Make({10, 0, 100, 50});
    parent->AddChild(view);
    EXPECT_TRUE(view->AdjustViewWithAutoresizingMask(item.mask, CoordPoint(30, 0)));
    CoordRect frame = view->GetFrame();
    EXPECT_EQ(frame.x.Value(), item.x) << "mask " << item.mask;
    EXPECT_EQ(frame.width.Value(), item.width) << "mask " << item.mask;
  }
  auto tall = ProbeView::Make({0, 10, 100, 50});
  parent->AddChild(tall);
  // Vertically 8 and 16 work the same way: a growth of 20 gives 10 to the top margin and 10 to the
  // height, so y goes from 10 to 20 and the height from 50 to 60.
  tall->AdjustViewWithAutoresizingMask(16 | 8, CoordPoint(0, 20));
  EXPECT_EQ(tall->GetFrame(), CoordRect(0, 20, 100, 60));

  auto unbounded = IView::Create<BaseView>();
  // A view without bounds has no frame to share the growth with, so the call reports false and
  // leaves the transform alone.
  EXPECT_FALSE(unbounded->AdjustViewWithAutoresizingMask(7, CoordPoint(30, 0)));
  EXPECT_EQ(unbounded->GetAffineTransform(), Zenth::Coord3x3Matrix::kIdentity);
  EXPECT_FALSE(ProbeView::Make()->AdjustViewWithAutoresizingMask(0, CoordPoint(30, 0)));
}

class InvalidationTest : public testing::Test {
protected:
  void SetUp() override {
    top->AddChild(child);
    // Whatever building the tree registered is dropped, so the tests count only their own calls.
    top->registrations.clear();
  }

  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> child = ProbeView::Make({10, 20, 30, 30});
};

// The child stays hidden throughout, so no call registers a rectangle. The forced call
// nevertheless drops the owner's cached image, so dropping the image and registering a rectangle
// are separate steps.
TEST_F(InvalidationTest, AHiddenViewRegistersNothingAndAForcedCallDropsTheOwnersImage) {
  child->SetVisible(false);
  top->registrations.clear();
  child->NeedsDisplayInRect({0, 0, 5, 5}, false);
  EXPECT_TRUE(top->registrations.empty());

  top->AddImage(top->GetImageCacheKey(), new ImageCacheEntry(igColor(1, 0, 0, 1)));
  child->NeedsDisplayInRect({0, 0, 5, 5}, false);
  EXPECT_NE(top->GetImage(top->GetImageCacheKey()), nullptr);
  child->NeedsDisplayInRect({0, 0, 5, 5}, true);
  EXPECT_EQ(top->GetImage(top->GetImageCacheKey()), nullptr);
  EXPECT_TRUE(top->registrations.empty());
}

// The child's corner (10, 20) is added to each rectangle, and the sum is cut to the owner's 100 x
// 100: (60, 50, 50, 50) becomes (70, 70, 50, 50) and then (70, 70, 30, 30). The child's own 30 x
// 30 bounds don't cut it.
TEST_F(InvalidationTest, RectanglesReachTheOwnerInItsCoordinatesClippedToItsDisplayRect) {
  top->NeedsDisplayInRect(top->GetBounds(), false);
  child->NeedsDisplayInRect({5, 5, 10, 10}, false);
  child->NeedsDisplayInRect({60, 50, 50, 50}, false);
  child->NeedsDisplayInRect({200, 200, 5, 5}, false); // misses the owner
  ASSERT_EQ(top->registrations.size(), 3u);
  // A request for the owner's whole bounds is registered as the zero rectangle, so a reader of the
  // registrations must not take zero for nothing to draw.
  EXPECT_EQ(top->registrations[0],
            std::make_pair(static_cast<IView *>(top.get()), CoordRect::kZero));
  EXPECT_EQ(top->registrations[1].second, CoordRect(15, 25, 10, 10));
  EXPECT_EQ(top->registrations[2].second, CoordRect(70, 70, 30, 30));
}

TEST_F(InvalidationTest, AnOrphanedOwnerOrAViewWithoutOneRegistersNothing) {
  top->SetOrphaned(true);
  child->NeedsDisplayInRect({0, 0, 5, 5}, false);
  // The owner is put back first, so that the silence of the next two views can't be due to its
  // orphaned state.
  top->SetOrphaned(false);
  auto loose = ProbeView::Make();
  loose->SetNativeView(top->HostView()); // a host view, but no window
  loose->NeedsDisplay(false);
  auto bare = ProbeView::Make();
  bare->NeedsDisplay(true);
  EXPECT_TRUE(top->registrations.empty());
}

TEST(IViewTest, ConcatenationAppliesTheNewMatrixFirst) {
  auto view = IView::Create<ProbeView>();
  view->SetAffineTransform(Zenth::Coord3x3Matrix::CreateAffineTranslation(10, 0));
  view->ConcatenateAffineTransform(Zenth::Coord3x3Matrix::CreateAffineScale(2, 2));
  // The scale takes (1, 1) to (2, 2) and the older translation then moves it to (12, 2). In the
  // other order the result would be (22, 2).
  EXPECT_EQ(view->GetAffineTransform().TransformPoint({1, 1}), CoordPoint(12, 2));
}

TEST(IViewTest, TraversalIsBreadthFirstAndPrunesOnlyTheRefusingViewsSubtree) {
  auto root = ProbeView::Make(), left = ProbeView::Make(), right = ProbeView::Make();
  auto leftChild = ProbeView::Make(), rightChild = ProbeView::Make();
  root->AddChild(left);
  root->AddChild(right);
  left->AddChild(leftChild);
  right->AddChild(rightChild);
  std::vector<IView *> visited;
  // The callback's answer decides whether a view's children are visited. `left` is itself still
  // visited, but `leftChild` is not, and the walk goes on with `right`.
  root->TraverseViewAndDescendants([&](std::shared_ptr<IView> view) {
    visited.push_back(view.get());
    return view != left;
  });
  EXPECT_EQ(visited, (std::vector<IView *>{root.get(), left.get(), right.get(), rightChild.get()}));
}

TEST(IViewTest, DebugTextNamesTheViewItsStateAndItsGeometry) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto middle = ProbeView::Make({10, 20, 30, 30}), leaf = ProbeView::Make({1, 2, 3, 4});
  top->AddChild(middle);
  middle->AddChild(leaf);
  // The chain runs from the leaf up to the top: three views with two arrows between them.
  EXPECT_EQ(Occurrences(leaf->DebugStrTree(), " -> "), 2);
  EXPECT_EQ(Occurrences(leaf->DebugStrTreeWithFrame(), "\n\t"), 2);
  std::string subtree = top->DebugStrRecursive();
  // Going down, each of the three views ends its line with a line break, and each level is
  // indented by two more spaces.
  EXPECT_EQ(Occurrences(subtree, "\n"), 3);
  EXPECT_EQ(subtree.find("["), 0u);
  EXPECT_NE(subtree.find("\n  [ProbeView"), std::string::npos);
  EXPECT_NE(subtree.find("\n    [ProbeView"), std::string::npos);

  std::string plain = middle->DebugStr();
  EXPECT_EQ(plain.front(), '[');
  EXPECT_EQ(plain.back(), ']');
  EXPECT_NE(plain.find("ProbeView @ "), std::string::npos);
  EXPECT_NE(plain.find(" id: " + std::to_string(middle->ID())), std::string::npos);
  EXPECT_EQ(plain.find(" hidden"), std::string::npos);
  EXPECT_EQ(plain.find(" orphaned"), std::string::npos);
  std::string framed = middle->DebugStrWithFrame();
  // Bounds are in the view's own coordinates and so start at 0, while the frame is in the parent's
  // and starts at (10, 20).
  EXPECT_NE(framed.find(" bounds: (0 0;  30 30)"), std::string::npos) << framed;
  EXPECT_NE(framed.find(" frame: (10 20;  30 30)"), std::string::npos) << framed;
  EXPECT_NE(framed.find(" expl bounds: (0 0;  30 30)"), std::string::npos) << framed;

  auto loose = ProbeView::Make();
  loose->SetVisible(false);
  loose->SetClippedByParent(false);
  std::string flagged = loose->DebugStr(false, false);
  // The three flags are searched for as one string, so their order and spacing are checked as
  // well.
  EXPECT_NE(flagged.find(" hidden orphaned !clippedByParent"), std::string::npos) << flagged;
  EXPECT_NE(flagged.front(), '[');
  loose->SetAffineTransform(Zenth::Coord3x3Matrix::CreateAffineScale(2, 3));
  EXPECT_NE(loose->DebugStrWithFrame().find(" scale: {2, 3}"), std::string::npos);
}

TEST(IViewTest, TheOwningHostViewIsAnAncestorsNeverTheViewsOwn) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto child = ProbeView::Make();
  top->AddChild(child);
  NSRef<NSView *> own = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  child->SetNativeView(own.get());
  IView *owner = nullptr;
  // The child has a host view of its own, yet the search starts above it and finds the top's. For
  // the same reason the top, with nothing above it, gets null.
  EXPECT_EQ(child->GetOwningNativeView(&owner), top->HostView());
  EXPECT_EQ(owner, top.get());
  EXPECT_EQ(top->GetOwningNativeView(&owner), nullptr);
  // The variable starts out filled so that the test can see the call clear it when there is no
  // view to synchronise.
  IView *synchingOwner = top.get();
  EXPECT_EQ(child->GetViewForSynching(synchingOwner), nullptr); // it wants no host view
  EXPECT_EQ(synchingOwner, nullptr);
}

TEST(IViewTest, InputMethodCallsReachTheTopMostView) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto child = ProbeView::Make(), grandchild = ProbeView::Make();
  top->AddChild(child);
  child->AddChild(grandchild);
  top->composing = true;
  EXPECT_TRUE(grandchild->IsIMEComposingString());
  grandchild->AbandonIMETextInput();
  EXPECT_EQ(top->abandonedInput, 1);
  // A view without a parent is its own top, so the question must end with false and the call must
  // simply return.
  auto root = ProbeView::Make();
  EXPECT_FALSE(root->IsIMEComposingString());
  root->AbandonIMETextInput();
}

} // namespace
