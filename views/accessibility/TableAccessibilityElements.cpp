// The table, row and list elements.
#include "views/accessibility/TableAccessibilityElements.h"

#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityTextAnswers.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/ContainerAccessibilityElements.h"
#include "views/core/IEvent.h"

#include <AppKit/NSAccessibility.h>

#include <algorithm>
#include <vector>

namespace {

// Accepts null, so rowView can pass on the result of its lookup directly.
bool isRow(const IView *view) {
  return view != nullptr && view->Automation_GetViewType() == IView::kViewTypeTableRow;
}

// A list of the views' wrappers, in order; views without one are left out.
NSRef<CFArrayRef> wrappersOf(const std::vector<IView *> &views) {
  // The Create call returns an owned reference, hence adopt: a further retain would leak the
  // array. The array's callbacks retain each wrapper put in. No views give an empty list, not nil.
  NSRef<CFMutableArrayRef> wrappers =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // The array stores untyped pointers, so the wrapper is first cast to its CFRuntimeBase part, the
  // address Core Foundation has to see.
  for (IView *view : views)
    if (AccessibilityWrapper *wrapper = AccessibilityWrapperOf(*view))
      CFArrayAppendValue(wrappers.get(), static_cast<const CFRuntimeBase *>(wrapper));
  return wrappers;
}

// Looks at direct accessible children only and keeps their order; a row nested deeper is not
// found.
std::vector<IView *> rowsOf(IView &view) {
  std::vector<IView *> rows;
  for (IView *child : AccessibleChildrenOf(view))
    if (isRow(child))
      rows.push_back(child);
  return rows;
}

// The first row's cells; none without a row.
std::vector<IView *> columnsOf(IView &view) {
  // The first row alone decides: if it has three cells and the second row five, there are three
  // columns.
  for (IView *child : AccessibleChildrenOf(view))
    if (isRow(child))
      return AccessibleChildrenOf(*child);
  return {};
}

// Every row's cells, row after row, without the one being edited.
std::vector<IView *> visibleCellsOf(IView &view) {
  // A cell's place in this list does not give its row and column. For rows a, b and c, d with c
  // being edited, the list is a, b, d, and d stands at index 2 instead of 3.
  std::vector<IView *> cells;
  for (IView *row : rowsOf(view))
    for (IView *cell : AccessibleChildrenOf(*row))
      if (!cell->IsActiveInteractiveView())
        cells.push_back(cell);
  return cells;
}

// One of the table's lists, as assistive clients see it: ignored entries replaced by their
// unignored children.
NSRef<CFArrayRef> tableList(const LayoutObjectViewAccessibilityElement &element,
                            std::vector<IView *> (*viewsOf)(IView &)) {
  // Nil means that the view is gone, whereas a table without rows still passes an empty list on.
  // The temporary list of wrappers lives until the filtering call has returned.
  IView *view = AccessibilityElementView(element);
  if (view == nullptr)
    return nullptr;
  return NSAccessibilityUnignoredChildren(wrappersOf(viewsOf(*view)).get());
}

// A row's own list, unfiltered; nil for a cell or without a view.
NSRef<CFArrayRef> rowList(IView *row, std::vector<IView *> (*viewsOf)(IView &)) {
  // The row takes the table's place as the view whose children are searched. With rowsOf, a row
  // that holds only cells therefore gives an empty list, not nil.
  return row != nullptr ? wrappersOf(viewsOf(*row)) : nullptr;
}

} // namespace

NSRef<TableLayoutObjectViewAccessibilityElement *>
TableLayoutObjectViewAccessibilityElement::initTableWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CFArrayRef> TableLayoutObjectViewAccessibilityElement::accessibilityRows() {
  return tableList(*this, rowsOf);
}

// Same list as accessibilityRows: no scroll position is considered here.
NSRef<CFArrayRef> TableLayoutObjectViewAccessibilityElement::accessibilityVisibleRows() {
  return tableList(*this, rowsOf);
}

NSRef<CFArrayRef> TableLayoutObjectViewAccessibilityElement::accessibilityColumns() {
  return tableList(*this, columnsOf);
}

NSRef<CFArrayRef> TableLayoutObjectViewAccessibilityElement::accessibilityVisibleColumns() {
  return tableList(*this, columnsOf);
}

NSRef<CFArrayRef> TableLayoutObjectViewAccessibilityElement::accessibilityVisibleCells() {
  return tableList(*this, visibleCellsOf);
}

NSRef<TableRowLayoutObjectViewAccessibilityElement *>
TableRowLayoutObjectViewAccessibilityElement::initTableRowWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableRowLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

// One class serves rows and cells, so the type is read at each call and null marks the wrong kind
// as well as a missing view. Row-only answers build on this, cell-only ones on cellView.
IView *TableRowLayoutObjectViewAccessibilityElement::rowView() const {
  IView *view = AccessibilityElementView(*this);
  return isRow(view) ? view : nullptr;
}

IView *TableRowLayoutObjectViewAccessibilityElement::cellView() const {
  IView *view = AccessibilityElementView(*this);
  return view != nullptr && view->Automation_GetViewType() == IView::kViewTypeTableCell ? view
                                                                                        : nullptr;
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityChildren() {
  return AccessibilityContainer::Children(*this);
}

NSRef<NSObject *>
TableRowLayoutObjectViewAccessibilityElement::accessibilityHitTest(NSPoint point) {
  return AccessibilityContainer::HitTest(*this, point);
}

// Works for both kinds, a cell giving the row it stands in. A negative row such as -1 becomes 0,
// which is also the answer without a view, so 0 does not prove that this is the first row.
NSInteger TableRowLayoutObjectViewAccessibilityElement::accessibilityIndex() {
  const IView *view = AccessibilityElementView(*this);
  return view != nullptr ? std::max(view->Automation_GetRow(), 0) : 0;
}

NSRange TableRowLayoutObjectViewAccessibilityElement::accessibilityRowIndexRange() {
  const IView *cell = cellView();
  if (cell == nullptr)
    return NSRange{0, 0};
  // A range is a start and a length, not a start and an end: a cell at row 2 with a span of 3
  // gives (2, 3), which covers rows 2 to 4.
  return NSRange{cell->Automation_GetRow(), cell->Automation_GetRowSpan()};
}

NSRange TableRowLayoutObjectViewAccessibilityElement::accessibilityColumnIndexRange() {
  const IView *cell = cellView();
  if (cell == nullptr)
    return NSRange{0, 0};
  // As for rows: column 1 with a span of 2 gives (1, 2), which covers columns 1 and 2.
  return NSRange{cell->Automation_GetColumn(), cell->Automation_GetColumnSpan()};
}

// A cell answers false even while its row is selected, because rowView is null for it.
bool TableRowLayoutObjectViewAccessibilityElement::isAccessibilitySelected() {
  const IView *row = rowView();
  return row != nullptr && row->Automation_IsSelected();
}

// The constant is borrowed, so it is retained for the returned reference. A cell gets nil.
NSRef<CFStringRef> TableRowLayoutObjectViewAccessibilityElement::accessibilitySubrole() {
  return rowView() != nullptr ? NSRef<CFStringRef>::retain(NSAccessibilityTableRowSubrole)
                              : nullptr;
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityRows() {
  return rowList(rowView(), rowsOf);
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityVisibleRows() {
  return rowList(rowView(), rowsOf);
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityColumns() {
  return rowList(rowView(), columnsOf);
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityVisibleColumns() {
  return rowList(rowView(), columnsOf);
}

NSRef<CFArrayRef> TableRowLayoutObjectViewAccessibilityElement::accessibilityVisibleCells() {
  return rowList(rowView(), visibleCellsOf);
}

// Unlike the lists above, the text answers take the view whether it is a row or a cell.
NSRef<CFStringRef> TableRowLayoutObjectViewAccessibilityElement::accessibilitySelectedText() {
  return AccessibilityTextAnswers::SelectedText(AccessibilityElementView(*this));
}

NSRange TableRowLayoutObjectViewAccessibilityElement::accessibilitySelectedTextRange() {
  return AccessibilityTextAnswers::SelectedTextRange(AccessibilityElementView(*this));
}

NSInteger TableRowLayoutObjectViewAccessibilityElement::accessibilityNumberOfCharacters() {
  return AccessibilityTextAnswers::NumberOfCharacters(AccessibilityElementView(*this));
}

NSRange TableRowLayoutObjectViewAccessibilityElement::accessibilityVisibleCharacterRange() {
  return AccessibilityTextAnswers::VisibleCharacterRange(AccessibilityElementView(*this));
}

// Neither the type nor null is checked here; the result of sending the event is the answer.
bool TableRowLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  return SendAutomationAction(AccessibilityElementView(*this), IAutomationEvent::kInvoke);
}

NSRef<ListLayoutObjectViewAccessibilityElement *>
ListLayoutObjectViewAccessibilityElement::initListWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<ListLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CFStringRef> ListLayoutObjectViewAccessibilityElement::accessibilityLabel() {
  return NSRef<CFStringRef>::retain(CFSTR(""));
}

// Unlike the table's lists, this one is not passed through the unignored filter, so clients get
// the row wrappers themselves. Children of other types are left out.
NSRef<CFArrayRef> ListLayoutObjectViewAccessibilityElement::accessibilityRows() {
  IView *view = AccessibilityElementView(*this);
  return view != nullptr ? wrappersOf(rowsOf(*view)) : nullptr;
}

bool ListLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  return SendAutomationAction(AccessibilityElementView(*this), IAutomationEvent::kInvoke);
}
