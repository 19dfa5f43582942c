// The table, row and list elements: a table's rows, columns and visible cells as wrappers, a
// cell's index ranges, a row's index, selection and subrole, a list's empty label, and presses.
#include "ElementTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/TableAccessibilityElements.h"

#include <gtest/gtest.h>

namespace {

// The views whose wrappers the list holds, in order; null for an entry that is no wrapper.
std::vector<IView *> viewsIn(const NSRef<CFArrayRef> &list) {
  std::vector<IView *> views;
  for (CFIndex index = 0; index < CFArrayGetCount(list.get()); ++index) {
    // An entry that is no wrapper becomes null rather than being skipped, so the result keeps the
    // list's length and order and a stray object makes the comparison fail.
    auto *wrapper = dynamic_cast<AccessibilityWrapper *>(
        NSAccessibilityObjectOf(CFArrayGetValueAtIndex(list.get(), index)));
    views.push_back(wrapper != nullptr ? wrapper->getIView() : nullptr);
  }
  return views;
}

// Each test starts with an empty table already under a top-level view, fills it through add and
// then asks elements made for the table, its rows or its cells.
class TableElementTest : public testing::Test {
protected:
  void SetUp() override { top->AddChild(table); }

  // The view is attached to its parent before it is returned, so callers can make an element for
  // it straight away.
  std::shared_ptr<AutomationView> add(IView &parent, IView::ViewType type) {
    auto view = AutomationView::Make(type);
    parent.AddChild(view);
    return view;
  }

  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<AutomationView> table = AutomationView::Make(IView::kViewTypeTable);
};

TEST_F(TableElementTest, ATableListsItsRowsAndTheFirstRowsCellsAsColumns) {
  ElementUnderTest element = FactoryElement(*table);
  ASSERT_EQ(element.element->className(), "TableLayoutObjectViewAccessibilityElement");
  // Without rows the lists are empty, not nil.
  for (auto list :
       {&NSAccessibility::accessibilityRows, &NSAccessibility::accessibilityVisibleRows,
        &NSAccessibility::accessibilityColumns, &NSAccessibility::accessibilityVisibleColumns,
        &NSAccessibility::accessibilityVisibleCells}) {
    NSRef<CFArrayRef> answer = ((*element.element.get()).*list)();
    // CFArrayGetCount needs a real array, so a nil answer has to stop the test here.
    ASSERT_TRUE(answer);
    EXPECT_EQ(CFArrayGetCount(answer.get()), 0);
  }

  // The header is the table's first child and has a child of its own. Neither may show up below:
  // the rows start after the header, and the columns come from the first row, not from the
  // header's button.
  auto header = add(*table, IView::kViewTypeTableHeader);
  add(*header, IView::kViewTypeButton);
  std::vector<std::shared_ptr<AutomationView>> rows;
  // Indexed by row, then column. The pointers are raw because the rows own their cells; the shared
  // pointer that add returns is dropped at once.
  std::vector<std::vector<IView *>> cells(3);
  for (int index = 0; index < 3; ++index) {
    rows.push_back(add(*table, IView::kViewTypeTableRow));
    for (int column = 0; column < 2; ++column)
      cells[index].push_back(add(*rows.back(), IView::kViewTypeTableCell).get());
  }
  const std::vector<IView *> rowViews = {rows[0].get(), rows[1].get(), rows[2].get()};
  // The element was made while the table was empty, so these answers show that the lists follow
  // the view's present children.
  EXPECT_EQ(viewsIn(element->accessibilityRows()), rowViews);
  EXPECT_EQ(viewsIn(element->accessibilityVisibleRows()), rowViews);
  EXPECT_EQ(viewsIn(element->accessibilityColumns()), cells[0]);
  EXPECT_EQ(viewsIn(element->accessibilityVisibleColumns()), cells[0]);

  // The cell being edited is left out of the visible cells.
  static_cast<AutomationView *>(cells[1][0])->activeInteractive = true;
  // Row by row: both cells of row 0, only the second of row 1, both of row 2, which makes five of
  // the six cells.
  const std::vector<IView *> visible = {cells[0][0], cells[0][1], cells[1][1], cells[2][0],
                                        cells[2][1]};
  EXPECT_EQ(viewsIn(element->accessibilityVisibleCells()), visible);

  // Without a view the lists are nil, unlike the empty lists of a table that has no rows.
  ElementUnderTest gone = ElementWithoutView<TableLayoutObjectViewAccessibilityElement>();
  EXPECT_FALSE(gone->accessibilityRows());
  EXPECT_FALSE(gone->accessibilityColumns());
  EXPECT_FALSE(gone->accessibilityVisibleCells());
}

TEST_F(TableElementTest, RowsAndCellsAnswerTheirPlaceInTheTable) {
  auto row = add(*table, IView::kViewTypeTableRow);
  auto cell = add(*row, IView::kViewTypeTableCell);
  // The cell's row and column numbers differ, so mixing up the two ranges would show: row 2 with
  // span 1 reads "2,1", column 3 with span 2 reads "3,2".
  cell->row = 2;
  cell->rowSpan = 1;
  cell->column = 3;
  cell->columnSpan = 2;
  // The row gets a place too, which its index ranges must ignore: they stay "0,0" where a cell
  // with these values would give "4,1" and "5,1".
  row->row = 4;
  row->column = 5;
  row->rowSpan = row->columnSpan = 1;
  ElementUnderTest rowElement = FactoryElement(*row);
  ElementUnderTest cellElement = FactoryElement(*cell);
  // Rows and cells share one element class, so the differences below come from the type of the
  // view.
  ASSERT_EQ(rowElement.element->className(), "TableRowLayoutObjectViewAccessibilityElement");
  ASSERT_EQ(cellElement.element->className(), "TableRowLayoutObjectViewAccessibilityElement");

  EXPECT_EQ(Text(cellElement->accessibilityRowIndexRange()), "2,1");
  EXPECT_EQ(Text(cellElement->accessibilityColumnIndexRange()), "3,2");
  EXPECT_EQ(Text(rowElement->accessibilityRowIndexRange()), "0,0");
  EXPECT_EQ(Text(rowElement->accessibilityColumnIndexRange()), "0,0");

  // Unlike the ranges, the index is answered for both types and is the view's row number.
  EXPECT_EQ(rowElement->accessibilityIndex(), 4);
  EXPECT_EQ(cellElement->accessibilityIndex(), 2);
  // A row number of -1 is reported as index 0, the same answer as without a view.
  row->row = -1;
  EXPECT_EQ(rowElement->accessibilityIndex(), 0);

  EXPECT_EQ(Text(rowElement->accessibilitySubrole()), "AXTableRow");
  EXPECT_EQ(Text(cellElement->accessibilitySubrole()), "(nil)");
  // Both views are marked selected, yet only the row's element reports it.
  row->selected = cell->selected = true;
  EXPECT_TRUE(rowElement->isAccessibilitySelected());
  EXPECT_FALSE(cellElement->isAccessibilitySelected());

  // A row applies the table's rules to its own children: cells are no rows.
  EXPECT_EQ(viewsIn(rowElement->accessibilityRows()), std::vector<IView *>{});
  EXPECT_EQ(viewsIn(rowElement->accessibilityColumns()), std::vector<IView *>{});
  EXPECT_EQ(viewsIn(rowElement->accessibilityVisibleCells()), std::vector<IView *>{});
  // A cell gives nil here, where a row with nothing to list gives an empty list.
  EXPECT_FALSE(cellElement->accessibilityRows());
  EXPECT_FALSE(cellElement->accessibilityVisibleColumns());

  ElementUnderTest gone = ElementWithoutView<TableRowLayoutObjectViewAccessibilityElement>();
  EXPECT_EQ(gone->accessibilityIndex(), 0);
  EXPECT_EQ(Text(gone->accessibilitySubrole()), "(nil)");
  EXPECT_FALSE(gone->accessibilityRows());
}

TEST_F(TableElementTest, ARowListsItsCellsAsItsChildren) {
  auto row = add(*table, IView::kViewTypeTableRow);
  auto first = add(*row, IView::kViewTypeTableCell);
  auto second = add(*row, IView::kViewTypeTableCell);
  // The cells lie side by side, the first over x 0 to 10 and the second over x 10 to 20, so the
  // point (15, 5) falls in the second.
  first->boundingRect = Zenth::CoordRect{0, 0, 10, 10};
  second->boundingRect = Zenth::CoordRect{10, 0, 10, 10};
  ElementUnderTest rowElement = FactoryElement(*row);
  NSRef<CFArrayRef> children = rowElement->accessibilityChildren();
  ASSERT_TRUE(children);
  ASSERT_EQ(CFArrayGetCount(children.get()), 2);
  // Compared by identity: the hit test has to return the very element that the cell's wrapper
  // holds, not an equal new one.
  EXPECT_EQ(rowElement->accessibilityHitTest(NSMakePoint(15, 5)).get(),
            AccessibilityWrapperOf(*second)->accessibilityElement().get());
}

TEST_F(TableElementTest, AListIsKnownByItsRowsNotItsLabel) {
  // The type is changed before the element is made because the factory picks the class from it.
  table->type = IView::kViewTypeList;
  table->description = "Recent files";
  auto row = add(*table, IView::kViewTypeTableRow);
  // A child of another type, which must stay out of the list's rows.
  add(*table, IView::kViewTypeButton);
  ElementUnderTest list = FactoryElement(*table);
  ASSERT_EQ(list.element->className(), "ListLayoutObjectViewAccessibilityElement");
  // The label is an empty string, not nil, even though the view has a description.
  EXPECT_EQ(Text(list->accessibilityLabel()), "");
  EXPECT_EQ(viewsIn(list->accessibilityRows()), std::vector<IView *>{row.get()});

  ElementUnderTest gone = ElementWithoutView<ListLayoutObjectViewAccessibilityElement>();
  EXPECT_EQ(Text(gone->accessibilityLabel()), "");
  EXPECT_FALSE(gone->accessibilityRows());
}

TEST_F(TableElementTest, RowsCellsAndListsPressWithInvoke) {
  auto row = add(*table, IView::kViewTypeTableRow);
  auto cell = add(*row, IView::kViewTypeTableCell);
  // The list hangs directly under the top-level view, so its press owes nothing to the table.
  auto list = add(*top, IView::kViewTypeList);
  for (AutomationView *view : {row.get(), cell.get(), list.get()}) {
    ElementUnderTest element = FactoryElement(*view);
    EXPECT_TRUE(element->accessibilityPerformPress()) << view->type;
    // Comparing the whole log shows that one press performs exactly one action on the view.
    EXPECT_EQ(view->actions, std::vector<int>{2}) << view->type;
  }
  // With no view to act on, a press reports failure.
  EXPECT_FALSE(ElementWithoutView<TableRowLayoutObjectViewAccessibilityElement>()
                   ->accessibilityPerformPress());
  EXPECT_FALSE(
      ElementWithoutView<ListLayoutObjectViewAccessibilityElement>()->accessibilityPerformPress());
}

} // namespace
