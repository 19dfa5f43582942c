// Layout computation: natural sizes from the metrics and the texts, the spacing table, box sizes
// and positions, sharing spare space, and moving nodes with what shares their coordinates.
#include <gtest/gtest.h>

#include <AppKit/NSStringDrawing.h>

#include <cmath>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutMetrics.h"
#include "tests/mailplugin/gui/DWLayoutFixedMetrics.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

struct Size {
  int32_t width;
  int32_t height;
};

// Adds the object ID to a failure, since the callers check many nodes in a row and the sizes alone
// would not tell which one is wrong.
void expectSize(DWLayoutIterator node, Size expected) {
  EXPECT_EQ(node->width(), expected.width) << "node " << node->objectID();
  EXPECT_EQ(node->height(), expected.height) << "node " << node->objectID();
}

TEST(DWLayoutComputation, ControlsTakeTheirSizesFromMetricsTextsAndLimits) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator row = layout.addHBox(root, 2);
  // A button is its text plus 28 but at least 68: "OK" gives 14 + 28 = 42 and becomes 68. A check
  // box is its text plus 26 but at least 80. A label takes its longest line plus 2. The separators
  // show that the direction of the parent box decides which way they run.
  const std::pair<DWLayoutIterator, Size> cases[] = {
      {layout.addButton(root, 10, u("OK")), {68, 20}},
      {layout.addButton(root, 11, u("Send this message now")), {21 * 7 + 28, 20}},
      {layout.addButton(root, 12, u("")), {68, 20}},
      {layout.addSmallButton(root, 13, u("+")), {20, 20}},
      {layout.addLabel(root, 14, u("two\nlines")), {5 * 7 + 2, 30}},
      {layout.addLabel(root, 15, u("")), {2, 16}},
      {layout.addEdit(root, 16), {60, 18}},
      {layout.addCheckBox(root, 17, u("Remember")), {8 * 7 + 26, 18}},
      {layout.addCheckBox(root, 18, u("Hi")), {80, 18}},
      {layout.addComboBox(root, 19), {69, 20}},
      {layout.addListBox(root, 20), {69, 20}},
      {layout.addProgressBar(root, 21), {100, 16}},
      {layout.addSeparator(root, 22), {50, 3}},
      {layout.addSeparator(row, 23), {3, 25}},
      {layout.addPicture(root, 24), {0, 0}},
  };
  // Index 6 is the edit in the list above, so an entry put in before it would shift this and the
  // later check.
  cases[6].first->mutableText() = u("an edit is sized without its text");
  DWLayoutIterator narrowEdit = layout.addEdit(root, 30);
  // The maximum lies below the usual 60, so the edit shrinks to 40. It also loses its ability to
  // grow, which the edit without a limit keeps.
  narrowEdit->setMaxWidth(40);
  DWLayoutIterator limitedLabel = layout.addLabel(root, 31, u("x"));
  // The text alone would give 7 + 2 = 9, so the minimum decides the width, while the maximum cuts
  // the height below one line.
  limitedLabel->setMinWidth(100);
  limitedLabel->setMaxHeight(10);
  DWLayoutIterator emptyGroup = layout.addHBox(root, 32);
  // A radio group is made here by changing the type of a box. Measuring an empty one puts a
  // placeholder item into it, which then counts for its size like a real one.
  emptyGroup->setType(dwloRadioGroup);
  DWLayoutIterator group = layout.addHBox(root, 33);
  group->setType(dwloRadioGroup);
  group->mutableItems() = {u("Alpha"), u("Beta"), u("A much longer choice")};
  group->setMaxWidth(100);
  DWLayoutIterator sliderAcross = layout.addHBox(root, 34);
  sliderAcross->setType(dwloSlider);
  DWLayoutIterator sliderUp = layout.addHBox(row, 35);
  sliderUp->setType(dwloSlider);
  sliderUp->setMinHeight(150);

  layout.measureLayoutObjects(root);
  for (const auto &[node, size] : cases)
    expectSize(node, size);
  expectSize(narrowEdit, {40, 18});
  EXPECT_FALSE(narrowEdit->expandableRight());
  EXPECT_TRUE(cases[6].first->expandableRight());
  expectSize(limitedLabel, {100, 10});
  ASSERT_EQ(emptyGroup->items().size(), 1u);
  EXPECT_EQ(utf8(emptyGroup->items()[0]), "No Items");
  expectSize(emptyGroup, {8 * 7 + 26 + 10 + 24, 12 + 18 + 18});
  // Each row is wrapped at 100 - 34 = 66 pixels: the long choice takes 3 lines of 15.
  expectSize(group, {100, 12 + 18 + 2 * 7 + 3 * 45});
  // In a column a slider lies across, in a row it stands upright. Its minimum height then sets its
  // length.
  expectSize(sliderAcross, {100, 25});
  expectSize(sliderUp, {25, 150});
}

TEST(DWLayoutComputation, TextsAreMeasuredInTheSystemFont) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // Chosen before anything is measured, so that the layout and the comparison below use the same
  // font.
  scratch.set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator shortButton = layout.addButton(root, 2, u("OK"));
  DWLayoutIterator longButton = layout.addButton(root, 3, u("Send the message to every recipient"));
  DWLayoutIterator wrapped =
      layout.addLabel(root, 4, u("A label long enough to wrap twice at least"));
  wrapped->setMaxWidth(90);
  layout.measureLayoutObjects(root);

  // Returns the whole size, not just the width. A limit of 0 leaves the width unbounded; any other
  // value wraps the text there.
  const auto textWidth = [](const char *text, CGFloat limit) {
    CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    const NSRect bounds = NSStringDrawing::boundingRectWithSize(
        string, NSMakeSize(limit, 0), NSStringDrawingUsesLineFragmentOrigin, nullptr);
    // The string came from a Create function, so it is owned here and has to be released.
    CFRelease(string);
    return bounds.size;
  };
  // Fractional widths are rounded up before the 28 is added, so the caption is never cut by part
  // of a pixel.
  EXPECT_EQ(shortButton->width(), std::max<int32_t>(68, std::ceil(textWidth("OK", 0).width) + 28));
  const NSSize longSize = textWidth("Send the message to every recipient", 0);
  EXPECT_EQ(longButton->width(), static_cast<int32_t>(std::ceil(longSize.width)) + 28);
  EXPECT_GT(longButton->width(), 68);
  EXPECT_EQ(longButton->height(), 20);
  const NSSize wrappedSize = textWidth("A label long enough to wrap twice at least", 90);
  EXPECT_EQ(wrapped->height(), static_cast<int32_t>(std::ceil(wrappedSize.height)));
  // Wrapping twice means at least three lines, so the height must reach 45.
  EXPECT_GE(wrapped->height(), 3 * 15);
  EXPECT_LE(wrapped->width(), 90);
}

TEST(DWLayoutComputation, SpacingFollowsTheKindsOfNeighbours) {
  struct Case {
    DWLOType first, second;
    int32_t horizontal, vertical;
  };
  // Order counts: a box of either kind in front gives 20, but of the boxes behind a label only the
  // horizontal one does. A fill, a space or a radio controller on either side makes the distance
  // 0.
  const Case cases[] = {
      {dwloButton, dwloButton, 12, 12},
      {dwloSmallButton, dwloSmallButton, 6, 6},
      {dwloCheckBox, dwloCheckBox, 3, 4},
      {dwloEdit, dwloEdit, 8, 8},
      {dwloRadioGroup, dwloRadioGroup, 3, 4},
      {dwloRadioButton, dwloRadioButton, 3, 4},
      {dwloLabel, dwloLabel, 12, 16},
      {dwloButton, dwloLabel, 12, 16},
      {dwloHBox, dwloLabel, 20, 20},
      {dwloVBox, dwloButton, 20, 20},
      {dwloLabel, dwloHBox, 20, 20},
      {dwloLabel, dwloVBox, 12, 16},
      {dwloFill, dwloButton, 0, 0},
      {dwloButton, dwloSpace, 0, 0},
      {dwloHBox, dwloFill, 0, 0},
      {dwloRadioController, dwloLabel, 0, 0},
      {dwloHBox, dwloRadioController, 0, 0},
      {dwloRadioController, dwloRadioController, 0, 0},
  };
  for (const Case &testCase : cases) {
    DWLayout layout;
    DWLayoutIterator root = layout.setupLayout(1, true);
    DWLayoutIterator first = layout.addLabel(root, 2, u(""));
    DWLayoutIterator second = layout.addLabel(root, 3, u(""));
    // Both nodes are added as labels and then given the types of the case, so any pair can be
    // tested without building the structure such a node usually has.
    first->setType(testCase.first);
    second->setType(testCase.second);
    EXPECT_EQ(layout.getSpacingBetweenLayoutObjects(first, second, false), testCase.horizontal)
        << testCase.first << " then " << testCase.second;
    EXPECT_EQ(layout.getSpacingBetweenLayoutObjects(first, second, true), testCase.vertical)
        << testCase.first << " then " << testCase.second;
  }
  // -1 marks a value that was not written. A kind outside the table leaves both outputs alone, and
  // so does a call that passes only one of the two.
  int32_t horizontal = -1, vertical = -1;
  getLayoutObjectSpacing(static_cast<DWLOSpaceType>(14), &horizontal, &vertical);
  EXPECT_EQ(horizontal, -1);
  getLayoutObjectSpacing(dwSpaceBase, &horizontal, nullptr);
  EXPECT_EQ(horizontal, -1);
}

// The distance between a fill and its neighbour is 0, so a fill between two buttons has to be 12
// wide itself to keep them as far apart as they would be without it. At the ends there is no pair
// to separate, and it shrinks to 0.
TEST(DWLayoutComputation, AFillKeepsTheButtonsDistanceAndIsNothingAtTheEnds) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, false);
  DWLayoutIterator leading = layout.addFill(root, 2);
  DWLayoutIterator cancel = layout.addButton(root, 3, u("Stop"));
  DWLayoutIterator middle = layout.addFill(root, 4);
  DWLayoutIterator ok = layout.addButton(root, 5, u("OK"));
  DWLayoutIterator trailing = layout.addFill(root, 6);
  layout.measureLayoutObjects(root);
  layout.calculateLayout(root, true, true);
  expectSize(middle, {12, 0});
  expectSize(leading, {0, 0});
  expectSize(trailing, {0, 0});
  EXPECT_EQ(root->width(), 68 + 12 + 68);
  EXPECT_EQ(cancel->left(), 0);
  EXPECT_EQ(ok->left(), 68 + 12);
  // Fills take spare width: they are what grows when the row is stretched.
  EXPECT_TRUE(middle->expandableRight());
  // The button can move because the fill before it can grow.
  EXPECT_TRUE(ok->moveableRight());
}

// Of 300 pixels, 24 go to the two gaps, leaving 276, or 92 for each label. The third already has
// 200 and is left out of the sharing, so the other two divide the remaining 76 into 38 each.
TEST(DWLayoutComputation, SpareSpaceGoesToTheSmallerExpandableChildren) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  dw_test::ThreeExpandableLabels labelRow(layout);
  DWLayoutIterator root = labelRow.root;
  DWLayoutIterator *labels = labelRow.labels;
  layout.measureLayoutObjects(root);
  layout.calculateLayout(root, true, true);
  ASSERT_EQ(root->width(), 244);
  layout.expandLayoutObjects(root, 300, root->height(), true);
  EXPECT_EQ(labels[0]->width(), 38);
  EXPECT_EQ(labels[1]->width(), 38);
  EXPECT_EQ(labels[2]->width(), 200);
  EXPECT_TRUE(labels[2]->skipExpand());
  EXPECT_EQ(labels[1]->left(), 0 + 38 + 12);
  EXPECT_EQ(labels[2]->left(), 0 + 38 + 12 + 38 + 12);
  EXPECT_EQ(root->width(), 300);

  // Two children of width 0 share 7 pixels: 3 each, the last pixel is not handed out.
  DWLayout pair;
  DWLayoutIterator row = pair.setupLayout(1, false);
  DWLayoutIterator first = pair.addFill(row, 2);
  DWLayoutIterator second = pair.addFill(row, 3);
  pair.measureLayoutObjects(row);
  pair.calculateLayout(row, true, true);
  pair.expandLayoutObjects(row, 7, 0, false);
  // 7 / 2 is 3 in whole pixels. The row still takes the full 7, so its width can exceed the sum of
  // its children.
  EXPECT_EQ(first->width(), 3);
  EXPECT_EQ(second->width(), 3);
  EXPECT_EQ(row->width(), 7);
}

TEST(DWLayoutComputation, ChildrenThatMayGrowAcrossTakeTheBoxsInnerSize) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator box = layout.addVBox(root, 2);
  box->_setFeatures(dwFeatureBoxBorder);
  DWLayoutIterator edit = layout.addEdit(box, 3);
  DWLayoutIterator button = layout.addButton(box, 4, u("Wide enough button caption"));
  layout.measureLayoutObjects(root);
  layout.calculateLayout(root, true, true);
  // The caption has 26 characters: 26 * 7 + 28 = 210, and the border adds 34 to make 244. The
  // edit, only 60 by itself, is stretched to the inner 210.
  EXPECT_EQ(box->width(), button->width() + 34);
  EXPECT_EQ(edit->width(), button->width());
  // Nothing above the button can grow downwards, as an edit of one line keeps its height.
  EXPECT_FALSE(button->moveableDown());
}

TEST(DWLayoutComputation, BorderedBoxesAddInsetsAndBecomeTheOriginOfTheirContents) {
  dw_test::FixedTextMetrics metrics;
  for (const bool titled : {true, false}) {
    DWLayout layout;
    DWLayoutIterator root = layout.setupLayout(1, true);
    DWLayoutIterator box = layout.addVBox(root, 2);
    box->_setFeatures(dwFeatureBoxBorder);
    if (titled)
      box->mutableText() = u("Server");
    DWLayoutIterator ok = layout.addButton(box, 3, u("OK"));
    DWLayoutIterator cancel = layout.addButton(box, 4, u("Stop"));
    DWLayoutIterator after = layout.addLabel(root, 5, u("after"));
    layout.measureLayoutObjects(root);
    layout.calculateLayout(root, true, true);
    EXPECT_EQ(box->width(), 68 + 10 + 24) << titled;
    // Two buttons and their gap make 52, and the top inset 12. The rest is 32 with a title and 18
    // without, so the box is 96 or 82 high. The title adds height only: the first button stays at
    // 12 in both cases.
    EXPECT_EQ(box->height(), 20 + 12 + 20 + 12 + (titled ? 32 : 18)) << titled;
    EXPECT_EQ(ok->left(), 10);
    EXPECT_EQ(ok->top(), 12);
    EXPECT_EQ(cancel->top(), 12 + 20 + 12);
    // The label is a sibling of the box, not its content, so it is placed in the root's
    // coordinates: 96 + 20 = 116 with a title.
    EXPECT_EQ(after->top(), box->height() + 20);

    // Moving the bordered box leaves its contents where they are relative to it.
    layout.moveLayoutObject(box, 5, 7);
    EXPECT_EQ(box->left(), 5);
    EXPECT_EQ(box->top(), 7);
    EXPECT_EQ(ok->left(), 10);
    EXPECT_EQ(ok->top(), 12);
  }
}

// Nothing is measured or calculated, so the nodes start at 0 and a changed position can only come
// from the move.
TEST(DWLayoutComputation, MovingABoxWithoutBorderMovesWhatSharesItsCoordinates) {
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator leaf = layout.addLabel(root, 2, u("a"));
  DWLayoutIterator inner = layout.addHBox(root, 3);
  DWLayoutIterator innerLeaf = layout.addLabel(inner, 4, u("b"));
  DWLayoutIterator framed = layout.addVBox(inner, 5);
  framed->_setFeatures(dwFeatureBoxBorder);
  DWLayoutIterator framedLeaf = layout.addLabel(framed, 6, u("c"));
  DWLayoutIterator tabs = layout.addTabControl(root, 7);
  DWLayoutIterator page = layout.addTab(tabs, 8, u("Page"), true);
  DWLayoutIterator pageLeaf = layout.addLabel(page, 9, u("d"));
  layout.moveLayoutObject(root, 20, 14);
  // The bordered box and the tab control are moved themselves, because they lie in the coordinates
  // of the box around them.
  for (DWLayoutIterator moved : {root, leaf, inner, innerLeaf, framed, tabs}) {
    EXPECT_EQ(moved->left(), 20) << moved->objectID();
    EXPECT_EQ(moved->top(), 14) << moved->objectID();
  }
  // These lie inside a border or a tab page, which is an origin of its own. Moving them too would
  // shift them twice on screen.
  for (DWLayoutIterator kept : {framedLeaf, page, pageLeaf}) {
    EXPECT_EQ(kept->left(), 0) << kept->objectID();
    EXPECT_EQ(kept->top(), 0) << kept->objectID();
  }
}

// Measuring alone sets these flags. The edit can grow to the right, which makes its row and the
// root expandable and the button behind it moveable. The notes do the same downwards for the root
// and the OK button.
TEST(DWLayoutComputation, GrowthFlagsGatherUpwardsAndFollowersMove) {
  dw_test::FixedTextMetrics metrics;
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator row = layout.addHBox(root, 2);
  DWLayoutIterator edit = layout.addEdit(row, 3);
  DWLayoutIterator button = layout.addButton(row, 4, u("Browse"));
  DWLayoutIterator notes = layout.addMultiLineEdit(root, 5);
  DWLayoutIterator ok = layout.addButton(root, 6, u("OK"));
  DWLayoutIterator space = layout.addSpace(root, 7);
  // Equal minimum and maximum fix the height at 10, so the space cannot grow down, while its
  // unlimited width still can.
  space->setMinHeight(10);
  space->setMaxHeight(10);
  layout.measureLayoutObjects(root);
  EXPECT_TRUE(edit->expandableRight());
  EXPECT_TRUE(row->expandableRight());
  // The row holds only an edit of one line and a button, so nothing in it can pass downward growth
  // up.
  EXPECT_FALSE(row->expandableDown());
  EXPECT_TRUE(button->moveableRight());
  EXPECT_TRUE(notes->expandableDown());
  EXPECT_TRUE(ok->moveableDown());
  EXPECT_TRUE(root->expandableRight());
  EXPECT_TRUE(root->expandableDown());
  EXPECT_TRUE(space->expandableRight());
  EXPECT_FALSE(space->expandableDown());
}

} // namespace
