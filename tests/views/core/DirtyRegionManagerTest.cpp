// The binned dirty-region manager: dirty area widened to whole units, offsets and scrolls carried
// into the top-level view's coordinates, the commands of an update in order, and views it must
// ignore.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "host/support/GeometryText.h"
#include "views/core/BinnedDirtyRegionManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// Copies the list into a vector so that a test can compare a whole region at once, with the order
// of its rectangles included.
std::vector<CoordRect> Listed(const Zenth::CoordRectQuickList &list) {
  return {list.begin(), list.end()};
}

class DirtyRegionManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    top = TestTopLevelView::Make({0, 0, 200, 200});
    // view: (0, 0, 50, 50) drawn at twice its size from (20, 30).
    view = RenderProbe::Make("view", {20, 30, 100, 100});
    // A point (x, y) of the view lands at (20 + 2x, 30 + 2y) in the top-level view, so the view
    // covers x from 20 to 120 and y from 30 to 130 there. The expected numbers of the tests below
    // rest on this mapping.
    view->SetFrame({20, 30, 100, 100}, {0, 0, 50, 50}, Zenth::Coord::kZero);
    top->AddChild(view);
  }

  std::vector<CoordRect> Dirty(const IView *of) const {
    Zenth::CoordRectQuickList list;
    manager.GetDirtyRegionList(of, list);
    return Listed(list);
  }

  // Mutable so that the const Dirty() can call the manager's methods on it.
  mutable BinnedDirtyRegionManager manager;
  std::shared_ptr<TestTopLevelView> top;
  std::shared_ptr<RenderProbe> view;
};

TEST_F(DirtyRegionManagerTest, AddedAreaIsWidenedToWholeUnitsInTopLevelCoordinates) {
  manager.AddDirtyRegion(top.get(), {0.5, 0.5, 10, 10}, true);
  BinnedDirtyRectCollection *collection = manager.GetDirtyRectCollectionForTopLevelView(top.get());
  ASSERT_EQ(collection->GetCount(), 1);
  // The area spans 0.5 to 10.5 on both axes. The near edge goes down to 0 and the far edge up to
  // 11, so a partly covered unit counts as dirty.
  EXPECT_EQ(Dirty(top.get()), std::vector<CoordRect>{CoordRect(0, 0, 11, 11)});
  BinnedDirtyRectCollection::BinnedDirtyRectNode *node = nullptr;
  collection->MoveRectsIntoPointerList(&node);
  // The node's right and bottom name the last unit covered, not the one after it: a width of 11
  // from 0 ends at 10.
  EXPECT_EQ(node->rect.left, 0);
  EXPECT_EQ(node->rect.top, 0);
  EXPECT_EQ(node->rect.right, 10);
  EXPECT_EQ(node->rect.bottom, 10);
  // The node taken out of the collection is the test's to delete. The count of 1 asserted above
  // means that one delete is enough.
  delete node;

  // From the view's own coordinates, through its transform; any view of the tree names it.
  manager.AddDirtyRegion(view.get(), {1, 1, 2.5, 2}, false);
  // The origin (1, 1) maps to (22, 32) and the size 2.5 by 2 doubles to 5 by 4. The area added
  // first is no longer listed.
  EXPECT_EQ(Dirty(view.get()), std::vector<CoordRect>{CoordRect(22, 32, 5, 4)});
}

TEST_F(DirtyRegionManagerTest, DegenerateRectanglesAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = std::numeric_limits<double>::infinity();
  // Zero and negative sizes, a NaN and an infinite origin are added one after another to the same
  // view, so the list must still be empty after each of them.
  for (const CoordRect &rect :
       {CoordRect(5, 5, 0, 10), CoordRect(5, 5, 10, 0), CoordRect(5, 5, -3, 10),
        CoordRect(nan, 5, 10, 10), CoordRect(-huge, -huge, 1, 1)}) {
    manager.AddDirtyRegion(top.get(), rect, true);
    EXPECT_TRUE(Dirty(top.get()).empty()) << RectText(rect);
  }
}

TEST_F(DirtyRegionManagerTest, AnUpdateListsTheScrollsThenTheDirtyAreaWithItsMovedCopy) {
  manager.AddDirtyRegion(top.get(), {0, 0, 10, 10}, true);
  // The scroll comes after the dirty area on purpose. Stale content at (0, 0, 10, 10) moves with
  // it to (0, 10, 10, 10), so both places need drawing.
  manager.ScrollView(top.get(), {0, 0, 100, 100}, {0, 10});
  ScreenUpdateCommands *commands = manager.BeginUpdate(top.get());
  ASSERT_NE(commands, nullptr);
  ASSERT_EQ(commands->NumCommands(), 2);
  ASSERT_EQ((*commands)[0]->GetCommandType(), ScreenUpdateCommand::kScrollRect);
  auto *scroll = static_cast<SUC_ScrollRect *>((*commands)[0]);
  EXPECT_EQ(scroll->rect, (CoordRect{0, 0, 100, 100}));
  EXPECT_EQ(scroll->offset, (CoordPoint{0, 10}));
  EXPECT_EQ(manager.GetHierarchyInfoForTopLevelView(top.get())->lastScrollCommand, scroll);
  ASSERT_EQ((*commands)[1]->GetCommandType(), ScreenUpdateCommand::kUpdateDirtyRects);
  // The dirty area and its copy ten units lower, merged.
  EXPECT_EQ(Listed(static_cast<SUC_UpdateDirtyRects *>((*commands)[1])->rects),
            std::vector<CoordRect>{CoordRect(0, 0, 10, 20)});
  EXPECT_TRUE(Dirty(top.get()).empty()) << "the update took the dirty area";

  manager.EndUpdate(top.get());
  // The next update starts empty, and the last scroll pointer is null again, so it cannot refer to
  // a command of the finished update.
  EXPECT_EQ(manager.BeginUpdate(top.get())->NumCommands(), 0);
  EXPECT_EQ(manager.GetHierarchyInfoForTopLevelView(top.get())->lastScrollCommand, nullptr);
}

TEST_F(DirtyRegionManagerTest, AScrollInAViewIsCarriedIntoTopLevelCoordinates) {
  // The rectangle takes the view's origin and scale, while the offset takes the scale alone: (0,
  // 5) becomes (0, 10). Starting the update from the view itself reaches the same commands.
  manager.ScrollView(view.get(), {0, 0, 10, 10}, {0, 5});
  ScreenUpdateCommands *commands = manager.BeginUpdate(view.get());
  ASSERT_EQ(commands->NumCommands(), 1);
  auto *scroll = static_cast<SUC_ScrollRect *>((*commands)[0]);
  EXPECT_EQ(scroll->rect, (CoordRect{20, 30, 20, 20}));
  EXPECT_EQ(scroll->offset, (CoordPoint{0, 10}));
}

TEST_F(DirtyRegionManagerTest, NothingDirtyAndNoScrollGivesAnEmptyUpdate) {
  ScreenUpdateCommands *commands = manager.BeginUpdate(top.get());
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands->NumCommands(), 0);
  manager.EndUpdate(top.get());
  // The list is read again after EndUpdate, so it has to outlive the update.
  EXPECT_EQ(commands->NumCommands(), 0);
}

TEST_F(DirtyRegionManagerTest, AnOffsetMovesCopiesThroughTheViewsScaleWithinItsVisibleBounds) {
  manager.AddDirtyRegion(top.get(), {20, 30, 10, 10}, true);
  // Five units in the view are ten in the top-level view. The copy at (30, 30, 10, 10) joins the
  // original, which stays dirty, as (20, 30, 20, 10).
  manager.OffsetDirtyRegion(view.get(), 5, 0);
  EXPECT_EQ(Dirty(top.get()), std::vector<CoordRect>{CoordRect(20, 30, 20, 10)});

  // The copy is cut at the view's visible bounds, which end at x = 120.
  manager.ClearAllDirtyRegions(top.get());
  manager.AddDirtyRegion(top.get(), {105, 30, 10, 10}, true);
  // Uncut, the copy would span x from 115 to 125. Cut at 120 and joined to the original it gives
  // 105 to 120, a width of 15.
  manager.OffsetDirtyRegion(view.get(), 5, 0);
  EXPECT_EQ(Dirty(top.get()), std::vector<CoordRect>{CoordRect(105, 30, 15, 10)});
}

TEST_F(DirtyRegionManagerTest, ClearingEmptiesTheAreaAndKeepsTheCommands) {
  manager.AddDirtyRegion(top.get(), {0, 0, 10, 10}, true);
  manager.ScrollView(top.get(), {0, 0, 100, 100}, {0, 10});
  manager.ClearAllDirtyRegions(top.get());
  EXPECT_TRUE(Dirty(top.get()).empty());
  // The one command left is the scroll; an empty dirty area adds no command of its own.
  EXPECT_EQ(manager.BeginUpdate(top.get())->NumCommands(), 1);
}

TEST_F(DirtyRegionManagerTest, TheSlotsItDoesNotKeepChangeNothing) {
  manager.AddDirtyRegion(top.get(), {0, 0, 10, 10}, true);
  manager.MarkCompletelyDirty(top.get());
  EXPECT_FALSE(manager.IsCompletelyDirty(top.get()));
  // Four different values, so that a write to any field of the output would show.
  CoordRect bounding{1, 2, 3, 4};
  manager.GetBoundingDirtyRegion(top.get(), bounding);
  EXPECT_EQ(bounding, (CoordRect{1, 2, 3, 4}));
  manager.RemoveDirtyRegion(top.get(), {0, 0, 10, 10});
  manager.MarkCompletelyClean(top.get());
  // The area added at the start survives both the removal of exactly that rectangle and the mark
  // as clean.
  EXPECT_EQ(Dirty(top.get()), std::vector<CoordRect>{CoordRect(0, 0, 10, 10)});
  EXPECT_EQ(IDirtyRegionManager::DefaultManager(), nullptr);
}

TEST_F(DirtyRegionManagerTest, ViewsWithoutATopLevelBackEndAreIgnored) {
  auto orphan = RenderProbe::Make("orphan", {0, 0, 10, 10});
  auto child = RenderProbe::Make("child", {0, 0, 5, 5});
  orphan->AddChild(child);
  // The child is tried as well as the root, because its chain of parents ends at a view that is
  // not a top-level one. BeginUpdate then answers null, which callers must expect.
  for (IView *ignored : {static_cast<IView *>(orphan.get()), static_cast<IView *>(child.get())}) {
    manager.AddDirtyRegion(ignored, {0, 0, 10, 10}, true);
    manager.ScrollView(ignored, {0, 0, 10, 10}, {0, 1});
    manager.OffsetDirtyRegion(ignored, 1, 1);
    EXPECT_EQ(manager.BeginUpdate(ignored), nullptr);
    EXPECT_TRUE(Dirty(ignored).empty());
    EXPECT_EQ(manager.ViewForDirtyRegions(ignored), nullptr);
  }
  EXPECT_EQ(manager.ViewForDirtyRegions(view.get()), top.get());
}

// Counts its deletions.
class CountedCommand : public ScreenUpdateCommand {
public:
  explicit CountedCommand(int &deleted) : ScreenUpdateCommand(kScrollRect), deleted_(deleted) {}
  ~CountedCommand() override { ++deleted_; }

private:
  // A reference to a counter outside the command, since the count is read after the command is
  // gone.
  int &deleted_;
};

TEST_F(DirtyRegionManagerTest, ForgettingAViewDeletesItsCommandsAndArea) {
  int deleted = 0;
  manager.AddDirtyRegion(top.get(), {0, 0, 10, 10}, true);
  // The command list takes ownership of the raw pointer, and the test does not delete it.
  manager.GetHierarchyInfoForTopLevelView(top.get())->commands.AddCommand(
      new CountedCommand(deleted));
  manager.ForgetViewSpecificDirtyRegionData(top.get());
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(Dirty(top.get()).empty());
  // A forgotten view can be used again: it gets an update with no commands, not a null one.
  EXPECT_EQ(manager.BeginUpdate(top.get())->NumCommands(), 0);

  // The manager deletes what it still holds when it goes.
  {
    // A second manager keeps its own data for the same top-level view. It is destroyed at the end
    // of this block, which raises the count from 1 to 2.
    BinnedDirtyRegionManager other;
    other.GetHierarchyInfoForTopLevelView(top.get())->commands.AddCommand(
        new CountedCommand(deleted));
  }
  EXPECT_EQ(deleted, 2);
}

} // namespace
