// Accessibility navigation: plain navigation that passes over views hiding their descendants,
// the accessible tree in which skipped views give way to their content, sibling walks that climb
// out of skipped parents, and the automation answers of a plain view.
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Direction = IView::NavigateDirection;

// A view that takes part in accessibility unless the test says otherwise.
class NavigableView : public BaseBackedView {
public:
  // A new view starts out ignored, so this sets the flag explicitly. A test that wants the
  // untouched default calls IView::Create directly.
  static std::shared_ptr<NavigableView> Make(bool ignored = false) {
    std::shared_ptr<NavigableView> view = IView::Create<NavigableView>();
    view->SetAutomation_IsIgnored(ignored);
    return view;
  }
  bool Automation_IgnoreDescendants() override { return hidesDescendants; }
  bool Automation_IsDynamicInvisible() const override { return invisible; }

  // Navigation reads both switches when asked, so a test may flip them after building its tree.
  // This one closes off the view's content, while invisible skips the view but leaves its content
  // reachable.
  bool hidesDescendants = false;
  bool invisible = false;
};

TEST(AccessibilityNavigationTest, ANewViewIsIgnoredAndItsParentLooksThroughIt) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto parent = NavigableView::Make();
  auto fresh = IView::Create<NavigableView>();
  auto first = NavigableView::Make(), last = NavigableView::Make();
  top->AddChild(parent);
  parent->AddChild(fresh);
  fresh->AddChild(first);
  fresh->AddChild(last);

  EXPECT_TRUE(fresh->Automation_IsIgnored());
  EXPECT_EQ(parent->GetIView(IView::kNavigateFirstChild), fresh.get());
  // Plain navigation stops at the ignored child; accessible navigation goes on into it and answers
  // from its children. Going up works the same way, with first passing over fresh to reach parent.
  EXPECT_EQ(parent->GetAccessibilityIView(IView::kNavigateFirstChild), first.get());
  EXPECT_EQ(parent->GetAccessibilityIView(IView::kNavigateLastChild), last.get());
  EXPECT_EQ(first->GetAccessibilityIView(IView::kNavigateParent), parent.get());
  EXPECT_EQ(first->GetIView(IView::kNavigateParent), fresh.get());

  fresh->SetAutomation_IsIgnored(false);
  // The tree is not rebuilt after the flag changes: the next question already finds fresh in both
  // directions.
  EXPECT_EQ(parent->GetAccessibilityIView(IView::kNavigateFirstChild), fresh.get());
  EXPECT_EQ(first->GetAccessibilityIView(IView::kNavigateParent), fresh.get());
}

TEST(AccessibilityNavigationTest, PlainNavigationPassesOverChildrenThatHideTheirDescendants) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto parent = NavigableView::Make();
  auto hidingFirst = NavigableView::Make(), middle = NavigableView::Make(),
       hidingLast = NavigableView::Make();
  hidingFirst->hidesDescendants = hidingLast->hidesDescendants = true;
  top->AddChild(parent);
  EXPECT_EQ(parent->GetIView(IView::kNavigateFirstChild), nullptr);
  parent->AddChild(hidingFirst);
  parent->AddChild(middle);
  parent->AddChild(hidingLast);

  // Both ends of the child list hide their descendants, so the walks from the front and from the
  // back meet at middle.
  EXPECT_EQ(parent->GetIView(IView::kNavigateFirstChild), middle.get());
  EXPECT_EQ(parent->GetIView(IView::kNavigateLastChild), middle.get());
  // The filter applies to first and last child only. A sibling step still lands on a view that
  // hides its descendants.
  EXPECT_EQ(middle->GetIView(IView::kNavigateNextSibling), hidingLast.get());
  EXPECT_EQ(middle->GetIView(IView::kNavigatePreviousSibling), hidingFirst.get());
  EXPECT_EQ(middle->GetIView(IView::kNavigateParent), parent.get());
  parent->hidesDescendants = true;
  // The flag on the parent itself shuts off its whole child list, middle included, for plain and
  // accessible navigation alike.
  EXPECT_EQ(parent->GetIView(IView::kNavigateFirstChild), nullptr);
  EXPECT_EQ(parent->GetIView(IView::kNavigateLastChild), nullptr);
  EXPECT_EQ(parent->GetAccessibilityIView(IView::kNavigateFirstChild), nullptr);
}

// top
// ├── before
// ├── skipped (ignored)
// │   ├── first
// │   └── last
// ├── after (skipped or not, per case)
// │   └── inside
// └── end
struct SiblingTree {
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<NavigableView> before = NavigableView::Make(),
                                 skipped = NavigableView::Make(true), first = NavigableView::Make(),
                                 last = NavigableView::Make(), after = NavigableView::Make(),
                                 inside = NavigableView::Make(), end = NavigableView::Make();
  SiblingTree() {
    // The climbs below need an accessible view at the root to end at, so the flag is cleared here.
    top->SetAutomation_IsIgnored(false);
    for (const auto &child : {before, skipped, after, end})
      top->AddChild(child);
    skipped->AddChild(first);
    skipped->AddChild(last);
    after->AddChild(inside);
  }
};

TEST(AccessibilityNavigationTest, SiblingsOfASkippedParentsChildrenClimbOutOfIt) {
  SiblingTree tree;
  EXPECT_EQ(tree.first->GetAccessibilityIView(IView::kNavigateNextSibling), tree.last.get());
  // last has no next sibling under skipped. Because that parent is ignored, the walk climbs and
  // continues with the parent's next sibling, after.
  EXPECT_EQ(tree.last->GetAccessibilityIView(IView::kNavigateNextSibling), tree.after.get());
  EXPECT_EQ(tree.first->GetAccessibilityIView(IView::kNavigatePreviousSibling), tree.before.get());
  // Passing false forbids the climb, so the walk ends at the edge of the skipped parent.
  EXPECT_EQ(tree.last->GetAccessibilitySiblingIView(IView::kNavigateNextSibling, false), nullptr);
  // From the outside, the skipped view's children stand in its place.
  EXPECT_EQ(tree.before->GetAccessibilityIView(IView::kNavigateNextSibling), tree.first.get());
  EXPECT_EQ(tree.after->GetAccessibilityIView(IView::kNavigatePreviousSibling), tree.last.get());
  EXPECT_EQ(tree.top->GetAccessibilityIView(IView::kNavigateFirstChild), tree.before.get());

  // A skipped next sibling is entered: its first accessible view answers.
  tree.after->invisible = true;
  // The walk climbs from last to skipped, steps on to after, finds it invisible and enters it,
  // reaching inside. An invisible view is thus skipped just like an ignored one.
  EXPECT_EQ(tree.last->GetAccessibilityIView(IView::kNavigateNextSibling), tree.inside.get());
  EXPECT_EQ(tree.inside->GetAccessibilityIView(IView::kNavigateParent), tree.top.get());
  // Nothing inside it: the walk goes on to the sibling after it.
  tree.inside->SetAutomation_IsIgnored(true);
  // Now after is skipped and holds nothing accessible, so the walk must not stop there with null
  // but go on to end.
  EXPECT_EQ(tree.last->GetAccessibilityIView(IView::kNavigateNextSibling), tree.end.get());
}

TEST(AccessibilityNavigationTest, ClimbingToAnAccessibleParentAnswersItOnlyForASkippedView) {
  SiblingTree tree;
  // end is the last child of an accessible parent, so there is nothing to climb out of and the
  // answer is null.
  EXPECT_EQ(tree.end->GetAccessibilityIView(IView::kNavigateNextSibling), nullptr);
  tree.end->SetAutomation_IsIgnored(true);
  // Once end itself is ignored, the same walk answers the accessible parent it climbs to, so a
  // caller stepping through siblings can be handed an ancestor.
  EXPECT_EQ(tree.end->GetAccessibilityIView(IView::kNavigateNextSibling), tree.top.get());
}

TEST(AccessibilityNavigationTest, APlainViewAnswersTheLibrarysDefaults) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto view = ProbeView::Make({0, 0, 200, 100});
  top->AddChild(view);
  // The explicit bounds differ from the frame in origin and size, so the click point below shows
  // which of the two is used.
  view->SetExplicitBounds({10, 20, 100, 40});

  EXPECT_EQ(view->Automation_GetMeaningfulTitleForUserAsUTF8String(), "Generic IView");
  EXPECT_EQ(view->Automation_GetAutomationIdentificationAsUTF8String(),
            "View: " + std::to_string(view->ID()));
  EXPECT_EQ(view->Automation_GetZoomLevel(), 100);
  EXPECT_TRUE(view->Automation_IsReadOnly());
  EXPECT_TRUE(view->Automation_IsEnabled());
  EXPECT_FALSE(view->Automation_IgnoreDescendants());
  const Zenth::CoordPoint click = view->Automation_GetClickPointToFocus();
  // The click point is the middle of the bounds: 10 + 100 / 2 = 60 across and 20 + 40 / 2 = 40
  // down.
  EXPECT_EQ(click.x.Value(), 60);
  EXPECT_EQ(click.y.Value(), 40);
  std::vector<IView *> labels;
  // A view without tabs answers -1, not 0, and leaves the caller's list empty.
  EXPECT_EQ(view->Automation_GetTabLabels(labels), -1);
  EXPECT_TRUE(labels.empty());
  std::string value = "new";
  EXPECT_FALSE(view->Automation_SetValue(value));
  EXPECT_EQ(view->Automation_GetRowSpan(), 1);
  EXPECT_EQ(view->Automation_GetColumnSpan(), 1);
}

} // namespace
