// The simple send-e-mail dialog's answers to Send, Cancel and its menus.
#include "mailplugin/senddialogs/SimpleEmailDialogHelper.h"

#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Runs a dialog with one To address and three attachment slots. Button clicks either check the
// address and finish the send or record a cancel, while menu clicks fill the To field, insert a
// merge field or change a slot. A slot lives in two places, the entry string kept here and the
// text shown in the dialog's field, and setSlot updates both. An entry is either a file path or a
// container entry, which isContainerEntry tells apart.
const ucstring &replaceQuestion() {
  static const ucstring question =
      "Are you sure you want to replace the current attachment with this new attachment?"_uc;
  return question;
}

} // namespace

SimpleEmailDialogHelper::SimpleEmailDialogHelper() = default;
SimpleEmailDialogHelper::~SimpleEmailDialogHelper() = default;

ucstring &SimpleEmailDialogHelper::mutableAttach1() {
  return attach1_;
}
const ucstring &SimpleEmailDialogHelper::attach1() const {
  return attach1_;
}
ucstring &SimpleEmailDialogHelper::mutableAttach2() {
  return attach2_;
}
const ucstring &SimpleEmailDialogHelper::attach2() const {
  return attach2_;
}
ucstring &SimpleEmailDialogHelper::mutableAttach3() {
  return attach3_;
}
const ucstring &SimpleEmailDialogHelper::attach3() const {
  return attach3_;
}

// Every index other than 0 and 1 gives the third slot, so callers must keep to 0 to 2. Access goes
// through the virtual accessors, so a subclass that overrides them also decides where the entries
// live.
ucstring &SimpleEmailDialogHelper::slot(int index) {
  return index == 0 ? mutableAttach1() : index == 1 ? mutableAttach2() : mutableAttach3();
}

void SimpleEmailDialogHelper::buttonClick(int objectID, bool *closeWindow) {
  if (objectID == sendDialogSend) {
    send(closeWindow);
  } else if (objectID == sendDialogCancel) {
    setResult(sendDialogCancel);
    *closeWindow = true;
  }
}

void SimpleEmailDialogHelper::send(bool *closeWindow) {
  *closeWindow = false;
  // closeWindow is already false here, so without a dialog the window is left open and nothing is
  // checked.
  if (masterDialog() == nullptr)
    return;
  finishSend(checkOneAddress(sendDialogTo,
                             "You must specify who to send the email to ('To' field).",
                             "The To Email Address appears to be invalid."),
             sendDialogTo, closeWindow);
}

void SimpleEmailDialogHelper::contextualMenuClick(int objectID, const ucstring &name,
                                                  const ucstring &value) {
  const ucstring item = menuItemText(name, value);
  switch (objectID) {
  case sendDialogToMenu:
    if (!item.empty() && masterDialog() != nullptr)
      masterDialog()->updateEditText(sendDialogTo, item);
    return;
  case sendDialogSlot1Menu:
  case sendDialogSlot2Menu:
  case sendDialogSlot3Menu:
    // The subtraction needs the three menu ids to be consecutive, giving 0, 1 and 2. setSlot
    // relies on the same order for the ids of the text fields.
    slotMenuClick(objectID - sendDialogSlot1Menu, name, value);
    return;
  case sendDialogSubject:
  case sendDialogBody:
    insertMergeField(masterDialog(), objectID, item);
    return;
  default:
    return;
  }
}

void SimpleEmailDialogHelper::setSlot(int index, const ucstring &entry, const ucstring &shown) {
  slot(index) = entry;
  if (masterDialog() != nullptr)
    masterDialog()->updateEditText(sendDialogSlot1 + index, shown);
}

void SimpleEmailDialogHelper::slotMenuClick(int index, const ucstring &name,
                                            const ucstring &value) {
  // The value marks the dialog's own items. A container that happens to be named "Clear" carries
  // another value and so falls through to the container branch at the end.
  const bool fromThisDialog = stringUpperCase(value) == "SIMPDLG"_uc;
  const ucstring upperName = stringUpperCase(name);
  if (fromThisDialog && upperName == "CLEAR"_uc) {
    const ucstring &entry = slot(index);
    if (entry.empty())
      return;
    const ucstring question = isContainerEntry(entry)
                                  ? " from the Container:\r"_uc + entry.substr(10)
                                  : ":\r"_uc + HLXFileRef::extractFileName(entry);
    if (askEmailDialogQuestion("Are you sure you want to remove the Attachment"_uc + question))
      setSlot(index, ucstring(), ucstring());
    return;
  }
  if (fromThisDialog && upperName == "SELECT FILE..."_uc) {
    HLXFileRef file;
    if (!chooseAttachmentFile(&file))
      return;
    // Asked only after a file was chosen, so backing out of the file chooser neither asks anything
    // nor touches the slot.
    if (!slot(index).empty() && !askEmailDialogQuestion(replaceQuestion()))
      return;
    // The entry keeps the whole path, while the field shows only its last item.
    setSlot(index, file.pathAsString(pathStyleStored, true), file.getLastItem(pathStylePOSIX));
    return;
  }
  if (!slot(index).empty() && !askEmailDialogQuestion(replaceQuestion()))
    return;
  const ucstring item = menuItemText(name, value);
  if (!item.empty())
    setSlot(index, containerEntry(item), containerEntry(item));
}
