// A recording double of the native dialog window: every operation the controller calls is kept
// as one line ("name objectID arguments"), and the answers of the readers are set by the test.
#pragma once

#include <string>
#include <vector>

#include "mailplugin/gui/DW_CocoaWindow.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/ucstringCFString.h"

namespace dw_test {

// Stands in for the native window so that the controller can be tested by the calls it makes.
// Operations append a line to one list in the order they arrive, and readers answer from public
// fields, either as a return value or by writing into the node. The double simulates nothing: an
// operation does not change what a reader answers later. RecordingCocoaWindows puts these doubles
// in place by replacing the window maker, and keeps each one it makes so that a test can read its
// list afterwards.
class RecordingCocoaWindow : public DWCocoaWindow {
public:
  // What the readers answer.
  bool buildSucceeds = true;
  // Answers for check boxes and radio buttons alike, whichever node is asked about.
  bool checked = false;
  long radioGroupValue = 0;
  int32_t comboBoxValue = 0;      // written into the node by getComboBoxValue
  int32_t progressBarValue = 0;   // written into the node by getProgressBarValue
  // Must be ascending, as getListBoxSelection() returns the first larger row, and within the
  // node's items, as getListBoxSelectedItems() indexes them unchecked.
  std::vector<long> selectedRows; // rows of the list box, in order
  // Left, top, width and height, in that order. The setters record their arguments but do not
  // store them here, and reading the bounds is not recorded.
  long bounds[4] = {0, 0, 0, 0};

  std::vector<std::string> calls;

  bool buildWindow(DWLayout *layout, int32_t left, int32_t top, int32_t width,
                   int32_t height) override {
    record("buildWindow " + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(width) + "," + std::to_string(height));
    // The layout is run even when buildSucceeds is false, so a refused build still leaves a
    // laid-out tree.
    if (layout != nullptr)
      layout->layoutWindow(nullptr);
    return buildSucceeds;
  }
  void destroyWindow() override { record("destroyWindow"); }
  void showWindow(bool modal) override { record(std::string("showWindow ") + (modal ? "1" : "0")); }
  void hideWindow() override { record("hideWindow"); }
  void beginModalSession() override { record("beginModalSession"); }
  void runModalSession() override { record("runModalSession"); }
  void endModalSession() override { record("endModalSession"); }
  void saveValues(DWLayoutIterator node) override { record("saveValues", node); }
  void setWindowTitle(CFStringRef title) override {
    record("setWindowTitle " + ucstringToUTF8String(ucstringFromCFStringRef(title)));
  }
  void setWindowPositionLeft(long left, long top) override {
    // Both coordinates are recorded, although the name speaks of the left one only.
    record("setWindowPositionLeft " + std::to_string(left) + "," + std::to_string(top));
  }
  long getWindowPositionLeft() override { return bounds[0]; }
  long getWindowPositionTop() override { return bounds[1]; }
  long getWindowWidth() override { return bounds[2]; }
  long getWindowHeight() override { return bounds[3]; }
  void setWindowSize(CGSize size) override { record("setWindowSize " + sizeText(size)); }
  void setRelativeWindowSize(CGSize size) override {
    record("setRelativeWindowSize " + sizeText(size));
  }
  void positionLayoutObject(DWLayoutIterator node) override { record("position", node); }
  void setControlEnabled(DWLayoutIterator node, bool enabled) override {
    record("setControlEnabled", node, enabled ? "1" : "0");
  }
  void setControlVisible(DWLayoutIterator node, bool visible) override {
    record("setControlVisible", node, visible ? "1" : "0");
  }
  void setKeyboardFocusToControl(DWLayoutIterator node) override { record("focus", node); }
  void showTab(long tab, DWLayoutIterator tabControl) override {
    record("showTab", tabControl, std::to_string(tab));
  }
  void updateButtonLabel(DWLayoutIterator node) override {
    // The text is taken from the node at the moment of the call, so the line shows what the
    // controller had stored by then; a later change of the node does not alter it.
    record("updateButtonLabel", node, ucstringToUTF8String(node->text()));
  }
  void updateLabelText(DWLayoutIterator node) override {
    record("updateLabelText", node, ucstringToUTF8String(node->text()));
  }
  // Only recorded: the node's text stays as it is, so a test that needs typed text must put it
  // into the node itself.
  void copyEditText(DWLayoutIterator node) override { record("copyEditText", node); }
  void updateEditText(DWLayoutIterator node) override { record("updateEditText", node); }
  void insertText(CFStringRef text, DWLayoutIterator edit) override {
    record("insertText", edit, ucstringToUTF8String(ucstringFromCFStringRef(text)));
  }
  bool isCheckBoxChecked(DWLayoutIterator node) override {
    record("isCheckBoxChecked", node);
    return checked;
  }
  void updateCheckBoxChecked(DWLayoutIterator node) override {
    record("updateCheckBoxChecked", node, std::to_string(node->value()));
  }
  long getRadioGroupValue(DWLayoutIterator node) override {
    record("getRadioGroupValue", node);
    return radioGroupValue;
  }
  void updateRadioGroupValue(DWLayoutIterator node) override {
    record("updateRadioGroupValue", node, std::to_string(node->value()));
  }
  bool isRadioButtonChecked(DWLayoutIterator node) override {
    record("isRadioButtonChecked", node);
    return checked;
  }
  void setRadioButtons(DWLayoutIterator node) override {
    record("setRadioButtons", node, std::to_string(node->value()));
  }
  void getComboBoxValue(DWLayoutIterator node) override {
    record("getComboBoxValue", node);
    // The answer goes back through the node, not as a return value, and replaces the value the
    // node held before.
    node->_setValue(comboBoxValue);
  }
  void updateComboBoxSelection(DWLayoutIterator node) override {
    record("updateComboBoxSelection", node, std::to_string(node->value()));
  }
  void reloadListBox(DWLayoutIterator node) override { record("reloadListBox", node); }
  long getListBoxSelectedItemCount(DWLayoutIterator node) override {
    record("getListBoxSelectedItemCount", node);
    return static_cast<long>(selectedRows.size());
  }
  NSRef<CFArrayRef> getListBoxSelectedItems(DWLayoutIterator node) override {
    record("getListBoxSelectedItems", node);
    // With these callbacks the array retains each text it is given, so the CFRelease() in the loop
    // gives up only the reference from creating the text.
    CFMutableArrayRef texts = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (long row : selectedRows) {
      CFStringRef text = ucstringCreateCFStringRef(node->items()[row]);
      CFArrayAppendValue(texts, text);
      CFRelease(text);
    }
    // Hands the reference from CFArrayCreateMutable() to the caller's NSRef without another
    // retain.
    return NSRef<CFArrayRef>::adopt(texts);
  }
  long getListBoxSelection(DWLayoutIterator node, long fromLastSelection) override {
    record("getListBoxSelection", node, std::to_string(fromLastSelection));
    // Lets a caller step through the selection: with rows 1 and 4, passing -1 gives 1, passing 1
    // gives 4, and passing 4 gives -1, the end.
    for (long row : selectedRows) {
      if (row > fromLastSelection)
        return row;
    }
    return -1;
  }
  void setListBoxSelection(DWLayoutIterator node) override {
    record("setListBoxSelection", node, std::to_string(node->value()));
  }
  void removeSelectedItemsFromListBox(DWLayoutIterator node) override {
    // selectedRows and the node's items are left untouched, so the readers still report the old
    // selection afterwards.
    record("removeSelectedItemsFromListBox", node);
  }
  void getProgressBarValue(DWLayoutIterator node) override {
    record("getProgressBarValue", node);
    node->_setValue(progressBarValue);
  }
  void setProgressBarValue(DWLayoutIterator node) override {
    record("setProgressBarValue", node, std::to_string(node->value()));
  }

private:
  void record(const std::string &line) { calls.push_back(line); }
  // Without an argument no trailing space is added, as in "focus 7" beside "setControlEnabled 7
  // 1". An empty label text therefore gives the same line as no argument at all. The node must be
  // a valid one, as its ID is read unchecked.
  void record(const std::string &name, DWLayoutIterator node, const std::string &argument = "") {
    calls.push_back(name + " " + std::to_string(node->objectID()) +
                    (argument.empty() ? "" : " " + argument));
  }
  static std::string sizeText(CGSize size) {
    // The cast drops the fraction, so a width of 299.5 is recorded as 299.
    return std::to_string(static_cast<long>(size.width)) + "," +
           std::to_string(static_cast<long>(size.height));
  }
};

// Makes every native window a recording double while it lives; last() is the one made last.
class RecordingCocoaWindows {
public:
  // The maker is installed while previous_ is initialised, which is before made_ exists; that
  // holds as long as no window is made during construction.
  RecordingCocoaWindows()
      : previous_(setDWCocoaWindowMaker([this](DynamicWindow *) -> NSRef<DWCocoaWindow *> {
          // Works once: the flag is cleared here, and the window after the refused one is made
          // normally.
          if (refuseNext) {
            refuseNext = false;
            return nullptr;
          }
          NSRef<RecordingCocoaWindow *> window = NSObject::make<RecordingCocoaWindow>();
          // Copied when the window is made, so a later change of the outer flag affects only
          // windows made after it.
          window->buildSucceeds = buildSucceeds;
          // The extra reference keeps the double readable after the controller has released its
          // own.
          made_.push_back(NSRef<RecordingCocoaWindow *>::retain(window.get()));
          return window;
        })) {}
  // Runs before the members are destroyed, so the maker that captures this object is gone before
  // they are.
  ~RecordingCocoaWindows() { setDWCocoaWindowMaker(previous_); }
  // The installed maker holds a pointer to this object, so a copy would not be the one that
  // collects the windows.
  RecordingCocoaWindows(const RecordingCocoaWindows &) = delete;
  RecordingCocoaWindows &operator=(const RecordingCocoaWindows &) = delete;

  RecordingCocoaWindow *last() const { return made_.empty() ? nullptr : made_.back().get(); }
  // A refused window is not counted.
  size_t made() const { return made_.size(); }

  bool buildSucceeds = true;
  bool refuseNext = false;

private:
  DWCocoaWindowMaker previous_;
  std::vector<NSRef<RecordingCocoaWindow *>> made_;
};

} // namespace dw_test
