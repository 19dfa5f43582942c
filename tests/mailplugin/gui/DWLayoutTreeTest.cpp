// The dialog layout tree: value rules by kind, the shapes the builders give, tree sizes, search by
// object ID and the sub-menu marker of menu entries.
#include <gtest/gtest.h>

#include "mailplugin/gui/DW_Layout.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// Makes a node outside any tree, which is enough for the value rules. The items go in before a
// value is set, because the highest index a list accepts depends on their number: with 3 items a
// given 5 is stored as 2.
DWLayoutObject nodeOf(DWLOType type, size_t itemCount) {
  DWLayoutObject node;
  node.setType(type);
  for (size_t index = 0; index < itemCount; ++index)
    node.mutableItems().push_back(u("item"));
  return node;
}

// One call of setValue on a node of the given kind and item count, with the value that must be
// read back.
struct ValueCase {
  DWLOType type;
  size_t items;
  int32_t given;
  int32_t stored;
};

// Combo and list boxes accept -1 up to the last index, so an empty list box turns 4 into -1. Radio
// kinds have no -1 and stop at 0. A check box stores 1 for a positive number and 0 otherwise, and
// a progress bar keeps -1 to 100. Labels, tab controls and sliders store what they are given, even
// 500.
TEST(DWLayoutObject, ValuesAreClampedByKind) {
  const ValueCase cases[] = {
      {dwloComboBox, 3, 5, 2},         {dwloComboBox, 3, -7, -1},
      {dwloComboBox, 3, 1, 1},         {dwloListBox, 3, 3, 2},
      {dwloListBox, 0, 4, -1},         {dwloListBox, 2, -1, -1},
      {dwloRadioGroup, 3, 5, 2},       {dwloRadioGroup, 3, -7, 0},
      {dwloRadioGroup, 3, 1, 1},       {dwloRadioController, 2, 9, 1},
      {dwloRadioController, 2, -1, 0}, {dwloCheckBox, 0, 7, 1},
      {dwloCheckBox, 0, 0, 0},         {dwloCheckBox, 0, -3, 0},
      {dwloProgressBar, 0, 150, 100},  {dwloProgressBar, 0, -5, -1},
      {dwloProgressBar, 0, 42, 42},    {dwloLabel, 0, -12345, -12345},
      {dwloTabControl, 0, 9, 9},       {dwloSlider, 0, 500, 500},
  };
  for (const ValueCase &testCase : cases) {
    DWLayoutObject node = nodeOf(testCase.type, testCase.items);
    node.setValue(testCase.given);
    EXPECT_EQ(node.value(), testCase.stored) << "kind " << testCase.type << " with "
                                             << testCase.items << " items given " << testCase.given;
  }
}

// Changing a bound moves a value that lies outside it to the bound, then stores it by the rule of
// the kind. For the check box the minimum of 10 first gives 10, which its rule turns into 1, so
// the value ends up below its own minimum.
TEST(DWLayoutObject, BoundsPullTheValueInsideThroughTheKindsRule) {
  DWLayoutObject label = nodeOf(dwloLabel, 0);
  label.setMinValue(10);
  EXPECT_EQ(label.value(), 10);
  DWLayoutObject checkBox = nodeOf(dwloCheckBox, 0);
  checkBox.setMinValue(10);
  EXPECT_EQ(checkBox.minValue(), 10);
  EXPECT_EQ(checkBox.value(), 1);
  DWLayoutObject progress = nodeOf(dwloProgressBar, 0);
  progress.setValue(80);
  // The value of 80 is above the new maximum and drops to 50.
  progress.setMaxValue(50);
  EXPECT_EQ(progress.maxValue(), 50);
  EXPECT_EQ(progress.value(), 50);
  // A bound the value already keeps changes nothing else.
  progress.setMinValue(-20);
  EXPECT_EQ(progress.value(), 50);
}

TEST(DWLayoutObject, ClearedNodesAndEveryBuilderStartAtValueZeroInZeroToHundred) {
  DWLayoutObject cleared;
  // The node is given a kind, a value, an item and the collapsed state first, so that clear has
  // something to undo.
  cleared.setType(dwloCheckBox);
  cleared.setValue(1);
  cleared.setCollapsed(true);
  cleared.mutableItems().push_back(u("x"));
  cleared.clear();
  EXPECT_EQ(cleared.type(), dwloNone);
  EXPECT_EQ(cleared.objectID(), -1);
  EXPECT_EQ(cleared.associateID(), -1);
  EXPECT_TRUE(cleared.items().empty());
  EXPECT_TRUE(cleared.enabled());
  EXPECT_TRUE(cleared.visible());
  EXPECT_FALSE(cleared.collapsed());

  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  // Made ahead of the array because the tab page in it needs a tab control as its parent.
  DWLayoutIterator tabs = layout.addTabControl(root, 30);
  // The entries of a braced list are evaluated from left to right, so the nodes join the root in
  // the order written.
  const DWLayoutIterator built[] = {
      root,
      layout.addHBox(root, 2),
      layout.addVBox(root, 3),
      layout.addFill(root, 4),
      layout.addSpace(root, 5),
      tabs,
      layout.addTab(tabs, 6, u("Page"), true),
      layout.addButton(root, 7, u("OK")),
      layout.addSmallButton(root, 8, u("+")),
      layout.addCheckBox(root, 9, u("Check")),
      layout.addLabel(root, 10, u("Label")),
      layout.addEdit(root, 11),
      layout.addMultiLineEdit(root, 12),
      layout.addComboBox(root, 13),
      layout.addListBox(root, 14),
      layout.addProgressBar(root, 15),
      layout.addSeparator(root, 16),
      layout.addPicture(root, 17),
  };
  // The starting value does not pass through the rule of the kind: an empty list box starts at 0,
  // although setValue(4) on one stores -1.
  for (const DWLayoutIterator &node : built) {
    EXPECT_EQ(node->value(), 0) << node->objectID();
    EXPECT_EQ(node->minValue(), 0) << node->objectID();
    EXPECT_EQ(node->maxValue(), 100) << node->objectID();
  }
}

// The kind and the exact feature bits expected of a builder; a bit too many fails as well as one
// missing.
struct ShapeCase {
  DWLOType type;
  int16_t features;
};

// Some shapes depend on where or how a node is added. A fill takes its direction from its parent,
// with no bits in a row and the vertical bit in a column. The last argument of addTab makes the
// page a column when true and a row when false.
TEST(DWLayout, BuildersGiveEachKindItsFeatureBits) {
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, false);
  DWLayoutIterator column = layout.addVBox(root, 2);
  DWLayoutIterator tabs = layout.addTabControl(column, 3);
  const std::pair<DWLayoutIterator, ShapeCase> cases[] = {
      {layout.addFill(root, 10), {dwloFill, 0}},
      {layout.addFill(column, 11), {dwloFill, dwFeatureFillVertical}},
      {layout.addTab(tabs, 12, u("General"), false), {dwloHBox, dwFeatureBoxTabPage}},
      {layout.addTab(tabs, 13, u("Server"), true), {dwloVBox, dwFeatureBoxTabPage}},
      {layout.addEdit(column, 14), {dwloEdit, dwFeatureEditSelectAllOnFocus}},
      {layout.addMultiLineEdit(column, 15),
       {dwloEdit, dwFeatureEditMultiLine | dwFeatureEditTabKeyTypesTab}},
      {layout.addComboBox(column, 16), {dwloComboBox, dwFeatureComboBoxSorted}},
      {layout.addListBox(column, 17),
       {dwloListBox, dwFeatureListBoxMultipleSelection | dwFeatureListBoxSorted}},
      {layout.addButton(column, 18, u("OK")), {dwloButton, 0}},
  };
  for (const auto &[node, expected] : cases) {
    EXPECT_EQ(node->type(), expected.type) << node->objectID();
    EXPECT_EQ(node->features(), expected.features) << node->objectID();
  }
  // These indexes count the rows of the table above, so a row put in before them shifts both.
  EXPECT_EQ(utf8(cases[2].first->text()), "General");
  EXPECT_EQ(utf8(cases[8].first->text()), "OK");
  EXPECT_EQ(root->type(), dwloHBox);
}

// A pair of \r\n counts as one line break, while a lone \n or \r also ends a line. Blanks and tabs
// go from both ends of each line, but a break at the very end stays: "last line \r\n" is stored
// with its final \r.
TEST(DWLayout, LabelsStoreTrimmedLinesSeparatedByCarriageReturns) {
  DWLayout layout;
  DWLayoutIterator root = layout.setupLayout(1, true);
  EXPECT_EQ(utf8(layout.addLabel(root, 2, u("  one \r\n\ttwo  \nthree "))->text()),
            "one\rtwo\rthree");
  EXPECT_EQ(utf8(layout.addLabel(root, 3, u("last line \r\n"))->text()), "last line\r");
  EXPECT_EQ(utf8(layout.addLabel(root, 4, u("mac\rstyle"))->text()), "mac\rstyle");
  EXPECT_EQ(utf8(layout.addLabel(root, 5, u(""))->text()), "");
}

TEST(DWLayout, TreeSizesFollowSetupAndBuilders) {
  DWLayout layout;
  EXPECT_EQ(layout.layout().size(), 0u);
  DWLayoutIterator root = layout.setupLayout(1, true);
  EXPECT_EQ(layout.layout().size(), 1u);
  DWLayoutIterator row = layout.addHBox(root, 2);
  layout.addButton(row, 3, u("OK"));
  layout.addLabel(root, 4, u("text"));
  EXPECT_EQ(layout.layout().size(), 4u);
  // Counts direct children only, the row and the label; the size of 4 also includes the root and
  // the button inside the row.
  EXPECT_EQ(DWLayoutTree::number_of_children(root), 2u);
  // A second setup throws the old tree away, so iterators into it, such as row, must not be used
  // any more. The root is taken anew from the return value.
  root = layout.setupLayout(9, false);
  EXPECT_EQ(layout.layout().size(), 1u);
  EXPECT_EQ(root->objectID(), 9);
  EXPECT_EQ(root->type(), dwloHBox);
}

TEST(DWLayout, TheFirstNodeInPreOrderWinsForASharedID) {
  DWLayout layout;
  // Starts as true so that the check below proves the search writes false, even on a tree without
  // a root.
  bool found = true;
  EXPECT_EQ(layout.findLayoutObjectWithID(1, &found), layout.end());
  EXPECT_FALSE(found);

  DWLayoutIterator root = layout.setupLayout(1, true);
  DWLayoutIterator row = layout.addHBox(root, 2);
  // Pre-order visits the row's children before the row's next sibling, so this button comes ahead
  // of the other 7 although it lies deeper.
  layout.addButton(row, 7, u("inside the row"));
  layout.addButton(root, 7, u("after the row"));
  DWLayoutIterator hit = layout.findLayoutObjectWithID(7, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(utf8(hit->text()), "inside the row");
  // The flag is optional: null may be passed when the returned iterator is enough.
  EXPECT_EQ(layout.findLayoutObjectWithID(2, nullptr), row);
  found = true;
  EXPECT_EQ(DWFindLayoutObjectWithID(layout.layout(), 99, &found), layout.end());
  EXPECT_FALSE(found);
}

// A bracket that closes a merge field does not count. In <<Name>>> the brackets at 6 and 7 close
// the two opening ones, which leaves the one at 8 as the marker. Of several free brackets the
// first wins, so a>b>c gives 1. Position 0 is a valid hit; no marker is npos.
TEST(DWLayout, SubMenuMarkerIsAnAngleBracketThatClosesNothing) {
  const struct {
    const char *text;
    size_t marker;
  } cases[] = {
      {"Insert Merge Field>Current Date;//", 18},
      {"a>b>c", 1},
      {"<<Name>>", ucstring::npos},
      {"<<Name>>>", 8},
      {"Fields><<Name>>;x", 6},
      {"", ucstring::npos},
      {"no marker at all", ucstring::npos},
      {">", 0},
  };
  for (const auto &testCase : cases)
    EXPECT_EQ(findSubMenuMarker(u(testCase.text)), testCase.marker) << testCase.text;
}

} // namespace
