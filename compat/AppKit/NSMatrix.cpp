// Matrices of cells.
#include <AppKit/NSMatrix.h>

#include <cmath>

// Keeps a fixed grid of cells in one row-by-row list and works out where each lies from the cell
// size and spacing. A mouse press is turned into a row and column by testing those frames, then
// selects the cell and sends the control's action. Negative row or column counts become 0, which
// leaves the grid empty.
NSMatrix::NSMatrix(NSRect frame, NSMatrixMode mode, NSCell *prototype, NSInteger rows,
                   NSInteger columns)
    : NSControl(frame), mode_(mode), rows_(std::max<NSInteger>(0, rows)),
      columns_(std::max<NSInteger>(0, columns)),
      cellSize_{columns > 0 ? frame.size.width / static_cast<CGFloat>(columns) : 0, 18} {
  // Each position gets its own copy, since state and enabling are set cell by cell; without a
  // prototype the cells are plain ones.
  for (NSInteger index = 0; index < rows_ * columns_; ++index)
    cells_.push_back(prototype != nullptr ? prototype->copy() : NSObject::make<NSCell>());
}

NSCell *NSMatrix::cellAtRowColumn(NSInteger row, NSInteger column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
    return nullptr;
  // With 3 columns, row 1 and column 2 give index 5.
  return cells_[static_cast<std::size_t>(row * columns_ + column)].get();
}

std::vector<NSCell *> NSMatrix::cells() const {
  std::vector<NSCell *> list;
  for (auto &cell : cells_)
    list.push_back(cell.get());
  return list;
}

NSRect NSMatrix::cellFrameAtRowColumn(NSInteger row, NSInteger column) const {
  // At the initial height of 18 and spacing of 1, row 2 starts at y = 2 * (18 + 1) = 38.
  return NSMakeRect(static_cast<CGFloat>(column) * (cellSize_.width + intercellSpacing_.width),
                    static_cast<CGFloat>(row) * (cellSize_.height + intercellSpacing_.height),
                    cellSize_.width, cellSize_.height);
}

void NSMatrix::selectCellAtRowColumn(NSInteger row, NSInteger column) {
  // A position outside the grid, such as -1, -1, clears the selection.
  if (cellAtRowColumn(row, column) == nullptr) {
    selectedRow_ = selectedColumn_ = -1;
    if (mode_ == NSRadioModeMatrix) {
      for (auto &cell : cells_)
        cell->setState(NSControlStateValueOff);
    }
    return;
  }
  selectedRow_ = row;
  selectedColumn_ = column;
  if (mode_ == NSRadioModeMatrix) {
    for (auto &cell : cells_)
      cell->setState(NSControlStateValueOff);
    cellAtRowColumn(row, column)->setState(NSControlStateValueOn);
  }
  setNeedsDisplay(true);
}

void NSMatrix::setEnabled(bool enabled) {
  NSControl::setEnabled(enabled);
  for (auto &cell : cells_)
    cell->setEnabled(enabled);
}

void NSMatrix::mouseDown(NSEvent *event) {
  if (!isEnabled())
    return;
  const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
  for (NSInteger row = 0; row < rows_; ++row) {
    for (NSInteger column = 0; column < columns_; ++column) {
      NSCell *cell = cellAtRowColumn(row, column);
      // The spacing between cells belongs to no frame, so a press there does nothing.
      if (CGRectContainsPoint(cellFrameAtRowColumn(row, column), point) && cell->isEnabled()) {
        // Selects before sending, so the action's receiver already reads the new selection.
        selectCellAtRowColumn(row, column);
        sendAction(action(), target());
        return;
      }
    }
  }
}

bool NSMatrix::locatePartTitled(const std::u16string &title, NSPoint *point) const {
  for (NSInteger row = 0; row < rows_; ++row) {
    for (NSInteger column = 0; column < columns_; ++column) {
      if (cellAtRowColumn(row, column)->titleUnits() == title) {
        const NSRect frame = cellFrameAtRowColumn(row, column);
        *point = NSPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)};
        return true;
      }
    }
  }
  return false;
}
