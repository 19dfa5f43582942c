// The fields both send-e-mail dialog owners share.
#include "mailplugin/senddialogs/EmailDialogOwner.h"

#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"
#include "mailplugin/text/StringHelpers.h"

// Keeps the state a dialog's event handler needs and the field checks used on Send. The message
// and window are plain pointers that are never deleted here, so their owner must keep them alive
// while the dialog runs. A handler gathers an error text, empty for success, and passes it to
// finishSend, which alone records Send as the result.
EmailDialogOwner::~EmailDialogOwner() = default;

void EmailDialogOwner::setResult(int result) {
  result_ = result;
}
int EmailDialogOwner::result() const {
  return result_;
}
void EmailDialogOwner::setMaster(SMTPEmail *master) {
  master_ = master;
}
SMTPEmail *EmailDialogOwner::master() const {
  return master_;
}
void EmailDialogOwner::setMasterDialog(DynamicWindow *dialog) {
  masterDialog_ = dialog;
}
DynamicWindow *EmailDialogOwner::masterDialog() const {
  return masterDialog_;
}

void EmailDialogOwner::finishSend(const ucstring &error, int32_t focus, bool *closeWindow) {
  if (!error.empty()) {
    *closeWindow = false;
    showEmailDialogMessage(error);
    if (masterDialog() != nullptr)
      masterDialog()->updateFocus(focus);
    return;
  }
  setResult(sendDialogSend);
  *closeWindow = true;
}

ucstring EmailDialogOwner::fieldText(int32_t objectID) const {
  ucstring text;
  if (masterDialog() != nullptr)
    masterDialog()->copyEditText(objectID, &text);
  return stringTrim(text);
}

ucstring EmailDialogOwner::checkOneAddress(int32_t objectID, const char *missing,
                                           const char *invalid) {
  const ucstring address = fieldText(objectID);
  if (address.empty())
    return ucstringFromUTF8String(missing);
  ucstring cleaned;
  // The cleaned text doubles as the verdict: if it stays empty, the address was rejected.
  cleanOneEmailAddress(address, &cleaned, nullptr);
  if (cleaned.empty())
    return ucstringFromUTF8String(invalid);
  // Needs no null test, since a non-empty address can only have come from an existing dialog.
  masterDialog()->updateEditText(objectID, cleaned);
  return ucstring();
}
