// The advanced send-e-mail dialog's answers to its buttons and menus, and its attachment
// sub-dialog.
#include "mailplugin/senddialogs/EmailDialogHelper.h"

#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Answers the clicks and menu choices of two windows at once: showAttachDialog registers this same
// object as the sub-dialog's event handler, so their object IDs must not overlap. Send reads the
// main dialog's fields into the recipient lists and hands the first error, or none, to finishSend.
// The sub-dialog's edits stay in its list box until OK copies the rows into the attachment list,
// which is why Cancel needs no undo. The sub-dialog's window is owned here and held just while it
// is open, so a non-null attachDialog() tells the handlers that its controls can be used.
constexpr int32_t kModalDialog = 1;

} // namespace

EmailDialogHelper::EmailDialogHelper() = default;
EmailDialogHelper::~EmailDialogHelper() = default;

// Takes ownership: the window held before is destroyed, and passing null closes the matter by
// leaving none.
void EmailDialogHelper::setAttachDialog(DynamicWindow *dialog) {
  attachDialog_.reset(dialog);
}
DynamicWindow *EmailDialogHelper::attachDialog() const {
  return attachDialog_.get();
}
void EmailDialogHelper::setAttachDialogAccepted(bool accepted) {
  attachDialogAccepted_ = accepted;
}
bool EmailDialogHelper::attachDialogAccepted() const {
  return attachDialogAccepted_;
}
ucstringlist &EmailDialogHelper::mutableTos() {
  return tos_;
}
const ucstringlist &EmailDialogHelper::tos() const {
  return tos_;
}
ucstringlist &EmailDialogHelper::mutableCCs() {
  return ccs_;
}
const ucstringlist &EmailDialogHelper::ccs() const {
  return ccs_;
}
ucstringlist &EmailDialogHelper::mutableBCCs() {
  return bccs_;
}
const ucstringlist &EmailDialogHelper::bccs() const {
  return bccs_;
}
ucstringlist &EmailDialogHelper::mutableContainers() {
  return containers_;
}
const ucstringlist &EmailDialogHelper::containers() const {
  return containers_;
}
ucstringlist &EmailDialogHelper::mutableAttachments() {
  return attachments_;
}
const ucstringlist &EmailDialogHelper::attachments() const {
  return attachments_;
}

// The first switch serves the main dialog and returns from each of its cases. Other IDs fall
// through to the sub-dialog's switch, which is reached only while that window exists.
void EmailDialogHelper::buttonClick(int objectID, bool *closeWindow) {
  switch (objectID) {
  case sendDialogSend:
    send(closeWindow);
    return;
  case sendDialogCancel:
    setResult(sendDialogCancel);
    *closeWindow = true;
    return;
  // The sub-dialog runs inside this call, so its own clicks re-enter buttonClick before
  // showAttachDialog returns. The names field is rewritten only after OK.
  case sendDialogAttachments:
    if (showAttachDialog() && masterDialog() != nullptr)
      masterDialog()->updateEditText(sendDialogAttachmentNames,
                                     attachmentDisplayNames(attachments()));
    return;
  default:
    break;
  }
  // addChosenFile, removeAttachment and clearAttachments use attachDialog() without a test of
  // their own and rely on this one.
  if (attachDialog() == nullptr)
    return;
  switch (objectID) {
  case attachDialogAdd:
    addChosenFile();
    break;
  case attachDialogRemove:
    removeAttachment();
    break;
  case attachDialogClearAll:
    clearAttachments();
    break;
  case attachDialogOK:
    attachDialog()->copyListBoxItems(attachDialogList, &mutableAttachments(), false);
    setAttachDialogAccepted(true);
    *closeWindow = true;
    break;
  case attachDialogCancel:
    setAttachDialogAccepted(false);
    *closeWindow = true;
    break;
  default:
    break;
  }
}

// All or nothing: a single rejected address leaves the list empty, with the rejected texts listed
// one per line in the error. An empty field counts as success with an empty list, so a caller that
// needs an address must check for that itself.
bool EmailDialogHelper::takeAddresses(int32_t field, const char *invalidMessage, ucstringlist *list,
                                      ucstring *error) {
  list->clear();
  const ucstring text = fieldText(field);
  if (text.empty())
    return true;
  ucstringlist good;
  ucstringlist bad;
  cleanEmailAddresses({text}, &good, &bad);
  if (!bad.empty()) {
    *error = ucstringFromUTF8CStr(invalidMessage) + "\r"_uc + stringlistJoinWithChar(bad, u'\r');
    return false;
  }
  *list = good;
  return true;
}

// Checks To, CC, BCC and From in that order and stops at the first failure, so one press reports
// one problem and focuses its field. Lists after the failing one are not read again on that press.
void EmailDialogHelper::send(bool *closeWindow) {
  *closeWindow = false;
  if (masterDialog() == nullptr)
    return;
  ucstring error;
  int32_t focus = 0;
  if (!takeAddresses(sendDialogTo, "The following To Email Addresses appear to be invalid:",
                     &mutableTos(), &error)) {
    focus = sendDialogTo;
  } else if (!takeAddresses(sendDialogCC, "The following CC Email Addresses appear to be invalid:",
                            &mutableCCs(), &error)) {
    // Relies on tos() having just been filled by the first test. A CC address alone does not
    // satisfy it: with To and BCC blank the message is refused. BCC is cleared by hand because
    // takeAddresses, which would have emptied it, is not called on this path.
    focus = sendDialogCC;
  } else if (fieldText(sendDialogBCC).empty() && tos().empty()) {
    mutableBCCs().clear();
    error = ucstringFromUTF8CStr(
        "You must have at least one To Email Address, or at least one BCC Email "
        "Address.");
    focus = sendDialogTo;
  } else if (!takeAddresses(sendDialogBCC,
                            "The following BCC Email Addresses appear to be invalid:",
                            &mutableBCCs(), &error)) {
    focus = sendDialogBCC;
  } else {
    error = checkOneAddress(sendDialogFrom, "You must have a From Email Address.",
                            "The From Email Address appears to be invalid.");
    // Set even when the From address passes; finishSend uses the focus only with a non-empty
    // error.
    focus = sendDialogFrom;
  }
  finishSend(error, focus, closeWindow);
}

void EmailDialogHelper::contextualMenuClick(int objectID, const ucstring &name,
                                            const ucstring &value) {
  const ucstring item = menuItemText(name, value);
  switch (objectID) {
  case sendDialogToMenu:
  case sendDialogCCMenu:
  case sendDialogBCCMenu: {
    if ((name.empty() && value.empty()) || masterDialog() == nullptr)
      return;
    // Maps a menu button to its edit field by offset, so both ID runs must keep the order To, CC,
    // BCC. For the CC button, 306 + (206 - 205) gives 307, sendDialogCC.
    const int32_t field = sendDialogTo + (objectID - sendDialogToMenu);
    ucstring text = fieldText(field);
    if (!text.empty())
      text += "; "_uc;
    masterDialog()->updateEditText(field, text + item);
    return;
  }
  case attachDialogAdd:
    if (attachDialog() == nullptr)
      return;
    // Must match the "Select File...;AdvDlg" entry of advancedAddMenu. Both name and value are
    // compared, so a container that merely shares the name is still added as a container.
    if (stringUpperCase(name) == "SELECT FILE..."_uc && stringUpperCase(value) == "ADVDLG"_uc)
      addChosenFile();
    else if (!item.empty())
      attachDialog()->addListBoxItem(attachDialogList, containerEntry(item));
    return;
  case sendDialogSubject:
  case sendDialogBody:
    insertMergeField(masterDialog(), objectID, item);
    return;
  default:
    return;
  }
}

void EmailDialogHelper::addChosenFile() {
  HLXFileRef file;
  if (chooseAttachmentFile(&file))
    attachDialog()->addListBoxItem(attachDialogList, file.pathAsString(pathStylePOSIX, true));
}

// Changes the list box alone; attachments() keeps the row until OK. A negative selection means
// that no row is chosen.
void EmailDialogHelper::removeAttachment() {
  DynamicWindow *dialog = attachDialog();
  if (dialog->getListBoxItemCount(attachDialogList, false) <= 0) {
    showEmailDialogMessage("There are no Attachments defined."_uc);
    return;
  }
  if (dialog->getListBoxSelection(attachDialogList, -1) < 0) {
    showEmailDialogMessage("Please select an Attachment to Remove."_uc);
    return;
  }
  ucstring row;
  dialog->copyListBoxSelectedItemText(attachDialogList, &row);
  if (askEmailDialogQuestion("Are you sure you want to remove the Attachment:\r"_uc + row))
    dialog->removeListBoxSelectedItem(attachDialogList, false);
}

void EmailDialogHelper::clearAttachments() {
  DynamicWindow *dialog = attachDialog();
  if (dialog->getListBoxItemCount(attachDialogList, false) <= 0) {
    showEmailDialogMessage("There are no Attachments defined."_uc);
    return;
  }
  if (askEmailDialogQuestion("Are you sure you want to remove all Attachments?"_uc))
    dialog->clearListBox(attachDialogList);
}

bool EmailDialogHelper::showAttachDialog() {
  setAttachDialog(nullptr);
  DWLayout layout;
  declareAttachmentDialogLayout(layout, attachments(), advancedAddMenu(containers()));
  std::unique_ptr<DynamicWindow> window = makeEmailDialogWindow();
  if (!window) {
    showEmailDialogMessage("Could not create Change Attachment Dialog."_uc);
    return false;
  }
  // Ownership moves to the member before the window is built and shown, so that clicks arriving
  // while it runs find it through attachDialog().
  setAttachDialog(window.release());
  attachDialog()->setType(kModalDialog);
  attachDialog()->setEventsHandler(this);
  if (!attachDialog()->buildWindow(&layout, 0, 0, 0, 0)) {
    showEmailDialogMessage("Could not build Change Attachment Dialog."_uc);
    setAttachDialog(nullptr);
    return false;
  }
  // Cleared before the window is shown, so closing it by any way other than OK reports false.
  setAttachDialogAccepted(false);
  attachDialog()->dwShow();
  // The window goes before the layout it was built from, a local of this method. The accepted flag
  // is a separate member and can still be read.
  setAttachDialog(nullptr);
  return attachDialogAccepted();
}
