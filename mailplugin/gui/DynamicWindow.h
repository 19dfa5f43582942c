// The plug-in's side of one dialog window: builds and registers the native window for a layout,
// shows, closes and pumps it, reads and sets each control by object ID keeping the layout tree
// and the native control in step, and receives every user action through its event entries,
// which store the new value into the tree and call the owner's DWEvents handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "mailplugin/gui/DW_CocoaWindow.h"
#include "mailplugin/gui/DW_Events.h"
#include "mailplugin/gui/DW_Layout.h"

class DynamicWindow {
public:
  DynamicWindow();
  DynamicWindow(const DynamicWindow &) = delete;
  DynamicWindow &operator=(const DynamicWindow &) = delete;

  virtual void setBuildingWindow(bool building);
  virtual bool buildingWindow() const;
  // While set, the close box closes the window without asking the handler.
  virtual void setClosingWindow(bool closing);
  virtual bool closingWindow() const;
  // The layout belongs to the dialog's owner, not to the window.
  virtual void _setLayout(DWLayout *layout);
  virtual DWLayout *layout() const;
  virtual void setIsOpen(bool open);
  virtual bool isOpen() const;
  // The handler belongs to the dialog's owner, not to the window.
  virtual void setEventsHandler(DWEvents *handler);
  virtual DWEvents *eventsHandler() const;
  // 1 is a modal dialog.
  virtual void setType(int32_t type);
  virtual int32_t type() const;
  virtual void setFeatures(int16_t features);
  virtual int16_t features() const;
  virtual void setSuppressKeyEvents(bool suppress);
  virtual bool suppressKeyEvents() const;
  // True exactly while a handler is being called; may be written from the camera's queue too.
  virtual void setHandlingEvent(bool handling);
  virtual bool handlingEvent() const;
  virtual void setCameraBoxLeft(int32_t left);
  virtual int32_t cameraBoxLeft() const;
  virtual void setCameraBoxTop(int32_t top);
  virtual int32_t cameraBoxTop() const;
  virtual void setCameraBoxWidth(int32_t width);
  virtual int32_t cameraBoxWidth() const;
  virtual void setCameraBoxHeight(int32_t height);
  virtual int32_t cameraBoxHeight() const;
  virtual ~DynamicWindow();

  // The window: built once for a layout (0 for the numbers, or the bounds a dialog remembered);
  // false when it is already built, the layout is null or the native window cannot be built.
  bool buildWindow(DWLayout *layout, int32_t left, int32_t top, int32_t width, int32_t height);
  void destroyWindow();
  void positionWindow(int32_t left, int32_t top);
  // With relative, the window grows or shrinks by the amounts; else it gets that size.
  void setWindowSize(int32_t width, int32_t height, bool relative);
  // Without a native window: 0, 0 and the layout's size (all 0 without a layout). Each pointer
  // may be null.
  void getWindowBounds(int32_t *left, int32_t *top, int32_t *width, int32_t *height) const;
  // A modal window (type 1) runs until it is closed before this returns.
  void dwShow();
  void dwClose();
  // A caller that keeps working while a modeless window is up pumps it once per run.
  void dwBeginModalSession();
  void dwRunModalSession();
  void dwEndModalSession();
  void updateWindowTitle(const ucstring &title);
  void positionLayoutObject(DWLayoutIterator node);
  // Takes a box out of the window (or puts it back) and resizes the window.
  void collapseBox(int32_t objectID);
  void expandBox(int32_t objectID);

  // Controls, by object ID. An ID no node has, or a node of another kind, does nothing.
  void enableLayoutObject(int32_t objectID);
  void disableLayoutObject(int32_t objectID);
  void updateFocus(int32_t objectID);
  // The control's current value, also stored (clamped) into its node; 0 without a node or window.
  int32_t getLayoutObjectValue(int32_t objectID);
  void updateLayoutObjectValue(int32_t objectID, int32_t value);
  void updateButtonLabel(int32_t objectID, const ucstring &caption);
  void updateLabelText(int32_t objectID, const ucstring &text);
  // The edit's content; a multi-line edit's lines joined with CR.
  void copyEditText(int32_t objectID, ucstring *text);
  // A multi-line edit takes the text's lines, split at CR, LF and CR LF.
  void updateEditText(int32_t objectID, const ucstring &text);
  // Inserts at the insertion point of the control; the node is not changed.
  void insertEditText(int32_t objectID, const ucstring &text);

  // List boxes. Returns where the item went (a sorted list box keeps code-unit order, after equal
  // items), or -1 when there is no such list box.
  int32_t addListBoxItem(int32_t objectID, const ucstring &text);
  int32_t getListBoxItemCount(int32_t objectID, bool selectedOnly);
  // Empties *items and fills it with all items or the selected rows' texts; returns their count.
  int32_t copyListBoxItems(int32_t objectID, ucstringlist *items, bool selectedOnly);
  // The first selected row after from (-1 starts at the top); -1 when none.
  int32_t getListBoxSelection(int32_t objectID, int32_t from);
  void copyListBoxSelectedItemText(int32_t objectID, ucstring *text);
  // Every selected row, or only the first one.
  void removeListBoxSelectedItem(int32_t objectID, bool all);
  void clearListBox(int32_t objectID);

  // Event entries, called by the native window with the object ID of the control concerned.
  void editKeyPress(int objectID, uint16_t character, int16_t modifiers, bool *accept);
  void comboBoxKeyPress(int objectID, uint16_t character, int16_t modifiers, bool *accept);
  void windowShow();
  // Whether the window may close.
  bool windowCloseBoxClick();
  void buttonClick(int objectID);
  void hyperlinkClick(int objectID);
  void editExit(int objectID, const ucstring &text);
  void editExit(int objectID, const ucstringlist &lines);
  void contextualMenuClick(int objectID, const ucstring &itemName, const ucstring &itemValue);
  void checkBoxClick(int objectID, bool checked);
  void radioGroupClick(int objectID, int selectedIndex);
  void radioButtonClick(int objectID);
  void comboBoxChange(int objectID, const ucstring &text);
  void comboBoxChange(int objectID, int index);
  void listBoxChange(int objectID, int row, bool severalRows);
  void listBoxDoubleClick(int objectID, int row, bool severalRows);
  void cameraViewDevicesChanged(int objectID);
  void cameraViewNewFrame(int objectID, int width, int height, unsigned char *pixels);

private:
  // The native window from the registry, or null with a debug-log line.
  DWCocoaWindow *cocoaWindow() const;
  // The node with the ID when it is of one of the kinds (any kind when none are given).
  bool findNode(int32_t objectID, DWLayoutIterator *node,
                std::initializer_list<DWLOType> kinds = {}) const;
  void setControlEnabled(int32_t objectID, bool enabled);
  void setBoxCollapsed(int32_t objectID, bool collapsed);
  // Calls the handler with handlingEvent set around the call; nothing without a handler.
  template <typename Call> void deliver(Call call);

  bool buildingWindow_ = false;
  bool closingWindow_ = false;
  DWLayout *layout_ = nullptr;
  bool isOpen_ = false;
  DWEvents *eventsHandler_ = nullptr;
  int32_t type_ = 0;
  int16_t features_ = 0;
  bool suppressKeyEvents_ = false;
  std::atomic<bool> handlingEvent_{false};
  int32_t cameraBoxLeft_ = 0;
  int32_t cameraBoxTop_ = 0;
  int32_t cameraBoxWidth_ = 0;
  int32_t cameraBoxHeight_ = 0;
};
