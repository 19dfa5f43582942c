// The message and input dialogs: their layouts, one modal run each, and what the run leaves in
// the layout read back before the window goes.
#include "mailplugin/gui/MessageInputDialogs.h"

#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Describes message and input dialogs as layouts, runs each in a modal window and returns the
// object ID of the pressed button, or 0 when the window could not be made. The two public dialog
// functions declare a layout, then give runDialog a helper as the event handler and a callback
// that fetches the results. A press reaches the helper, which records the button's ID, and the
// closing feature set on each button then ends the run. The callback has to run between dwShow and
// destroyWindow, while the window still exists. Buttons use their DWDialogButtonID as object ID,
// so the recorded ID serves directly as the return value.
enum DialogObjectID : int32_t {
  kRootBox = 100,
  kTextLabel = 101,
  kButtonsRow = 102,
  kFirstFill = 103,
  kCentringFill = 104,
  kCheckBox = 90,
  kInputEdit = 95,
};

// Applies only when the caller gives a width of 0 and the label's text has no line break.
constexpr int32_t kOneLineLabelWidth = 400;
constexpr int32_t kModalDialog = 1;
// Lies outside the message types, so that windowShow can tell an input dialog by it. It goes only
// to the helper and never into buttonSet.
constexpr DWMessageDialogType kInputDialogType = static_cast<DWMessageDialogType>(-1);

struct DialogButton {
  DWDialogButtonID id;
  const char *caption;
  int16_t keys; // dwFeatureButtonDefault or dwFeatureButtonCancel
};

// The buttons stand in the order in which they appear in the row. A gapBefore of -1 means that the
// fill comes before all of them.
struct ButtonSet {
  std::vector<DialogButton> buttons;
  // Types 6 and 7: the fill goes before this button, the check box on a line of its own.
  int gapBefore = -1;
};

ButtonSet buttonSet(DWMessageDialogType type) {
  const DialogButton ok{DWButtonOK, "OK", 0};
  const DialogButton cancel{DWButtonCancel, "Cancel", 0};
  const DialogButton yes{DWButtonYes, "Yes", 0};
  const DialogButton no{DWButtonNo, "No", 0};
  // Takes the button by value, so the constants above keep their keys of 0.
  auto with = [](DialogButton button, int16_t keys) {
    button.keys = keys;
    return button;
  };
  switch (type) {
  case DWMessageCancel:
    return {{with(cancel, dwFeatureButtonDefault)}};
  case DWMessageOKCancel:
    return {{with(cancel, dwFeatureButtonCancel), with(ok, dwFeatureButtonDefault)}};
  case DWMessageOKCancelDefaultCancel:
    // A button has one key role here: as the default, Cancel does not also carry the cancel
    // feature, and OK has none.
    return {{with(cancel, dwFeatureButtonDefault), ok}};
  case DWMessageYesNo:
    return {{with(no, dwFeatureButtonCancel), with(yes, dwFeatureButtonDefault)}};
  case DWMessageYesNoDefaultNo:
    return {{with(no, dwFeatureButtonDefault), yes}};
  case DWMessageYesNoCancel:
    // The 2 puts the fill before the third button, giving Yes, No, fill, Cancel.
    return {{with(yes, dwFeatureButtonDefault), no, with(cancel, dwFeatureButtonCancel)}, 2};
  case DWMessageYesNoCancelDefaultNo:
    return {{yes, with(no, dwFeatureButtonDefault), with(cancel, dwFeatureButtonCancel)}, 2};
  case DWMessageOK:
  default:
    return {{with(ok, dwFeatureButtonDefault)}};
  }
}

// Only the eight sets have buttons; anything else would leave a dialog nothing can close.
DWMessageDialogType knownType(DWMessageDialogType type) {
  // The range test relies on the enumerators lying in order from DWMessageOK to
  // DWMessageYesNoCancelDefaultNo.
  return type >= DWMessageOK && type <= DWMessageYesNoCancelDefaultNo ? type : DWMessageOK;
}

void addButton(DWLayout &layout, DWLayoutIterator row, const DialogButton &button) {
  DWLayoutIterator node = layout.addButton(row, button.id, ucstringFromUTF8String(button.caption));
  // With the closing feature set, DynamicWindow::buttonClick starts with closeWindow true and
  // closes the window once the helper has recorded the ID.
  node->_setFeatures(static_cast<int16_t>(button.keys | dwFeatureButtonCloses));
}

// A one-line text wraps at a fixed width; a text with its own lines keeps them.
void addTextLabel(DWLayout &layout, DWLayoutIterator root, const ucstring &text, int width) {
  // A width other than 0 is taken as given. With 0, a text without a carriage return gets 400, and
  // one that has its own breaks gets 0. The search uses the text as the node holds it.
  DWLayoutIterator label = layout.addLabel(root, kTextLabel, text);
  if (width != 0)
    label->setMaxWidth(width);
  else if (label->text().find(u'\r') == ucstring::npos)
    label->setMaxWidth(kOneLineLabelWidth);
  else
    label->setMaxWidth(0);
}

ucstring checkBoxCaption(const ucstring *checkText) {
  // A caption of blanks counts as missing and gets the standard sentence.
  const ucstring trimmed = checkText != nullptr ? stringTrim(*checkText) : ucstring();
  return trimmed.empty() ? ucstringFromUTF8String("Do not show this dialog again.") : trimmed;
}

void logLine(uint32_t line, const ucstring &message) {
  debugOutput("MessageInputDialogs", line, message);
}

// Builds the modal window for the layout and runs it; false (with the failure logged) when the
// window cannot be created or built. The window is destroyed before this returns.
bool runDialog(DWLayout &layout, MessageInputDialogHelper &helper, const char *dialogName,
               const std::function<void(DynamicWindow &)> &readResults) {
  // The nothrow form returns null instead of throwing, so that the failure can be logged and
  // reported as false.
  std::unique_ptr<DynamicWindow> window(new (std::nothrow) DynamicWindow());
  if (!window) {
    logLine(__LINE__, ucstringFromUTF8String(std::string("Could not create ") + dialogName + "!"));
    return false;
  }
  // Must come before dwShow, because windowShow asks the helper for the window in order to set the
  // focus.
  helper.setWindow(window.get());
  window->setType(kModalDialog);
  window->setEventsHandler(&helper);
  if (!window->buildWindow(&layout, 0, 0, 0, 0)) {
    logLine(__LINE__, ucstringFromUTF8String(std::string("Could not build ") + dialogName + "!"));
    // The helper belongs to the caller and outlives the window, so its pointer is cleared on this
    // path as well as after a normal run.
    helper.setWindow(nullptr);
    return false;
  }
  window->dwShow();
  // Needs the window to exist: the input dialog copies the text out of its edit field here.
  readResults(*window);
  window->destroyWindow();
  helper.setWindow(nullptr);
  return true;
}

} // namespace

void MessageInputDialogHelper::windowShow() {
  if (messageDialogType() == kInputDialogType && window() != nullptr)
    window()->updateFocus(kInputEdit);
}

// The close flag is left alone, so the value preset from the button's feature stands and the
// window closes after this call.
void MessageInputDialogHelper::buttonClick(int objectID, bool *) {
  setButton(objectID);
}

MessageInputDialogHelper::~MessageInputDialogHelper() = default;

void MessageInputDialogHelper::setButton(int button) {
  button_ = button;
}
int MessageInputDialogHelper::button() const {
  return button_;
}
void MessageInputDialogHelper::setWindow(DynamicWindow *window) {
  window_ = window;
}
DynamicWindow *MessageInputDialogHelper::window() const {
  return window_;
}
void MessageInputDialogHelper::setMessageDialogType(DWMessageDialogType type) {
  messageDialogType_ = type;
}
DWMessageDialogType MessageInputDialogHelper::messageDialogType() const {
  return messageDialogType_;
}

void declareMessageDialogLayout(DWLayout &layout, const ucstring &text, DWMessageDialogType type,
                                const ucstring *title, bool showCheckBox, const ucstring *checkText,
                                int width) {
  type = knownType(type);
  const ButtonSet set = buttonSet(type);
  // A set with a gap inside the row has no room for the check box at the left, so the box goes
  // above the row.
  const bool checkBoxOnItsOwnLine = set.gapBefore >= 0;
  layout.mutableTitle() = title != nullptr ? *title : ucstring();
  DWLayoutIterator root = layout.setupLayout(kRootBox, true);
  addTextLabel(layout, root, text, width);
  if (showCheckBox && checkBoxOnItsOwnLine)
    layout.addCheckBox(root, kCheckBox, checkBoxCaption(checkText));
  DWLayoutIterator row = layout.addHBox(root, kButtonsRow);
  // The fill is added either here or in the loop below, never in both, so the ID kFirstFill occurs
  // once per layout.
  if (!checkBoxOnItsOwnLine) {
    if (showCheckBox)
      layout.addCheckBox(row, kCheckBox, checkBoxCaption(checkText));
    layout.addFill(row, kFirstFill);
  }
  for (size_t index = 0; index < set.buttons.size(); ++index) {
    if (static_cast<int>(index) == set.gapBefore)
      layout.addFill(row, kFirstFill);
    addButton(layout, row, set.buttons[index]);
  }
  // A lone button gets a second fill and stands between the two, thus centred. With a check box
  // the row is check box, fill, button, and the button stays at the right.
  if (set.buttons.size() == 1 && !showCheckBox)
    layout.addFill(row, kCentringFill);
}

void declareInputDialogLayout(DWLayout &layout, const ucstring &prompt, const ucstring &value,
                              bool password, const ucstring *title, int width) {
  layout.mutableTitle() = title != nullptr ? *title : ucstring();
  DWLayoutIterator root = layout.setupLayout(kRootBox, true);
  addTextLabel(layout, root, prompt, width);
  DWLayoutIterator edit = layout.addEdit(root, kInputEdit);
  edit->mutableText() = value;
  // The password feature is added to those the edit already has, while addButton replaces a
  // button's features as a whole.
  if (password)
    edit->_setFeatures(static_cast<int16_t>(edit->features() | dwFeatureEditPassword));
  DWLayoutIterator row = layout.addHBox(root, kButtonsRow);
  layout.addFill(row, kFirstFill);
  addButton(layout, row, {DWButtonCancel, "Cancel", dwFeatureButtonCancel});
  addButton(layout, row, {DWButtonOK, "OK", dwFeatureButtonDefault});
  layout.setResizableRight(true);
  layout.setLiveResize(true);
}

// A given checkValue is what makes the check box appear. It is written after the run whichever
// button was pressed, and keeps its value when the window could not be made.
int messageDialog(const ucstring &text, DWMessageDialogType type, ucstring *title, bool *checkValue,
                  ucstring *checkText, int width) {
  if (debugMode() != debugModeOff)
    logLine(__LINE__, ucstringFromUTF8String("Message Dialog: ") + text);
  DWLayout layout;
  declareMessageDialogLayout(layout, text, type, title, checkValue != nullptr, checkText, width);
  MessageInputDialogHelper helper;
  // The layout function corrects its own copy of the type, so the helper's is corrected here in
  // the same way.
  helper.setMessageDialogType(knownType(type));
  const bool shown = runDialog(layout, helper, "Message Dialog", [&](DynamicWindow &) {
    bool found = false;
    DWLayoutIterator check = layout.findLayoutObjectWithID(kCheckBox, &found);
    if (checkValue != nullptr && found)
      *checkValue = check->value() != 0;
  });
  return shown ? helper.button() : 0;
}

int simpleMessageDialog(const ucstring &text, int width, DWMessageDialogType type) {
  return messageDialog(text, type, nullptr, nullptr, nullptr, width);
}

// value is both the proposed text and the result. After a run it holds the field's text even when
// Cancel was pressed, so callers must look at the returned button.
int inputDialog(const ucstring &prompt, ucstring *value, bool password, ucstring *title,
                int width) {
  if (value == nullptr)
    return 0;
  DWLayout layout;
  declareInputDialogLayout(layout, prompt, *value, password, title, width);
  MessageInputDialogHelper helper;
  helper.setMessageDialogType(kInputDialogType);
  const bool shown = runDialog(layout, helper, "Input Dialog", [&](DynamicWindow &window) {
    // The field as it stands, whether or not its editing ended before the button was pressed.
    value->clear();
    window.copyEditText(kInputEdit, value);
  });
  // Without a run the proposed text is removed, so that it cannot be taken for something the user
  // entered.
  if (!shown)
    value->clear();
  // For a password the log gets a placeholder instead of the entry; the prompt is logged as it is.
  if (debugMode() != debugModeOff)
    logLine(__LINE__, ucstringFromUTF8String("Input Dialog: ") + prompt +
                          ucstringFromUTF8String("; Result: ") +
                          (password ? ucstringFromUTF8String("[CENSORED]") : *value));
  return shown ? helper.button() : 0;
}
