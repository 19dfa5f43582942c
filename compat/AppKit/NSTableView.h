// Stands in for AppKit's NSTableView and NSTableColumn: rows from a data source, selection,
// clickedRow, action and double action, and in-place editing of cells through the field editor.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSTextField.h>
#include <Foundation/NSIndexSet.h>

#include <vector>

class NSColor;
class NSTableView;

class NSTableColumn : public NSObject {
public:
  explicit NSTableColumn(CFStringRef identifier);

  NSRef<CFStringRef> identifier() const;
  CGFloat width() const { return width_; }
  void setWidth(CGFloat width) { width_ = width; }
  bool isEditable() const { return editable_; }
  void setEditable(bool flag) { editable_ = flag; }

private:
  std::u16string identifier_;
  CGFloat width_ = 100;
  bool editable_ = true;
};

class NSTableViewDataSource {
public:
  virtual ~NSTableViewDataSource() = default;
  virtual NSInteger numberOfRowsInTableView(NSTableView *tableView) {
    (void)tableView;
    return 0;
  }
  // tableView:objectValueForTableColumn:row:; null for no value.
  virtual NSRef<CFTypeRef> tableViewObjectValueForTableColumnRow(NSTableView *tableView,
                                                                 NSTableColumn *column,
                                                                 NSInteger row) {
    (void)tableView;
    (void)column;
    (void)row;
    return nullptr;
  }
  // tableView:setObjectValue:forTableColumn:row:
  virtual void tableViewSetObjectValueForTableColumnRow(NSTableView *tableView, CFTypeRef value,
                                                        NSTableColumn *column, NSInteger row) {
    (void)tableView;
    (void)value;
    (void)column;
    (void)row;
  }
};

// The table's delegate is also its control-text delegate (control:textShouldEndEditing:); the
// base is virtual, so one object can be the delegate of tables, combo boxes and fields at once.
class NSTableViewDelegate : public virtual NSTextFieldDelegate {
public:
  // tableView:shouldEditTableColumn:row:
  virtual bool tableViewShouldEditTableColumnRow(NSTableView *tableView, NSTableColumn *column,
                                                 NSInteger row) {
    (void)tableView;
    (void)column;
    (void)row;
    return true;
  }
  virtual void tableViewSelectionDidChange(NSNotification *notification) { (void)notification; }
};

enum NSTableViewSelectionHighlightStyle : NSInteger {
  NSTableViewSelectionHighlightStyleNone = -1,
  NSTableViewSelectionHighlightStyleRegular = 0,
  NSTableViewSelectionHighlightStyleSourceList = 1,
};

extern const CFStringRef NSTableViewSelectionDidChangeNotification;

class NSTableView : public NSControl, public NSTextViewDelegate {
public:
  explicit NSTableView(NSRect frame = NSRect{});

  void addTableColumn(NSTableColumn *column);
  const std::vector<NSRef<NSTableColumn *>> &tableColumns() const { return columns_; }
  bool hasHeaderView() const { return hasHeaderView_; }
  // The stand-in has no header view object: setting none removes the header.
  void setHeaderViewHidden(bool hidden) { hasHeaderView_ = !hidden; }

  NSTableViewDataSource *dataSource() const { return dataSource_; }
  void setDataSource(NSTableViewDataSource *source) { dataSource_ = source; }
  NSTableViewDelegate *delegate() const { return delegate_; }
  void setDelegate(NSTableViewDelegate *delegate) { delegate_ = delegate; }
  void reloadData();
  NSInteger numberOfRows() const { return numberOfRows_; }
  // The text of a cell, as the data source gives it.
  std::u16string textAtRow(NSInteger row, NSInteger column = 0);

  NSRef<NSIndexSet *> selectedRowIndexes() const;
  void selectRowIndexes(const NSIndexSet *indexes, bool extendSelection);
  void deselectAll(NSObject *sender);
  NSInteger selectedRow() const;
  NSInteger numberOfSelectedRows() const { return static_cast<NSInteger>(selection_.count()); }
  bool isRowSelected(NSInteger row) const { return row >= 0 && selection_.containsIndex(row); }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool flag) { allowsMultipleSelection_ = flag; }
  bool allowsEmptySelection() const { return allowsEmptySelection_; }
  void setAllowsEmptySelection(bool flag) { allowsEmptySelection_ = flag; }
  NSTableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
  void setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style) {
    highlightStyle_ = style;
  }
  bool usesAlternatingRowBackgroundColors() const { return alternatingRows_; }
  void setUsesAlternatingRowBackgroundColors(bool flag) { alternatingRows_ = flag; }
  NSColor *backgroundColor() const;
  void setBackgroundColor(NSColor *color);

  // The row of the last click, kept until the next one; -1 before any.
  NSInteger clickedRow() const { return clickedRow_; }
  NSInteger clickedColumn() const { return clickedRow_ >= 0 ? 0 : -1; }
  const SEL &doubleAction() const { return doubleAction_; }
  void setDoubleAction(const SEL &action) { doubleAction_ = action; }
  NSInteger editedRow() const { return editedRow_; }
  NSInteger editedColumn() const { return editedRow_ >= 0 ? 0 : -1; }
  // Starts editing a cell in the window's field editor, its text selected.
  void editColumn(NSInteger column, NSInteger row, NSEvent *event, bool select);

  // Rows are 17 points high with 2 points between them; the table is flipped.
  CGFloat rowHeight() const { return 17; }
  NSRect rectOfRow(NSInteger row) const;
  NSInteger rowAtPoint(NSPoint point) const;
  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return isEnabled(); }

  // A click selects (Command toggles, Shift extends, where multiple selection is allowed) and
  // sends the action; a double click edits an editable cell, else sends the double action.
  void mouseDown(NSEvent *event) override;
  bool clickRowByUser(NSInteger row, NSInteger clickCount);
  // Double-clicks the row, types the text over the cell's and presses Return.
  bool editCellByUser(NSInteger row, const std::u16string &text);

  bool textShouldEndEditing(NSTextView *textObject) override;
  void textDidEndEditing(NSNotification *notification) override;

  void drawRect(NSRect dirtyRect) override;

private:
  void changeSelection(const std::set<NSUInteger> &rows);

  std::vector<NSRef<NSTableColumn *>> columns_;
  NSTableViewDataSource *dataSource_ = nullptr;
  NSTableViewDelegate *delegate_ = nullptr;
  NSIndexSet selection_;
  NSInteger numberOfRows_ = 0;
  NSInteger clickedRow_ = -1;
  NSInteger editedRow_ = -1;
  SEL doubleAction_;
  bool hasHeaderView_ = true;
  bool allowsMultipleSelection_ = false;
  bool allowsEmptySelection_ = true;
  bool alternatingRows_ = false;
  NSTableViewSelectionHighlightStyle highlightStyle_ = NSTableViewSelectionHighlightStyleRegular;
  NSRef<NSColor *> backgroundColor_;
};
