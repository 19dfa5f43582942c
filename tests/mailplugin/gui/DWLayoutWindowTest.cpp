// Window layout: margins and content size, collapsing and expanding boxes with the adjusted sizes,
// the new bounds of the nodes that stay, and the relative resize of the window.
#include <gtest/gtest.h>

#include <vector>

#include "mailplugin/gui/DW_CocoaWindows.h"
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutDump.h"
#include "tests/mailplugin/gui/DWLayoutFixedMetrics.h"
#include "tests/mailplugin/gui/RecordingCocoaWindow.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// Changes in size, not sizes: negative numbers shrink the window and 0 leaves that direction as it
// is.
struct Resize {
  int32_t width, height;
};

// A dialog controller whose native window is a recording double: what the layout asks of the
// window is read back from it.
class RecordingWindow {
public:
  // Registers the double under the controller's address, so that calls made for the controller
  // reach it. The controller is a member and is built before this body runs. The list gets a
  // reference of its own, while native keeps the double alive for reading its calls.
  RecordingWindow() : native(NSObject::make<dw_test::RecordingCocoaWindow>()) {
    DWCocoaWindows::shared(true)->add(&controller, NSRef<DWCocoaWindow *>::retain(native.get()));
  }
  // IDs of the nodes the layout positioned, in call order and since the window was made. The
  // number starts after the 9 characters of "position ", and stoi stops at the first character
  // that is not part of it.
  std::vector<int32_t> placed() const {
    std::vector<int32_t> identifiers;
    for (const std::string &call : native->calls) {
      if (call.rfind("position ", 0) == 0)
        identifiers.push_back(std::stoi(call.substr(9)));
    }
    return identifiers;
  }
  // Relative resizes only: the layout never sets an absolute size.
  std::vector<Resize> resizes() const {
    std::vector<Resize> sizes;
    for (const std::string &call : native->calls) {
      EXPECT_NE(call.rfind("setWindowSize ", 0), 0u) << call;
      if (call.rfind("setRelativeWindowSize ", 0) == 0) {
        // The prefix is 22 characters long, so "setRelativeWindowSize 0,-120" splits at the comma
        // into 0 and -120.
        const size_t comma = call.find(',');
        sizes.push_back(
            {std::stoi(call.substr(22, comma - 22)), std::stoi(call.substr(comma + 1))});
      }
    }
    return sizes;
  }

  NSRef<dw_test::RecordingCocoaWindow *> native;
  DynamicWindow controller;
};

// A column: a wide label, a box 100 high made of a fixed space, a label and a framed box holding
// a button.
class ColumnLayout : public ::testing::Test {
protected:
  // The text of the first label measures 34 * 7 = 238 pixels, which makes it decide the width of
  // the column. The space has equal minimum and maximum sizes and so fixes the box at 100 high.
  // Laying out without a controller leaves the recording empty until a test collapses something.
  void SetUp() override {
    root = layout.setupLayout(1, true);
    first = layout.addLabel(root, 2, u("The first label is the widest node"));
    box = layout.addVBox(root, 3);
    DWLayoutIterator space = layout.addSpace(box, 4);
    space->setMinWidth(50);
    space->setMaxWidth(50);
    space->setMinHeight(100);
    space->setMaxHeight(100);
    middle = layout.addLabel(root, 5, u("middle"));
    framed = layout.addVBox(root, 6);
    framed->_setFeatures(dwFeatureBoxBorder);
    button = layout.addButton(framed, 7, u("OK"));
    layout.layoutWindow(nullptr);
  }

  // Declared ahead of the layout, so the fixed metrics are in place before SetUp measures and are
  // taken away after the layout is gone.
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root, first, box, middle, framed, button;
  RecordingWindow window;
};

// The margins are 20 on the left, right and bottom and 14 at the top, which gives 40 across and 34
// down. Zero in the r and a fields means that no adjusted geometry exists because nothing is
// collapsed.
TEST_F(ColumnLayout, WithoutCollapsedBoxesRBoundsStayZeroAndMarginsAreAdded) {
  EXPECT_EQ(layout.width(), root->width() + 40);
  EXPECT_EQ(layout.height(), root->height() + 34);
  EXPECT_EQ(root->left(), 20);
  EXPECT_EQ(root->top(), 14);
  EXPECT_EQ(first->left(), 20);
  EXPECT_EQ(box->height(), 100);
  for (DWLayoutIterator node = layout.layout().begin(); node != layout.end(); ++node) {
    EXPECT_EQ(node->rLeft(), 0) << node->objectID();
    EXPECT_EQ(node->rTop(), 0) << node->objectID();
    EXPECT_EQ(node->rWidth(), 0) << node->objectID();
    EXPECT_EQ(node->rHeight(), 0) << node->objectID();
    EXPECT_EQ(node->aWidth(), 0) << node->objectID();
    EXPECT_EQ(node->aHeight(), 0) << node->objectID();
  }
}

TEST_F(ColumnLayout, CollapsingABoxMovesTheRestUpAndShrinksTheWindowOnce) {
  // Read before collapsing, since collapseBox changes the size of the layout itself.
  const int32_t heightBefore = layout.height(), widthBefore = layout.width();
  const int32_t gapAfterBox = middle->top() - box->top() - box->height();
  ASSERT_EQ(gapAfterBox, 20);
  // Box and gap together, 100 + 20 = 120: the distance by which everything below the box moves up.
  const int32_t lift = middle->top() - box->top();
  layout.collapseBox(3, &window.controller);

  EXPECT_TRUE(box->collapsed());
  EXPECT_FALSE(box->visible());
  EXPECT_EQ(root->aHeight(), root->height() - 100 - gapAfterBox);
  EXPECT_EQ(layout.height(), heightBefore - 100 - gapAfterBox);
  // The width stays because the first label, not the box, is the widest child.
  EXPECT_EQ(layout.width(), widthBefore);
  ASSERT_EQ(window.resizes().size(), 1u);
  EXPECT_EQ(window.resizes()[0].width, 0);
  EXPECT_EQ(window.resizes()[0].height, -(100 + gapAfterBox));
  EXPECT_EQ(middle->rTop(), middle->top() - lift);
  EXPECT_EQ(framed->rTop(), framed->top() - lift);
  EXPECT_EQ(first->rTop(), first->top());
  // The framed box's button keeps its place inside the box.
  EXPECT_EQ(button->rLeft(), 10);
  EXPECT_EQ(button->rTop(), button->top());
  // The contents of the framed box are positioned before the box itself. The root, the collapsed
  // box 3 and the space inside it are not positioned at all.
  EXPECT_EQ(window.placed(), (std::vector<int32_t>{2, 5, 7, 6}));

  // Twice changes nothing; neither does collapsing a node that is no box.
  const std::string collapsed = describeLayout(layout);
  layout.collapseBox(3, &window.controller);
  layout.collapseBox(5, &window.controller);
  // No node has the ID 99, and box 6 below is already expanded; both calls must pass without
  // effect.
  layout.collapseBox(99, &window.controller);
  layout.expandBox(6, &window.controller);
  EXPECT_EQ(window.resizes().size(), 1u);
  EXPECT_EQ(describeLayout(layout), collapsed);

  layout.expandBox(3, &window.controller);
  EXPECT_FALSE(box->collapsed());
  EXPECT_TRUE(box->visible());
  // Zero again stands for "not adjusted", but the r positions now hold the full layout's places
  // instead of going back to zero.
  EXPECT_EQ(root->aHeight(), 0);
  EXPECT_EQ(layout.height(), heightBefore);
  ASSERT_EQ(window.resizes().size(), 2u);
  EXPECT_EQ(window.resizes()[1].height, 100 + gapAfterBox);
  EXPECT_EQ(middle->rTop(), middle->top());
  EXPECT_EQ(box->rTop(), box->top());
}

// A collapsed box takes the gap after it along, and the last child has none. So the window loses
// just the 20 of the button row, while the gap between the label and the box remains.
TEST(DWLayoutWindow, CollapsingTheLastChildSubtractsNoSpacing) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  layout.addLabel(root, 2, u("above"));
  DWLayoutIterator box = layout.addHBox(root, 3);
  layout.addButton(box, 4, u("OK"));
  layout.layoutWindow(nullptr);
  const int32_t heightBefore = layout.height();
  RecordingWindow window;
  layout.collapseBox(3, &window.controller);
  EXPECT_EQ(layout.height(), heightBefore - 20);
  ASSERT_EQ(window.resizes().size(), 1u);
  EXPECT_EQ(window.resizes()[0].height, -20);
}

TEST(DWLayoutWindow, TheContentsOfAFramedBoxStayRelativeToItWhenItMoves) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, false);
  layout.addLabel(root, 2, u("left"));
  DWLayoutIterator box = layout.addVBox(root, 3);
  layout.addButton(box, 4, u("Hidden"));
  DWLayoutIterator framed = layout.addVBox(root, 5);
  framed->_setFeatures(dwFeatureBoxBorder);
  DWLayoutIterator inside = layout.addButton(framed, 6, u("Inside"));
  layout.layoutWindow(nullptr);
  // The width of the hidden box plus the gap after it, which is how far the framed box moves left.
  const int32_t shift = framed->left() - box->left();
  RecordingWindow window;
  layout.collapseBox(3, &window.controller);
  EXPECT_EQ(framed->rLeft(), framed->left() - shift);
  // Positions inside a framed box count from the box's own corner, so 10 and 12 hold wherever the
  // box goes; only the frame itself is shifted.
  EXPECT_EQ(inside->rLeft(), 10);
  EXPECT_EQ(inside->rTop(), 12);
  EXPECT_EQ(inside->left(), 10);
  ASSERT_EQ(window.resizes().size(), 1u);
  EXPECT_EQ(window.resizes()[0].width, -shift);
  EXPECT_EQ(window.resizes()[0].height, 0);
}

// The three widths of 220 and two gaps of 12 make 244. At 300 there are 56 to share: the 200 wide
// label already exceeds an equal share of 276 / 3 = 92 and keeps its width, and the other two
// split the remaining 76 into 38 each.
TEST(DWLayoutWindow, AFrozenChildOfAResizedRowKeepsItsWidth) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  dw_test::ThreeExpandableLabels labelRow(layout);
  DWLayoutIterator root = labelRow.root;
  DWLayoutIterator *labels = labelRow.labels;
  layout.layoutWindow(nullptr);
  ASSERT_EQ(root->width(), 244);
  // The root's r bounds are the input of resizeLayoutObjects, which works out the children from
  // them, so they have to be set by hand first. 20 and 14 are the usual margins.
  root->setRLeft(20);
  root->setRTop(14);
  root->setRWidth(300);
  root->setRHeight(root->height());
  layout.resizeLayoutObjects(root, nullptr);
  EXPECT_EQ(labels[0]->rWidth(), 38);
  EXPECT_EQ(labels[1]->rWidth(), 38);
  EXPECT_EQ(labels[2]->rWidth(), 200);
  EXPECT_EQ(labels[1]->rLeft(), labels[1]->left() + 28);
  // Both labels before it grew by 28, so the third moves by 56.
  EXPECT_EQ(labels[2]->rLeft(), labels[2]->left() + 56);
  // Resizing writes the r bounds and leaves the measured width alone.
  EXPECT_EQ(labels[2]->width(), 200);
}

TEST(DWLayoutWindow, ABoxCollapsedBeforeTheLayoutIsLeftOutOfTheWindow) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator top = layout.addButton(root, 2, u("Top"));
  DWLayoutIterator box = layout.addHBox(root, 3);
  layout.addButton(box, 4, u("Hidden"));
  DWLayoutIterator bottom = layout.addButton(root, 5, u("Bottom"));
  // Only marks the box; the adjusted sizes come from the layoutWindow call that follows, without
  // collapseBox or a window.
  box->setCollapsed(true);
  layout.layoutWindow(nullptr);
  // Top (20), the box (20) and the gap after it (20) are laid out, then the box and its gap go.
  EXPECT_EQ(root->height(), 20 + 20 + 20 + 20 + 20);
  EXPECT_EQ(root->aHeight(), 20 + 20 + 20);
  EXPECT_EQ(layout.height(), 60 + 34);
  EXPECT_EQ(root->rLeft(), 20);
  EXPECT_EQ(root->rTop(), 14);
  EXPECT_EQ(top->rTop(), top->top());
  EXPECT_EQ(bottom->rTop(), bottom->top() - 40);
  EXPECT_EQ(bottom->rLeft(), 20);
}

// A repeated layout must start from the nodes' settings and not from its own earlier results, or
// sizes would drift. That is checked with everything open, with a box collapsed, and after
// expanding it again.
TEST(DWLayoutWindow, LayingOutAgainGivesTheSameGeometry) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator row = layout.addHBox(root, 2);
  layout.addLabel(row, 3, u("Name"));
  layout.addEdit(row, 4);
  DWLayoutIterator framed = layout.addHBox(root, 5);
  framed->_setFeatures(dwFeatureBoxBorder);
  layout.addButton(framed, 6, u("OK"));
  DWLayoutIterator collapsible = layout.addVBox(root, 7);
  layout.addLabel(collapsible, 8, u("details"));
  layout.addFill(root, 9);
  layout.layoutWindow(nullptr);
  const std::string first = describeLayout(layout);
  layout.layoutWindow(nullptr);
  EXPECT_EQ(describeLayout(layout), first);
  RecordingWindow window;
  layout.collapseBox(7, &window.controller);
  layout.layoutWindow(nullptr);
  // Taken after a fresh layout, so two full layouts with the box collapsed are compared, not a
  // layout with the direct result of collapseBox.
  const std::string collapsed = describeLayout(layout);
  layout.layoutWindow(nullptr);
  EXPECT_EQ(describeLayout(layout), collapsed);
  layout.expandBox(7, &window.controller);
  layout.layoutWindow(nullptr);
  // The collapse must leave no trace: the dump equals the one made before it.
  EXPECT_EQ(describeLayout(layout), first);
}

// Without setupLayout there is no root to measure or search. Both calls must return early, with
// the size at 0 and nothing asked of the window they were given.
TEST(DWLayoutWindow, AnEmptyLayoutIsLeftAlone) {
  DWLayout layout;
  RecordingWindow window;
  layout.layoutWindow(&window.controller);
  layout.collapseBox(1, &window.controller);
  EXPECT_EQ(layout.width(), 0);
  EXPECT_EQ(layout.height(), 0);
  EXPECT_TRUE(window.placed().empty());
  EXPECT_TRUE(window.resizes().empty());
}

} // namespace
