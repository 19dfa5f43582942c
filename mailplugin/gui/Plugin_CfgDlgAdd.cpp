// The configuration dialog's add sub-dialogs: a name and a value for a new e-mail header row, or
// a file extension and a Content-Type for a new content-type row, checked before they close.
#include <memory>
#include <new>

#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/gui/MessageInputDialogs.h"
#include "mailplugin/gui/Plugin_CfgDlg.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The IDs tie the layout to the click handler: the fields declared under 200 and 201 are read back
// by the same numbers. 1 and 2 equal DWButtonOK and DWButtonCancel.
enum AddDialogObjectID : int32_t {
  kOKButton = 1,
  kCancelButton = 2,
  kNameEdit = 200,
  kValueEdit = 201,
  kRootBox = 700,
  kPromptLabel = 701,
  kNameRow = 702,
  kNameLabel = 703,
  kValueRow = 704,
  kValueLabel = 705,
  kButtonRow = 706,
  kButtonFill = 707,
};

constexpr int32_t kModalDialog = 1;

// Headers the message writes itself, which an extra header may not replace.
constexpr const char *kReservedHeaders[] = {
    "TO",         "FROM",         "SUBJECT",
    "DATE",       "MESSAGE-ID",   "CC",
    "BCC",        "CONTENT-TYPE", "CONTENT-TRANSFER-ENCODING",
    "X-PRIORITY", "REPLY-TO"};

// The name is compared in upper case, so "Reply-To" and "reply-to" are both found. Entries of the
// table must therefore be written in capitals.
bool isReservedHeader(const ucstring &name) {
  const ucstring upper = stringUpperCase(name);
  for (const char *reserved : kReservedHeaders) {
    if (upper == ucstringFromUTF8CStr(reserved))
      return true;
  }
  return false;
}

// The first fault of the fields, or null when they make a row.
const char *fieldsFault(AddDialogType type, const ucstring &name) {
  const bool contentType = type == addDialogContentType;
  // The blank test comes first, and buttonClick() relies on it: it reads the first character of an
  // accepted name.
  if (name.empty())
    return contentType ? "The File Extension Field cannot be blank."
                       : "The Name Field cannot be blank.";
  // The name arrives trimmed, so only spaces inside it are caught here.
  if (name.find(unichar(' ')) != ucstring::npos)
    return contentType ? "You cannot have spaces in the File Extension Field."
                       : "You cannot have spaces in the Name Field.";
  if (!contentType && isReservedHeader(name))
    return "You cannot set any of the following headers from here:\rTo, From, Subject, Date, "
           "Message-ID, CC, BCC, Content-Type, Content-Transfer-Encoding, X-Priority, or Reply-To";
  return nullptr;
}

ucstring editText(DynamicWindow &window, int32_t objectID) {
  ucstring text;
  window.copyEditText(objectID, &text);
  return stringTrim(text);
}

} // namespace

// A fault is shown and the window stays open with the fields as typed, so the user can correct
// them. The row is handed over through resultStr_, which showAddDialog() reads after the window
// has closed.
void AddDialogHelper::buttonClick(int objectID, bool *closeWindow) {
  if (objectID == kCancelButton) {
    // An empty row is how the caller recognises a cancelled dialog.
    mutableResultStr().clear();
    *closeWindow = true;
    return;
  }
  if (objectID != kOKButton)
    return;
  // Cleared before the checks, so that a refused OK leaves no row behind.
  mutableResultStr().clear();
  *closeWindow = false;
  if (masterDialog() == nullptr) {
    simpleMessageDialog("Could not get field data"_uc, 0, DWMessageOK);
    *closeWindow = true;
    return;
  }
  ucstring name = editText(*masterDialog(), kNameEdit);
  if (const char *fault = fieldsFault(type(), name)) {
    simpleMessageDialog(ucstringFromUTF8CStr(fault), 0, DWMessageOK);
    return;
  }
  // The leading point is optional for the user: "pdf" becomes ".pdf", while ".pdf" stays as it is.
  if (type() == addDialogContentType && name.front() != unichar('.'))
    name.insert(name.begin(), unichar('.'));
  // From "pdf" and "application/pdf" comes the row ".pdf=application/pdf". The value is not
  // checked, so a blank one gives ".pdf=".
  mutableResultStr() = name + unichar('=') + editText(*masterDialog(), kValueEdit);
  *closeWindow = true;
}

AddDialogHelper::~AddDialogHelper() = default;

ucstring &AddDialogHelper::mutableResultStr() {
  return resultStr_;
}
const ucstring &AddDialogHelper::resultStr() const {
  return resultStr_;
}
void AddDialogHelper::setMasterDialog(DynamicWindow *window) {
  masterDialog_ = window;
}
DynamicWindow *AddDialogHelper::masterDialog() const {
  return masterDialog_;
}
void AddDialogHelper::setType(AddDialogType type) {
  type_ = type;
}
AddDialogType AddDialogHelper::type() const {
  return type_;
}

// Both kinds share one structure and the same IDs and differ only in captions, prompt and title,
// so the click handler can read the fields without regard to the type.
void declareAddDialogLayout(DWLayout &layout, AddDialogType type) {
  const bool contentType = type == addDialogContentType;
  DWLayoutIterator root = layout.setupLayout(kRootBox, true);
  layout.addLabel(root, kPromptLabel,
                  ucstringFromUTF8CStr(contentType
                                           ? "Enter the File Extension and Content-Type:"
                                           : "Enter the name (without spaces) and the value:"));
  const struct {
    int32_t rowID, labelID, editID;
    const char *caption;
  } rows[] = {
      {kNameRow, kNameLabel, kNameEdit, contentType ? "File Extension" : "Name"},
      {kValueRow, kValueLabel, kValueEdit, contentType ? "Content-Type" : "Value"},
  };
  for (const auto &row : rows) {
    DWLayoutIterator box = layout.addHBox(root, row.rowID);
    // Both labels get the same minimum width, which lets the two fields line up.
    layout.addLabel(box, row.labelID, ucstringFromUTF8CStr(row.caption))->setMinWidth(100);
    layout.addEdit(box, row.editID)->setMinWidth(200);
  }
  DWLayoutIterator buttons = layout.addHBox(root, kButtonRow);
  layout.addFill(buttons, kButtonFill);
  layout.addButton(buttons, kCancelButton, "Cancel"_uc)->_setFeatures(dwFeatureButtonCancel);
  layout.addButton(buttons, kOKButton, "OK"_uc)->_setFeatures(dwFeatureButtonDefault);
  layout.mutableTitle() =
      ucstringFromUTF8CStr(contentType ? "Add Content-Type..." : "Add Email Header...");
  layout.setResizableRight(true);
  layout.setLiveResize(true);
}

// Runs the window with its own layout and helper, apart from the main dialog's. An empty answer
// stands for a cancelled dialog as well as for one that could not be created or built; in the
// latter cases a message has been shown.
ucstring ConfigurationDialog::showAddDialog(AddDialogType type) {
  DWLayout layout;
  declareAddDialogLayout(layout, type);
  std::unique_ptr<DynamicWindow> window(new (std::nothrow) DynamicWindow());
  if (!window) {
    simpleMessageDialog("Could not create Add Dialog."_uc, 0, DWMessageOK);
    return ucstring();
  }
  AddDialogHelper helper;
  // The helper needs the window before it runs, because it reads the fields through it; without
  // one, OK would only report an error and close.
  helper.setMasterDialog(window.get());
  helper.setType(type);
  window->setType(kModalDialog);
  window->setEventsHandler(&helper);
  ucstring result;
  if (window->buildWindow(&layout, 0, 0, 0, 0)) {
    window->dwShow();
    // dwShow() has returned, so the helper holds the final row, or none after Cancel.
    result = helper.resultStr();
    window->destroyWindow();
  } else {
    simpleMessageDialog("Could not build Add Dialog."_uc, 0, DWMessageOK);
  }
  helper.setMasterDialog(nullptr);
  return result;
}
