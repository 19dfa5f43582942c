// The send-e-mail dialogs' shared pieces over the dialog toolkit and the file panel.
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"

#include <new>
#include <utility>

#include "mailplugin/gui/MessageInputDialogs.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Wraps the toolkit calls the dialogs share, so that window creation, questions, menu choices and
// attachment names behave alike in each. The window maker lives in a function-local static, which
// is created on first use and shared by all callers. Attachment entries are plain strings, and a
// "Container:" prefix is what tells a container from a file path.
EmailDialogWindowMaker &windowMaker() {
  static EmailDialogWindowMaker maker;
  return maker;
}

} // namespace

void setEmailDialogWindowMaker(EmailDialogWindowMaker maker) {
  windowMaker() = std::move(maker);
}

std::unique_ptr<DynamicWindow> makeEmailDialogWindow() {
  if (windowMaker())
    return std::unique_ptr<DynamicWindow>(windowMaker()());
  // The nothrow form turns a failed allocation into a null window, which the callers test for and
  // report.
  return std::unique_ptr<DynamicWindow>(new (std::nothrow) DynamicWindow());
}

void showEmailDialogMessage(const ucstring &text) {
  messageDialog(text, DWMessageOK, nullptr, nullptr, nullptr, 0);
}

bool askEmailDialogQuestion(const ucstring &text) {
  // Any answer other than Yes counts as No.
  return messageDialog(text, DWMessageYesNoDefaultNo, nullptr, nullptr, nullptr, 0) == DWButtonYes;
}

ucstring menuItemText(const ucstring &name, const ucstring &value) {
  return value.empty() ? name : value;
}

void insertMergeField(DynamicWindow *window, int32_t objectID, const ucstring &itemText) {
  if (window == nullptr || itemText.empty())
    return;
  window->insertEditText(objectID, "<<"_uc + itemText + ">>"_uc);
}

bool chooseAttachmentFile(HLXFileRef *file) {
  return file->selectFileNameDialog(dialogTypeOpenFile, nullptr, nullptr, true, nullptr);
}

bool isContainerEntry(const ucstring &entry) {
  return stringStartsWith(entry, "CONTAINER:"_uc, true);
}

ucstring attachmentDisplayName(const ucstring &entry) {
  return isContainerEntry(entry) ? entry : HLXFileRef::extractFileName(entry);
}

// For "/a/b.pdf" and "Container: Photo" the result is "b.pdf; Container: Photo".
ucstring attachmentDisplayNames(const ucstringlist &entries) {
  ucstringlist names;
  for (const ucstring &entry : entries)
    names.push_back(attachmentDisplayName(entry));
  return stringlistJoinWithString(names, "; "_uc);
}

// The prefix differs in case from the one isContainerEntry looks for, which works because that
// test ignores case.
ucstring containerEntry(const ucstring &name) {
  return "Container: "_uc + name;
}
