// The accessibility elements of tables, their rows and cells (one class serves both), and lists.
// A table's rows are its accessible children of type 17 and a row's cells are the row's
// accessible children; the row, column and cell lists hold the views' wrappers, not elements.
#pragma once

#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

class TableLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableWithAccessibilityWrapper:parent:
  static NSRef<TableLayoutObjectViewAccessibilityElement *>
  initTableWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFArrayRef> accessibilityRows() override;
  NSRef<CFArrayRef> accessibilityVisibleRows() override;
  // The first row's cells.
  NSRef<CFArrayRef> accessibilityColumns() override;
  NSRef<CFArrayRef> accessibilityVisibleColumns() override;
  // Every row's cells but the one being edited.
  NSRef<CFArrayRef> accessibilityVisibleCells() override;
};

// Rows (type 17) and cells (type 18).
class TableRowLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableRowWithAccessibilityWrapper:parent:
  static NSRef<TableRowLayoutObjectViewAccessibilityElement *>
  initTableRowWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;
  NSInteger accessibilityIndex() override;
  // A cell's rows and row span; (0, 0) for a row.
  NSRange accessibilityRowIndexRange() override;
  // A cell's column and column span; (0, 0) for a row.
  NSRange accessibilityColumnIndexRange() override;
  bool isAccessibilitySelected() override;
  NSRef<CFStringRef> accessibilitySubrole() override;
  // A row applies the table's rules to its own children, unfiltered; a cell answers nil.
  NSRef<CFArrayRef> accessibilityRows() override;
  NSRef<CFArrayRef> accessibilityVisibleRows() override;
  NSRef<CFArrayRef> accessibilityColumns() override;
  NSRef<CFArrayRef> accessibilityVisibleColumns() override;
  NSRef<CFArrayRef> accessibilityVisibleCells() override;

  NSRef<CFStringRef> accessibilitySelectedText() override;
  NSRange accessibilitySelectedTextRange() override;
  NSInteger accessibilityNumberOfCharacters() override;
  NSRange accessibilityVisibleCharacterRange() override;

  bool accessibilityPerformPress() override;

private:
  // The view when it is a row; null for a cell or without a view.
  IView *rowView() const;
  // The view when it is a cell; null for a row or without a view.
  IView *cellView() const;
};

class ListLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initListWithAccessibilityWrapper:parent:
  static NSRef<ListLayoutObjectViewAccessibilityElement *>
  initListWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  // Always empty: a list is known by its rows.
  NSRef<CFStringRef> accessibilityLabel() override;
  NSRef<CFArrayRef> accessibilityRows() override;
  bool accessibilityPerformPress() override;
};
