// What a dialog's controller asks of its native window object: building and tearing down the
// window, showing, modal sessions, geometry, and reading and updating each control from its
// layout node. The native dialog window implements it; tests put a recording double in its place.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSObject.h>

#include <functional>

#include "mailplugin/gui/DW_Layout.h"

class DynamicWindow;

class DWCocoaWindow : public NSObject {
public:
  // Lays the layout out, creates its controls and sizes and places the window; false when the
  // window cannot be built.
  virtual bool buildWindow(DWLayout *layout, int32_t left, int32_t top, int32_t width,
                           int32_t height) = 0;
  // Takes the controls and the window down.
  virtual void destroyWindow() = 0;

  // A modal window runs until it is closed before this returns.
  virtual void showWindow(bool modal) = 0;
  // Also ends a modal session or a modal run of the window.
  virtual void hideWindow() = 0;
  virtual void beginModalSession() = 0;
  virtual void runModalSession() = 0;
  virtual void endModalSession() = 0;
  virtual void saveValues(DWLayoutIterator node) = 0;
  virtual void setWindowTitle(CFStringRef title) = 0;
  // -1 centres the window along that axis.
  virtual void setWindowPositionLeft(long left, long top) = 0;
  virtual long getWindowPositionLeft() = 0;
  virtual long getWindowPositionTop() = 0;
  virtual long getWindowWidth() = 0;
  virtual long getWindowHeight() = 0;
  virtual void setWindowSize(CGSize size) = 0;
  // Grows (or shrinks, for negative amounts) the window by the size.
  virtual void setRelativeWindowSize(CGSize size) = 0;

  // Places a node's control at its r-bounds, or its laid-out bounds where those are 0.
  virtual void positionLayoutObject(DWLayoutIterator node) = 0;
  virtual void setControlEnabled(DWLayoutIterator node, bool enabled) = 0;
  virtual void setControlVisible(DWLayoutIterator node, bool visible) = 0;
  virtual void setKeyboardFocusToControl(DWLayoutIterator node) = 0;
  // Shows the page with that 1-based number.
  virtual void showTab(long tab, DWLayoutIterator tabControl) = 0;
  virtual void updateButtonLabel(DWLayoutIterator node) = 0;
  virtual void updateLabelText(DWLayoutIterator node) = 0;
  // Brings the edit's content into the node.
  virtual void copyEditText(DWLayoutIterator node) = 0;
  virtual void updateEditText(DWLayoutIterator node) = 0;
  // Inserts the text at the edit's insertion point.
  virtual void insertText(CFStringRef text, DWLayoutIterator edit) = 0;
  virtual bool isCheckBoxChecked(DWLayoutIterator node) = 0;
  virtual void updateCheckBoxChecked(DWLayoutIterator node) = 0;
  virtual long getRadioGroupValue(DWLayoutIterator node) = 0;
  virtual void updateRadioGroupValue(DWLayoutIterator node) = 0;
  virtual bool isRadioButtonChecked(DWLayoutIterator node) = 0;
  // Checks the button whose ID is the radio controller's selected item, and only that one.
  virtual void setRadioButtons(DWLayoutIterator radioController) = 0;
  // Brings the combo box's selection into the node.
  virtual void getComboBoxValue(DWLayoutIterator node) = 0;
  virtual void updateComboBoxSelection(DWLayoutIterator node) = 0;
  virtual void reloadListBox(DWLayoutIterator node) = 0;
  virtual long getListBoxSelectedItemCount(DWLayoutIterator node) = 0;
  // The texts of the selected rows (an array of strings).
  virtual NSRef<CFArrayRef> getListBoxSelectedItems(DWLayoutIterator node) = 0;
  // The first selected row after fromLastSelection (-1 starts at the top); -1 when none.
  virtual long getListBoxSelection(DWLayoutIterator node, long fromLastSelection) = 0;
  virtual void setListBoxSelection(DWLayoutIterator node) = 0;
  virtual void removeSelectedItemsFromListBox(DWLayoutIterator node) = 0;
  // Brings the progress bar's value into the node.
  virtual void getProgressBarValue(DWLayoutIterator node) = 0;
  virtual void setProgressBarValue(DWLayoutIterator node) = 0;

protected:
  DWCocoaWindow() = default;
  ~DWCocoaWindow() override = default;
};

// Makes the native window object of a controller, or null when it cannot be made.
typedef std::function<NSRef<DWCocoaWindow *>(DynamicWindow *controller)> DWCocoaWindowMaker;
// Puts the maker in place (null leaves none) and returns the previous one. Without a maker no
// native window can be made, so every buildWindow is refused.
DWCocoaWindowMaker setDWCocoaWindowMaker(DWCocoaWindowMaker maker);
