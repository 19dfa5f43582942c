// The status window: its layout, built on the first show and kept for the process; the labels,
// bar and Cancel button it shows; the position its close box remembers.
#include "mailplugin/gui/Plugin_Status.h"

#include <new>
#include <string>
#include <utility>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/gui/DW_CocoaWindows.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/gui/MessageInputDialogs.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Keeps one progress window in step with a set of fields. The first show() builds it through
// createStatusWindow from the current fields; after that updateStatus changes fields and window
// together, and hide() closes the window without deleting it. openAndBuilt, which joins isOpen_
// and the window pointer, decides whether moving, updating and modal calls act. The Cancel button
// can be enabled only once the window is built, so show() comes before enableCancelButton. A click
// on it sets cancelled_, which callers read through cancelled().
enum StatusObjectID : int32_t {
  kStatusLabel = 101,
  kProgressBar = 102,
  kPercentLabel = 103,
  kDetailLabel = 104,
  kCancelButton = 105,
  kRootBox = 200,
  kProgressRow = 201,
  kButtonRow = 202,
  kButtonFill = 203,
};

// Editions above this (the servers) show no windows.
constexpr uint8_t kLastProductWithWindows = 2;
constexpr int32_t kFloatingPanel = 2;
constexpr const char *kDefaultTitle = "Mailvane Plus Status";

// The percentage label: empty while indeterminate.
ucstring percentText(signed char progress) {
  // std::to_string takes the signed char as an int, so 42 gives "42%" and not a character; 0 gives
  // "0%" and -1 an empty text.
  return progress < 0 ? ucstring() : ucstringFromUTF8String((std::to_string(progress) + "%"));
}

ucstring windowTitle(const ucstring &customTitle) {
  return customTitle.empty() ? ucstringFromUTF8CStr(kDefaultTitle) : customTitle;
}

} // namespace

StatusWindow::StatusWindow() : text_("Idle."_uc) {
  // The window registry must outlive this object, which a process keeps to its end.
  DWCocoaWindows::shared(false);
}

// Deletes the window last assigned; the pointer is null if none was built, and deleting null does
// nothing.
StatusWindow::~StatusWindow() {
  delete statusWindow_;
}

DWLayout &StatusWindow::mutableLayout() {
  return layout_;
}
const DWLayout &StatusWindow::layout() const {
  return layout_;
}
// Replaces the pointer and nothing else, so whoever puts another window here must first deal with
// the old one.
void StatusWindow::setStatusWindow(DynamicWindow *window) {
  statusWindow_ = window;
}
DynamicWindow *StatusWindow::statusWindow() const {
  return statusWindow_;
}
// A change through this reference does not reach a window already built; updateStatus does that.
// Before the first show it is picked up by createStatusWindow, as are the detail, the progress and
// the title.
ucstring &StatusWindow::mutableText() {
  return text_;
}
const ucstring &StatusWindow::text() const {
  return text_;
}
ucstring &StatusWindow::mutableDetail() {
  return detail_;
}
const ucstring &StatusWindow::detail() const {
  return detail_;
}
void StatusWindow::setProgress(signed char progress) {
  progress_ = progress;
}
signed char StatusWindow::progress() const {
  return progress_;
}
ucstring &StatusWindow::mutableCustomTitle() {
  return customTitle_;
}
const ucstring &StatusWindow::customTitle() const {
  return customTitle_;
}
// Changes the flag alone. show() and hide() pair it with dwShow and dwClose, and openAndBuilt
// trusts it.
void StatusWindow::setIsOpen(bool open) {
  isOpen_ = open;
}
bool StatusWindow::isOpen() const {
  return isOpen_;
}
void StatusWindow::setCancelled(bool cancelled) {
  cancelled_ = cancelled;
}
bool StatusWindow::cancelled() const {
  return cancelled_;
}

// The IDs given to the parts here are the ones updateStatus, relabelCancel, cancelButtonEnabled
// and buttonClick use to reach them, so a part must keep its ID in both places.
void StatusWindow::createStatusWindow() {
  DWLayoutIterator root = layout_.setupLayout(kRootBox, true);
  for (const auto &[id, line] : {std::pair<int32_t, const ucstring *>{kStatusLabel, &text_},
                                 std::pair<int32_t, const ucstring *>{kDetailLabel, &detail_}}) {
    DWLayoutIterator label = layout_.addLabel(root, id, *line);
    label->setMinWidth(250);
    label->_setFeatures(dwFeatureLabelExpandRight);
  }
  DWLayoutIterator progressRow = layout_.addHBox(root, kProgressRow);
  DWLayoutIterator bar = layout_.addProgressBar(progressRow, kProgressBar);
  bar->setMinWidth(150);
  bar->setValue(progress_);
  layout_.addLabel(progressRow, kPercentLabel, percentText(progress_))->setMinWidth(50);
  DWLayoutIterator buttonRow = layout_.addHBox(root, kButtonRow);
  layout_.addFill(buttonRow, kButtonFill);
  DWLayoutIterator cancel = layout_.addButton(buttonRow, kCancelButton, "Cancel"_uc);
  cancel->setMinWidth(100);
  // Starts disabled, so a click is possible only after enableCancelButton.
  cancel->setEnabled(false);
  layout_.mutableTitle() = windowTitle(customTitle_);
  layout_.setResizableRight(true);
  layout_.setLiveResize(true);

  DynamicWindow *window = new (std::nothrow) DynamicWindow();
  if (window == nullptr) {
    simpleMessageDialog("Could not create Status Window."_uc, 0, DWMessageOK);
    return;
  }
  setStatusWindow(window);
  window->setType(kFloatingPanel);
  window->setEventsHandler(this);
  // The pointer is already set at this point, so a failed build must both delete the window and
  // reset the pointer. Otherwise show() would use a deleted window and the destructor would delete
  // it a second time.
  if (!window->buildWindow(&layout_, 0, 0, 0, 0)) {
    simpleMessageDialog("Could not build Status Window."_uc, 0, DWMessageOK);
    delete window;
    setStatusWindow(nullptr);
  }
}

void StatusWindow::show() {
  if (constTbProduct() > kLastProductWithWindows || isOpen())
    return;
  if (statusWindow() == nullptr)
    createStatusWindow();
  // Still null means that creating it failed and was reported. isOpen_ stays false, so the next
  // show() tries again.
  if (statusWindow() == nullptr)
    return;
  statusWindow()->dwShow();
  setIsOpen(true);
}

void StatusWindow::hide() {
  if (!openAndBuilt())
    return;
  // The window object stays in statusWindow_, and the next show() opens it again without building.
  statusWindow()->dwClose();
  setIsOpen(false);
}

void StatusWindow::move(int left, int top) {
  if (openAndBuilt())
    statusWindow()->positionWindow(left, top);
}

void StatusWindow::getCoords(int *left, int *top) const {
  int32_t windowLeft = 0;
  int32_t windowTop = 0;
  if (openAndBuilt())
    statusWindow()->getWindowBounds(&windowLeft, &windowTop, nullptr, nullptr);
  if (left != nullptr)
    *left = windowLeft;
  if (top != nullptr)
    *top = windowTop;
}

void StatusWindow::updateStatus(const ucstring &newText, const ucstring &newDetail,
                                signed char newProgress) {
  // While the window is closed the fields keep their old values: the new texts and progress are
  // dropped, not saved for the next opening.
  const bool shown = openAndBuilt();
  if (shown) {
    text_ = newText;
    statusWindow()->updateLabelText(kStatusLabel, text_);
    detail_ = newDetail;
    statusWindow()->updateLabelText(kDetailLabel, detail_);
    progress_ = newProgress;
    // A negative value goes to the bar unchanged, while the label beside it becomes empty.
    statusWindow()->updateLayoutObjectValue(kProgressBar, progress_);
    statusWindow()->updateLabelText(kPercentLabel, percentText(progress_));
  }
  if (debugMode() != debugModeOff) {
    const ucstring percent = shown && progress_ >= 0 ? percentText(progress_) : "indeterminate"_uc;
    debugOutput("Plugin_Status", __LINE__,
                "Text: "_uc + text_ + "; Detail: "_uc + detail_ + "; Progress: "_uc + percent);
  }
}

void StatusWindow::setCustomTitle(const ucstring &title) {
  customTitle_ = stringTrim(title);
  if (openAndBuilt())
    statusWindow()->updateWindowTitle(windowTitle(customTitle_));
}

// Needs a built window but not an open one, so the button can be prepared while the window is
// hidden. Caption and state change together, which is how "Cancelling..." turns back into
// "Cancel".
void StatusWindow::relabelCancel(const char *caption, bool enabled) {
  if (statusWindow() == nullptr)
    return;
  statusWindow()->updateButtonLabel(kCancelButton, ucstringFromUTF8CStr(caption));
  if (enabled)
    statusWindow()->enableLayoutObject(kCancelButton);
  else
    statusWindow()->disableLayoutObject(kCancelButton);
}

void StatusWindow::enableCancelButton() {
  // Without this, a cancel left from an earlier task would count against the next one.
  setCancelled(false);
  relabelCancel("Cancel", true);
}

void StatusWindow::disableCancelButton(bool clearCancelled) {
  // When not cleared, the user's cancel can still be read after the button has been switched off.
  if (clearCancelled)
    setCancelled(false);
  relabelCancel("Cancel", false);
}

bool StatusWindow::cancelButtonEnabled() const {
  if (!openAndBuilt())
    return false;
  bool found = false;
  DWLayoutIterator cancel = layout_.findLayoutObjectWithID(kCancelButton, &found);
  // The iterator is used only if the search reported a hit through found.
  return found && cancel->enabled();
}

void StatusWindow::beginModal() {
  if (openAndBuilt())
    statusWindow()->dwBeginModalSession();
}

void StatusWindow::runModal() {
  if (openAndBuilt())
    statusWindow()->dwRunModalSession();
}

void StatusWindow::endModal() {
  if (openAndBuilt())
    statusWindow()->dwEndModalSession();
}

// Records the wish to cancel and stops nothing itself. The button is disabled until
// enableCancelButton restores it, and for other buttons *closeWindow is left as it came.
void StatusWindow::buttonClick(int objectID, bool *closeWindow) {
  if (objectID != kCancelButton)
    return;
  setCancelled(true);
  relabelCancel("Cancelling...", false);
  *closeWindow = false;
}

void StatusWindow::windowCloseBoxClick(bool *allowClose) {
  int left = 0;
  int top = 0;
  // Must run before setIsOpen(false) below, since getCoords gives 0 and 0 for a closed window.
  getCoords(&left, &top);
  {
    ScopedPreferences preferences("Plugin_Status");
    // Without a store the position is not kept, but the window still closes.
    if (PluginPrefsEx *store = preferences.store()) {
      store->setIntegerPref("LastStatusLeft"_uc, left);
      store->setIntegerPref("LastStatusTop"_uc, top);
      // A window's place is remembered at best; a save that fails costs only that, and the debug
      // log says why.
      static_cast<void>(store->save());
    }
  }
  *allowClose = true;
  // Only the flag is changed here, without dwClose; the closing itself is granted through
  // *allowClose.
  setIsOpen(false);
}

// Goes through the mutable accessor, so both give the same object and either may be the call that
// creates it.
const StatusWindow &pluginStatus() {
  return mutablePluginStatus();
}

// Made on first use: a call that shows no status loads the plug-in without building its window's
// layout.
StatusWindow &mutablePluginStatus() {
  // C++ initialises a local static once, even when first calls come from several threads, and
  // destroys it at normal process exit.
  static StatusWindow status;
  return status;
}
