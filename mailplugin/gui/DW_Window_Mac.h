// The native side of one dialog window: owns the AppKit window, its own main menu and the native
// controls made from the layout tree (found by object ID in `controls`), carries out what the
// controller asks of the window, and as the window's delegate and its controls' target, delegate
// and data source, routes every user action to the controller's event entries.
#pragma once

#include <AVFoundation/AVFoundation.h>
#include <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "mailplugin/gui/DW_CocoaWindow.h"
#include "mailplugin/gui/DW_ComboBoxInfo.h"
#include "mailplugin/gui/DW_NativeControls.h"

class FunctionDebug;

// Keys of `controls` beside the object ID itself.
constexpr long kRadioGroupBoxKeyOffset = 100000;
constexpr long kMultiLineEditScrollKeyOffset = 200000;
constexpr long kListBoxScrollKeyOffset = 300000;

class DynamicCocoaWindow_Mailvane_Plus : public DWCocoaWindow,
                                         public NSActionTarget,
                                         public NSWindowDelegate,
                                         public NSTabViewDelegate,
                                         public NSComboBoxDelegate,
                                         public NSTableViewDelegate,
                                         public NSTextViewDelegate,
                                         public NSComboBoxDataSource,
                                         public NSTableViewDataSource,
                                         public CustomTextFieldDelegate_Mailvane_Plus,
                                         public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  // initWithController: builds the window's own main menu; no window exists yet.
  explicit DynamicCocoaWindow_Mailvane_Plus(DynamicWindow *controller);
  ~DynamicCocoaWindow_Mailvane_Plus() override;

  DynamicWindow *controller() const { return controller_; }
  NSWindow *window() const { return window_.get(); }
  NSView *view() const { return view_.get(); }
  DWLayout *layout() const { return layout_; }
  bool isRunningModal() const { return isRunningModal_; }
  bool isRunningModalSession() const { return isRunningModalSession_; }
  bool buildingWindow() const { return buildingWindow_; }
  bool windowShown() const { return windowShown_; }
  bool windowClosing() const { return windowClosing_; }
  bool needsEditMenu() const { return needsEditMenu_; }
  NSMenu *mainMenu() const { return mainMenu_.get(); }
  NSMenu *tabrixMainMenu() const { return tabrixMainMenu_.get(); }
  const std::map<long, NSRef<NSObject *>> &controls() const { return controls_; }
  const std::map<long, NSRef<ComboBoxInfo_Mailvane_Plus *>> &comboBoxes() const {
    return comboBoxes_;
  }
  const std::map<uint64_t, NSRef<DWMenuItemInfo_Mailvane_Plus *>> &menuItems() const {
    return menuItems_;
  }
  // The native object under a key of `controls`, or null.
  NSObject *control(long key) const;

  // Construction and teardown.
  bool buildWindow(DWLayout *layout, int32_t left, int32_t top, int32_t width,
                   int32_t height) override;
  void destroyWindow() override;
  // One node's native controls (and, for boxes and tab controls, its descendants').
  void createControls(DWLayoutIterator node, NSView *parent);
  void disposeLayoutObjects(DWLayoutIterator node);

  // Window operations.
  void showWindow(bool modal) override;
  void hideWindow() override;
  void beginModalSession() override;
  void runModalSession() override;
  void endModalSession() override;
  void saveValues(DWLayoutIterator node) override;
  void setWindowTitle(CFStringRef title) override;
  void setWindowPositionLeft(long left, long top) override;
  long getWindowPositionLeft() override;
  long getWindowPositionTop() override;
  long getWindowWidth() override;
  long getWindowHeight() override;
  void setWindowSize(CGSize size) override;
  void setRelativeWindowSize(CGSize size) override;
  void setResizingMask(DWLayoutIterator node);
  void positionLayoutObject(DWLayoutIterator node) override;
  // The node's rectangle as its control shows it; with global, from the top left of its screen.
  bool getLayoutObjectBounds(DWLayoutIterator node, CGRect *bounds, bool convertingToGlobal);
  void setControlEnabled(DWLayoutIterator node, bool enabled) override;
  void setControlVisible(DWLayoutIterator node, bool visible) override;
  void setKeyboardFocusToControl(DWLayoutIterator node) override;
  void showTab(long tab, DWLayoutIterator tabControl) override;

  // Control values.
  void updateButtonLabel(DWLayoutIterator node) override;
  void updateLabelText(DWLayoutIterator node) override;
  void copyEditText(DWLayoutIterator node) override;
  void updateEditText(DWLayoutIterator node) override;
  void insertText(CFStringRef text, DWLayoutIterator edit) override;
  void clearEditText(DWLayoutIterator node);
  bool isCheckBoxChecked(DWLayoutIterator node) override;
  void updateCheckBoxChecked(DWLayoutIterator node) override;
  long getRadioGroupValue(DWLayoutIterator node) override;
  void updateRadioGroupValue(DWLayoutIterator node) override;
  bool isRadioButtonChecked(DWLayoutIterator node) override;
  void setRadioButtons(DWLayoutIterator radioController) override;
  void getComboBoxValue(DWLayoutIterator node) override;
  void updateComboBoxSelection(DWLayoutIterator node) override;
  void copyComboBoxText(DWLayoutIterator node);
  void updateComboBoxText(DWLayoutIterator node);
  void clearComboBox(DWLayoutIterator node);
  void addTextToComboBox(CFStringRef text, DWLayoutIterator node);
  void addItemsToComboBox(const ucstringlist &items, DWLayoutIterator node);
  void removeItemFromComboBox(long index, DWLayoutIterator node);
  void reloadListBox(DWLayoutIterator node) override;
  long getListBoxSelectedItemCount(DWLayoutIterator node) override;
  NSRef<CFArrayRef> getListBoxSelectedItems(DWLayoutIterator node) override;
  long getListBoxSelection(DWLayoutIterator node, long fromLastSelection) override;
  void setListBoxSelection(DWLayoutIterator node) override;
  void removeSelectedItemsFromListBox(DWLayoutIterator node) override;
  void getProgressBarValue(DWLayoutIterator node) override;
  void setProgressBarValue(DWLayoutIterator node) override;
  void updateWebViewURL(DWLayoutIterator node);
  void updateWebViewContent(DWLayoutIterator node);
  void printWebView(DWLayoutIterator node);

  // Menus of buttons and edits: one item per entry ("Sub>Name;Value", "-" for a separator).
  void addMenuItems(const ucstringlist &entries, NSMenu *menu, int32_t objectID, bool quickMenu);
  void removeMenuItemsForMenu(NSMenu *menu);

  // Actions of the controls and menu items.
  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;
  void buttonPress(NSObject *sender);
  void hyperlinkLabelClick(NSObject *sender);
  void menuItemClick(NSObject *sender);
  void checkBoxClick(NSObject *sender);
  void radioGroupClick(NSObject *sender);
  void radioButtonClick(NSObject *sender);
  void comboBoxChange(NSObject *sender);
  void listBoxClick(NSObject *sender);
  void listBoxDoubleClick(NSObject *sender);

  // The window's delegate.
  bool windowShouldClose(NSWindow *sender) override;
  void windowDidBecomeKey(NSNotification *notification) override;
  void windowDidResignKey(NSNotification *notification) override;

  // Edits.
  void controlTextDidEndEditing(NSNotification *notification) override;
  void textDidEndEditing(NSNotification *notification) override;
  bool textViewShouldChangeTextInRange(NSTextView *textView, NSRange range,
                                       CFStringRef replacementString) override;
  bool controlTextViewDoCommandBySelector(NSControl *control, NSTextView *textView,
                                          const SEL &command) override;
  bool textViewDoCommandBySelector(NSTextView *textView, const SEL &command) override;
  NSMenu *textViewMenuForEvent(NSTextView *textView, NSMenu *menu, NSEvent *event,
                               NSUInteger charIndex) override;
  void customTextFieldUpdateContextualMenu(CustomTextField_Mailvane_Plus *field,
                                           NSMenu *menu) override;

  // Combo boxes.
  NSInteger numberOfItemsInComboBox(NSComboBox *comboBox) override;
  NSRef<CFStringRef> comboBoxObjectValueForItemAtIndex(NSComboBox *comboBox,
                                                       NSInteger index) override;
  NSUInteger comboBoxIndexOfItemWithStringValue(NSComboBox *comboBox, CFStringRef string) override;
  NSRef<CFStringRef> comboBoxCompletedString(NSComboBox *comboBox, CFStringRef string) override;
  void comboBoxWillPopUp(NSNotification *notification) override;
  void comboBoxSelectionDidChange(NSNotification *notification) override;

  // List boxes.
  NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
  NSRef<CFTypeRef> tableViewObjectValueForTableColumnRow(NSTableView *tableView,
                                                         NSTableColumn *column,
                                                         NSInteger row) override;
  void tableViewSetObjectValueForTableColumnRow(NSTableView *tableView, CFTypeRef value,
                                                NSTableColumn *column, NSInteger row) override;
  bool tableViewShouldEditTableColumnRow(NSTableView *tableView, NSTableColumn *column,
                                         NSInteger row) override;
  bool controlTextShouldEndEditing(NSControl *control, NSTextView *fieldEditor) override;

  // The camera view: one a window, its capture chain built with the view.
  const std::vector<NSRef<AVCaptureDevice *>> &cameraViewDevices() const {
    return cameraViewDevices_;
  }
  AVCaptureSession *cameraViewSession() const { return cameraViewSession_.get(); }
  AVCaptureDeviceInput *cameraViewInput() const { return cameraViewInput_.get(); }
  AVCaptureVideoDataOutput *cameraViewOutput() const { return cameraViewOutput_.get(); }
  dispatch_queue_t cameraDispatchQueue() const { return cameraDispatchQueue_; }
  int32_t cameraViewFPSLimit() const { return cameraViewFPSLimit_; }
  double cameraViewTimeBetweenFrames() const { return cameraViewTimeBetweenFrames_; }
  // Read these two only while no frame is on its way (they belong to the capture queue).
  uint64_t cameraViewLastFrameTime() const { return cameraViewLastFrameTime_; }
  double cameraViewTimeBehind() const { return cameraViewTimeBehind_; }
  // -1 hands on every frame.
  void setCameraViewFPSLimit(int32_t limit);
  void getCameraViewCameraNames(ucstringlist *names);
  // The named camera (the first one for an empty or unknown name) replaces the session's input.
  void selectCameraForCameraView(CFStringRef name, DWLayoutIterator cameraView);
  void startCamera(DWLayoutIterator cameraView);
  void stopCamera(DWLayoutIterator cameraView);
  // On the main queue, after a camera came or went.
  void cameraDevicesDidChange(NSView *cameraView);
  // On the capture queue, for each frame: paced, then handed to the controller under the lock.
  void captureOutputDidOutputSampleBufferFromConnection(AVCaptureOutput *output,
                                                        CMSampleBufferRef sampleBuffer,
                                                        AVCaptureConnection *connection) override;

private:
  // A debug line through the scope of the operation running, when there is one.
  void trace(uint32_t lineNumber, const std::string &message);
  void addControl(long key, NSObject *object);
  void removeControl(long key);
  // The node of a control: by its tag, or for a view that keeps none, by its key in `controls`.
  bool nodeForTag(NSInteger tag, DWLayoutIterator *node) const;
  long keyOfControl(const NSObject *object) const;
  bool findNodeByID(long objectID, DWLayoutIterator *node) const;
  // Builders of single kinds.
  void createLabel(DWLayoutIterator node, NSView *parent);
  void createEdit(DWLayoutIterator node, NSView *parent);
  void createRadioGroup(DWLayoutIterator node, NSView *parent);
  void createRadioButton(DWLayoutIterator node, NSView *parent);
  void createComboBox(DWLayoutIterator node, NSView *parent);
  void createListBox(DWLayoutIterator node, NSView *parent);
  void createPicture(DWLayoutIterator node, NSView *parent);
  void createWebView(DWLayoutIterator node, NSView *parent);
  void createBox(DWLayoutIterator node, NSView *parent);
  void createTabControl(DWLayoutIterator node, NSView *parent);
  void createCameraView(DWLayoutIterator node, NSView *parent);
  void disposeCameraView(NSView *view, long objectID);
  void listCameras();
  // Ends the device notifications and detaches the window object from the output.
  void endCameraObservation();
  // The enabled state, hidden state and tool tip of a new control, then into its parent.
  void finishControl(DWLayoutIterator node, NSView *control, NSView *parent, bool setEnabled,
                     bool setToolTip = true);
  void createFailed(const std::string &line);
  void disposeChildren(DWLayoutIterator node);
  // The control of a node and the amount its frame is grown beyond the node's rectangle.
  NSView *placedViewOf(DWLayoutIterator node, NSRect *grownBy) const;
  void setMaskOnView(NSView *view, NSAutoresizingMaskOptions mask, bool resizesSubviews);
  void popUpQuickMenu(NSButton *button, DWLayoutIterator node);
  void appendContextualMenu(DWLayoutIterator node, NSMenu *menu);
  ComboBoxInfo_Mailvane_Plus *infoOf(const NSObject *comboBox) const;
  const std::vector<NSRef<CFStringRef>> *shownItems(const NSObject *comboBox) const;

  DynamicWindow *controller_;
  NSRef<NSWindow *> window_;
  NSModalSession modalSession_ = nullptr;
  NSRef<NSView *> view_;
  bool isRunningModal_ = false;
  bool isRunningModalSession_ = false;
  bool buildingWindow_ = false;
  bool windowShown_ = false;
  bool windowClosing_ = false;
  bool needsEditMenu_ = false;
  NSPoint showWindowPoint_{0, 0};
  DWLayout *layout_ = nullptr;
  std::map<long, NSRef<NSObject *>> controls_;
  std::map<long, NSRef<ComboBoxInfo_Mailvane_Plus *>> comboBoxes_;
  std::map<uint64_t, NSRef<DWMenuItemInfo_Mailvane_Plus *>> menuItems_;
  // Held, so that the host's menu outlives its time out of the application.
  NSRef<NSMenu *> tabrixMainMenu_;
  NSRef<NSMenu *> mainMenu_;
  FunctionDebug *scope_ = nullptr;

  std::vector<NSRef<AVCaptureDevice *>> cameraViewDevices_;
  NSRef<AVCaptureSession *> cameraViewSession_;
  NSRef<AVCaptureDeviceInput *> cameraViewInput_;
  NSRef<AVCaptureVideoDataOutput *> cameraViewOutput_;
  // Owned; released at disposal.
  dispatch_queue_t cameraDispatchQueue_ = nullptr;
  std::vector<NSRef<NSObject *>> cameraObservers_;
  std::atomic<int32_t> cameraViewFPSLimit_{0};
  std::atomic<double> cameraViewTimeBetweenFrames_{0};
  // Read and written on the capture queue once the session runs.
  uint64_t cameraViewLastFrameTime_ = 0;
  double cameraViewTimeBehind_ = 0;
  // The object's own lock, held while a frame is handed on.
  std::recursive_mutex lock_;
};

// Puts the maker of these window objects in place for DynamicWindow::buildWindow.
void installDynamicCocoaWindows();
