// Tables.
#include <AppKit/NSTableView.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSWindow.h>

#include <cmath>

// Shows rows from a data source and keeps a selection, a clicked row and the row under edit.
// reloadData stores the row count that textAtRow, rowAtPoint and editColumn check against, so it
// must be called after the rows change. Clicks and selectRowIndexes build a new row set and pass
// it to changeSelection if it differs, which tells the delegate. For editing, editColumn opens the
// window's field editor on a cell, and textDidEndEditing hands the text to the data source and
// reloads.
const CFStringRef NSTableViewSelectionDidChangeNotification =
    CFSTR("NSTableViewSelectionDidChangeNotification");

namespace {
constexpr CGFloat kRowPitch = 19; // 17 points of row and 2 of spacing
}

NSTableColumn::NSTableColumn(CFStringRef identifier) : identifier_(appkit::unitsOf(identifier)) {}

NSRef<CFStringRef> NSTableColumn::identifier() const {
  return appkit::stringOf(identifier_);
}

NSTableView::NSTableView(NSRect frame) : NSControl(frame) {}

void NSTableView::addTableColumn(NSTableColumn *column) {
  if (column != nullptr)
    columns_.push_back(NSRef<NSTableColumn *>::retain(column));
}

// With rows 1 and 4 selected and a new count of 3, only row 1 stays, and the delegate hears of one
// selection change. The count is stored first, so the delegate already sees the new one. A
// negative count becomes 0.
void NSTableView::reloadData() {
  numberOfRows_ = dataSource_ != nullptr
                      ? std::max<NSInteger>(0, dataSource_->numberOfRowsInTableView(this))
                      : 0;
  std::set<NSUInteger> kept;
  for (NSUInteger row : selection_.indexes()) {
    if (static_cast<NSInteger>(row) < numberOfRows_)
      kept.insert(row);
  }
  if (kept != selection_.indexes())
    changeSelection(kept);
  setNeedsDisplay(true);
}

std::u16string NSTableView::textAtRow(NSInteger row, NSInteger column) {
  if (dataSource_ == nullptr || row < 0 || row >= numberOfRows_ || column < 0 ||
      column >= static_cast<NSInteger>(columns_.size()))
    return {};
  NSRef<CFTypeRef> value = dataSource_->tableViewObjectValueForTableColumnRow(
      this, columns_[static_cast<std::size_t>(column)].get(), row);
  if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID())
    return {};
  return appkit::unitsOf(static_cast<CFStringRef>(value.get()));
}

NSRef<NSIndexSet *> NSTableView::selectedRowIndexes() const {
  return NSObject::make<NSIndexSet>(selection_.indexes());
}

// Has no check for an unchanged set: callers compare first, so the delegate hears only of real
// changes.
void NSTableView::changeSelection(const std::set<NSUInteger> &rows) {
  selection_.removeAllIndexes();
  for (NSUInteger row : rows)
    selection_.addIndex(row);
  setNeedsDisplay(true);
  if (delegate_ != nullptr) {
    NSNotification notification(NSTableViewSelectionDidChangeNotification, this);
    delegate_->tableViewSelectionDidChange(&notification);
  }
}

void NSTableView::selectRowIndexes(const NSIndexSet *indexes, bool extendSelection) {
  std::set<NSUInteger> rows;
  if (extendSelection)
    rows = selection_.indexes();
  if (indexes != nullptr)
    rows.insert(indexes->indexes().begin(), indexes->indexes().end());
  if (rows != selection_.indexes())
    changeSelection(rows);
}

void NSTableView::deselectAll(NSObject *sender) {
  (void)sender;
  if (selection_.count() > 0)
    changeSelection({});
}

// With several rows selected this is the highest: 4 for rows 1 and 4.
NSInteger NSTableView::selectedRow() const {
  return selection_.count() == 0 ? -1 : static_cast<NSInteger>(selection_.lastIndex());
}

NSColor *NSTableView::backgroundColor() const {
  return backgroundColor_ ? backgroundColor_.get() : NSColor::whiteColor();
}

void NSTableView::setBackgroundColor(NSColor *color) {
  backgroundColor_ = NSRef<NSColor *>::retain(color);
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
  return NSMakeRect(0, row * kRowPitch, frame().size.width, kRowPitch);
}

NSInteger NSTableView::rowAtPoint(NSPoint point) const {
  // A point at y 40 gives 40 / 19 = 2.1, so row 2. Floor matters above the table: y -5 gives -1,
  // which is rejected, where a plain cast would give row 0.
  const NSInteger row = static_cast<NSInteger>(std::floor(point.y / kRowPitch));
  return row >= 0 && row < numberOfRows_ ? row : -1;
}

void NSTableView::editColumn(NSInteger column, NSInteger row, NSEvent *event, bool select) {
  (void)event;
  NSWindow *owner = window();
  if (owner == nullptr || row < 0 || row >= numberOfRows_)
    return;
  NSTextView *editor = owner->fieldEditor(true, this);
  const std::u16string text = textAtRow(row, column);
  // Takes the focus from an editor still at work, so that its session ends before beginEditing
  // overwrites its text and client.
  owner->makeFirstResponder(owner);
  editor->setEditable(true);
  editor->beginEditing(this, text, this, false);
  // Set only now, because the end of an earlier session resets editedRow_ to -1.
  editedRow_ = row;
  owner->makeFirstResponder(editor);
  if (!select)
    editor->setSelectedRange(NSRange{static_cast<CFIndex>(text.size()), 0});
}

void NSTableView::mouseDown(NSEvent *event) {
  if (!isEnabled())
    return;
  const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
  const NSInteger row = rowAtPoint(point);
  clickedRow_ = row;
  // The delegate and the action may release the table, so it holds itself until the click is done.
  NSRef<NSTableView *> keep = NSRef<NSTableView *>::retain(this);
  // The first click of the pair has already set the selection, so this branch leaves it alone.
  if (event->clickCount() >= 2) {
    NSTableColumn *column = columns_.empty() ? nullptr : columns_.front().get();
    if (row >= 0 && column != nullptr && column->isEditable() && dataSource_ != nullptr &&
        (delegate_ == nullptr || delegate_->tableViewShouldEditTableColumnRow(this, column, row))) {
      editColumn(0, row, event, true);
      return;
    }
    sendAction(doubleAction_, target());
    return;
  }
  const NSEventModifierFlags flags = event->modifierFlags();
  std::set<NSUInteger> rows = selection_.indexes();
  if (row < 0) {
    if (allowsEmptySelection_)
      rows.clear();
  } else if (allowsMultipleSelection_ && (flags & NSEventModifierFlagCommand)) {
    // The last selected row can be toggled off only where an empty selection is allowed; otherwise
    // insert leaves the set as it is.
    if (rows.count(static_cast<NSUInteger>(row)) && (rows.size() > 1 || allowsEmptySelection_))
      rows.erase(static_cast<NSUInteger>(row));
    else
      rows.insert(static_cast<NSUInteger>(row));
  } else if (allowsMultipleSelection_ && (flags & NSEventModifierFlagShift) && !rows.empty()) {
    // The anchor is the lowest selected row. With rows 2 and 5 selected, a Shift click on row 3
    // adds 2 to 3 and gives 2, 3 and 5; rows already selected stay.
    const NSUInteger anchor = *rows.begin();
    const NSUInteger from = std::min<NSUInteger>(anchor, static_cast<NSUInteger>(row));
    const NSUInteger to = std::max<NSUInteger>(anchor, static_cast<NSUInteger>(row));
    for (NSUInteger index = from; index <= to; ++index)
      rows.insert(index);
  } else {
    rows = {static_cast<NSUInteger>(row)};
  }
  if (rows != selection_.indexes())
    changeSelection(rows);
  sendAction(action(), target());
}

bool NSTableView::clickRowByUser(NSInteger row, NSInteger clickCount) {
  NSWindow *owner = window();
  if (owner == nullptr || row < 0 || row >= numberOfRows_)
    return false;
  const NSRect rect = rectOfRow(row);
  const NSPoint inWindow =
      convertPointToView(NSPoint{CGRectGetMidX(rect), CGRectGetMidY(rect)}, nullptr);
  // A click count of 2 sends down and up with count 1, then down and up with count 2, so mouseDown
  // selects the row first and then takes its double-click branch.
  for (NSInteger count = 1; count <= clickCount; ++count) {
    for (NSEventType type : {NSEventTypeLeftMouseDown, NSEventTypeLeftMouseUp}) {
      NSRef<NSEvent *> event =
          NSObject::make<NSEvent>(type, inWindow, NSEvent::modifierFlagsNow(), owner, count, u"");
      owner->sendEvent(event.get(), this);
    }
  }
  return true;
}

bool NSTableView::editCellByUser(NSInteger row, const std::u16string &text) {
  if (!clickRowByUser(row, 2) || editedRow_ != row)
    return false;
  NSWindow *owner = window();
  NSTextView *editor = owner->fieldEditor(false, this);
  editor->performAction("selectAll:", nullptr);
  // One event per UTF-16 unit, since keyDown looks for command keys in single-character events;
  // the first one replaces the selected text.
  for (char16_t unit : text) {
    NSRef<NSEvent *> key =
        NSObject::make<NSEvent>(NSEventTypeKeyDown, NSPoint{0, 0}, NSEvent::modifierFlagsNow(),
                                owner, 0, std::u16string(1, unit));
    owner->sendEvent(key.get());
  }
  NSRef<NSEvent *> enter = NSObject::make<NSEvent>(NSEventTypeKeyDown, NSPoint{0, 0},
                                                   NSEvent::modifierFlagsNow(), owner, 0, u"\r");
  owner->sendEvent(enter.get());
  return true;
}

bool NSTableView::textShouldEndEditing(NSTextView *textObject) {
  return delegate_ == nullptr || delegate_->controlTextShouldEndEditing(this, textObject);
}

void NSTableView::textDidEndEditing(NSNotification *notification) {
  auto *editor = static_cast<NSTextView *>(notification->object());
  const NSInteger row = std::exchange(editedRow_, -1);
  if (dataSource_ != nullptr && row >= 0 && !columns_.empty())
    dataSource_->tableViewSetObjectValueForTableColumnRow(
        this, appkit::stringOf(editor->units()).get(), columns_.front().get(), row);
  reloadData();
  // endEditing parks the focus on the window; the table takes it back unless something else has
  // claimed it.
  NSWindow *owner = window();
  if (owner != nullptr && owner->firstResponder() == owner)
    owner->makeFirstResponder(this);
}
