// Stands in for AppKit's NSMatrix: a grid of cells (radio buttons for the dialogs), one selected
// in radio mode.
#pragma once

#include <AppKit/NSControl.h>

#include <vector>

enum NSMatrixMode : NSUInteger {
  NSRadioModeMatrix = 0,
  NSHighlightModeMatrix = 1,
  NSListModeMatrix = 2,
  NSTrackModeMatrix = 3,
};

class NSMatrix : public NSControl {
public:
  // The cells are copies of the prototype, 18 points high, as wide as the frame shares out.
  NSMatrix(NSRect frame, NSMatrixMode mode, NSCell *prototype, NSInteger rows, NSInteger columns);

  NSMatrixMode mode() const { return mode_; }
  NSInteger numberOfRows() const { return rows_; }
  NSInteger numberOfColumns() const { return columns_; }
  NSCell *cellAtRowColumn(NSInteger row, NSInteger column) const;
  std::vector<NSCell *> cells() const;
  NSSize cellSize() const { return cellSize_; }
  void setCellSize(NSSize size) { cellSize_ = size; }
  NSSize intercellSpacing() const { return intercellSpacing_; }
  void setIntercellSpacing(NSSize spacing) { intercellSpacing_ = spacing; }
  NSRect cellFrameAtRowColumn(NSInteger row, NSInteger column) const;

  // In radio mode the chosen cell turns on and every other off.
  void selectCellAtRowColumn(NSInteger row, NSInteger column);
  NSInteger selectedRow() const { return selectedRow_; }
  NSInteger selectedColumn() const { return selectedColumn_; }
  NSCell *selectedCell() const { return cellAtRowColumn(selectedRow_, selectedColumn_); }
  void setEnabled(bool enabled) override;

  bool isFlipped() const override { return true; }
  void mouseDown(NSEvent *event) override;
  bool locatePartTitled(const std::u16string &title, NSPoint *point) const override;
  void drawRect(NSRect dirtyRect) override;

private:
  NSMatrixMode mode_;
  NSInteger rows_;
  NSInteger columns_;
  std::vector<NSRef<NSCell *>> cells_;
  NSSize cellSize_;
  NSSize intercellSpacing_{1, 1};
  NSInteger selectedRow_ = -1;
  NSInteger selectedColumn_ = -1;
};
