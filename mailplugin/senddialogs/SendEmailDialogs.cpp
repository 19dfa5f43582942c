// The send-e-mail dialogs over the message: the preferences read before a dialog opens, the modal
// run, the position kept afterwards and what Send writes into the message.
#include "mailplugin/senddialogs/SendEmailDialogs.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/senddialogs/EmailDialogHelper.h"
#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"
#include "mailplugin/senddialogs/SimpleEmailDialogHelper.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Runs the two send dialogs over a message. Each entry function reads the preferences, clears the
// message's send values, fills a layout from the message and hands it to runDialog. A null window
// from there means not sent: the function returns 0 before any field is written back. After Send,
// the recipients, attachments and common fields go both into the message and into its send values,
// and the result is 1. The window has to live until then, because the From, Subject and body texts
// are read from it after it closes.
constexpr const char *kDebugSource = "SMTPEmailDialogs";
constexpr int32_t kModalDialog = 1;
// The order left, top, width, height must match the arguments of buildWindow and getWindowBounds,
// since the arrays are passed by index. Both dialogs use these keys and so share one remembered
// place.
const char *const kBoundsKeys[4] = {"LastAdvancedDialogLeft", "LastAdvancedDialogTop",
                                    "LastAdvancedDialogWidth", "LastAdvancedDialogHeight"};

// What a dialog needs of the preferences; what cannot be read stays 0, empty and blank.
struct DialogPreferences {
  int32_t bounds[4] = {0, 0, 0, 0};
  bool textHeaderBlank = true;
  bool textFooterBlank = true;
  ucstringlist attachments;
};

DialogPreferences readDialogPreferences(bool withAttachments) {
  DialogPreferences read;
  ScopedPreferences preferences(kDebugSource);
  PluginPrefsEx *store = preferences.store();
  // Without a store the defaults stand: zero bounds, blank header and footer, no attachments. The
  // dialog still opens.
  if (store == nullptr)
    return read;
  for (int index = 0; index < 4; ++index)
    read.bounds[index] =
        static_cast<int32_t>(store->integerPref(ucstringFromUTF8CStr(kBoundsKeys[index]), 0));
  ucstringlist lines;
  store->listPref("TextHeader"_uc, &lines);
  read.textHeaderBlank = stringlistIsBlank(lines);
  // Emptied so that header lines cannot be taken for the footer's.
  lines.clear();
  store->listPref("TextFooter"_uc, &lines);
  read.textFooterBlank = stringlistIsBlank(lines);
  if (withAttachments)
    store->listPref("Attachments"_uc, &read.attachments);
  return read;
}

// Stores the window's current bounds under the keys readDialogPreferences reads; without a store
// nothing is kept.
void saveDialogBounds(const DynamicWindow &window) {
  int32_t bounds[4] = {0, 0, 0, 0};
  window.getWindowBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
  ScopedPreferences preferences(kDebugSource, "(2)");
  PluginPrefsEx *store = preferences.store();
  if (store == nullptr)
    return;
  for (int index = 0; index < 4; ++index)
    store->setIntegerPref(ucstringFromUTF8CStr(kBoundsKeys[index]), bounds[index]);
  // A window's place is remembered at best; a save that fails costs only that, and the debug log
  // says why.
  static_cast<void>(store->save());
}

// Returns a copy, so the lines remain usable after the message's content is cleared, and a part
// without content becomes an empty list.
ucstringlist contentLines(SMTPEmail &message, SMTPContentPart part) {
  const ucstringlist *lines = message.getMutableContent(contentTypeText, part);
  return lines != nullptr ? *lines : ucstringlist();
}

// Creates and builds the dialog's window at the remembered place and runs it; the window, for
// its fields to be read, when the user sent, else null. A window that cannot be created or built
// is reported and counts as Cancel; the place is kept after every run.
std::unique_ptr<DynamicWindow> runDialog(SMTPEmail *message, DWLayout &layout,
                                         EmailDialogOwner &owner,
                                         const DialogPreferences &preferences,
                                         const char *dialogName) {
  std::unique_ptr<DynamicWindow> window = makeEmailDialogWindow();
  if (!window) {
    showEmailDialogMessage("Could not create "_uc + ucstringFromUTF8CStr(dialogName) + "."_uc);
    return nullptr;
  }
  window->setType(kModalDialog);
  window->setEventsHandler(&owner);
  // The owner needs the message and window before the dialog runs, because its handlers read and
  // update the fields through masterDialog().
  owner.setMaster(message);
  owner.setMasterDialog(window.get());
  const int32_t *bounds = preferences.bounds;
  if (!window->buildWindow(&layout, bounds[0], bounds[1], bounds[2], bounds[3])) {
    showEmailDialogMessage("Could not build "_uc + ucstringFromUTF8CStr(dialogName) + "."_uc);
    return nullptr;
  }
  // Cancel is the starting result, so a window closed without Send or Cancel being pressed counts
  // as cancelled.
  owner.setResult(sendDialogCancel);
  window->dwShow();
  saveDialogBounds(*window);
  if (owner.result() != sendDialogSend)
    return nullptr;
  // Ownership goes to the caller, which keeps the fields readable until the message has been
  // written.
  return window;
}

// Returns the text as it stands, untrimmed, unlike EmailDialogOwner::fieldText.
ucstring fieldText(DynamicWindow &window, int32_t objectID) {
  ucstring text;
  window.copyEditText(objectID, &text);
  return text;
}

// The dialog lists the preference's attachments first, but the writer adds them itself: only
// what is left once each preference entry is taken out once goes into the message.
ucstringlist withoutPreferenceEntries(ucstringlist entries, const ucstringlist &preference) {
  for (const ucstring &entry : preference) {
    auto found = std::find(entries.begin(), entries.end(), entry);
    if (found != entries.end())
      entries.erase(found);
  }
  return entries;
}

// From, Subject and the text content: what both dialogs write alike.
void writeCommonFields(SMTPEmail &message, DynamicWindow &window,
                       const DialogPreferences &preferences) {
  // A reference into the message, so what is assigned here is stored there directly.
  SMTPSendValues &values = message.mutableSendValues();
  bool found = false;
  window.layout()->findLayoutObjectWithID(sendDialogFrom, &found);
  if (found) {
    values.from = fieldText(window, sendDialogFrom);
    message.setFrom(values.from);
  } else {
    message.clearFrom();
  }
  values.subject = fieldText(window, sendDialogSubject);
  // Cleared first because the next call adds to the subject instead of replacing it.
  message.clearSubject();
  message.addToSubject(values.subject);
  // All three parts are emptied, so a header or footer whose preference is blank stays empty
  // instead of keeping its old lines.
  for (SMTPContentPart part : {contentPartHeader, contentPartBody, contentPartFooter})
    message.clearContent(contentTypeText, part);
  // The field showed the preference's header and footer already (or, in the simple dialog,
  // left them out); the marker keeps the writer from adding them again.
  const ucstringlist skip = {"[[SKIP]]"_uc};
  if (!preferences.textHeaderBlank)
    message.setContent(contentTypeText, contentPartHeader, skip);
  if (!preferences.textFooterBlank)
    message.setContent(contentTypeText, contentPartFooter, skip);
  window.copyEditText(sendDialogBody, nullptr);
  bool bodyFound = false;
  // The body is taken as a list of lines from its layout object, not as one text; without such an
  // object it becomes empty.
  DWLayoutIterator body = window.layout()->findLayoutObjectWithID(sendDialogBody, &bodyFound);
  values.textBody = bodyFound ? body->items() : ucstringlist();
  message.setContent(contentTypeText, contentPartBody, values.textBody);
}

} // namespace

int showSendEmailDialog(SMTPEmail &message, const ucstringlist &addresses,
                        const ucstringlist &mergeFields, const ucstringlist &containers) {
  const DialogPreferences preferences = readDialogPreferences(true);
  // Done before the dialog opens, so after Cancel the send values are empty and hold nothing from
  // an earlier run.
  message.mutableSendValues().clear();

  EmailDialogHelper helper;
  helper.mutableContainers() = containers;
  // The preference's entries come first, followed by the message's own. withoutPreferenceEntries
  // takes the former out again after Send.
  helper.mutableAttachments() = preferences.attachments;
  helper.mutableAttachments().insert(helper.mutableAttachments().end(),
                                     message.attachments().begin(), message.attachments().end());
  const ucstring separator = "; "_uc;
  AdvancedEmailDialogTexts texts;
  texts.to = stringlistJoinWithString(message.getRecipients(recipientTo), separator);
  texts.cc = stringlistJoinWithString(message.getRecipients(recipientCC), separator);
  texts.bcc = stringlistJoinWithString(message.getRecipients(recipientBCC), separator);
  texts.from = message.getFrom();
  texts.subject = message.getSubject();
  texts.attachmentNames = attachmentDisplayNames(helper.attachments());
  // Header, body and footer are shown as one text in that order. On Send the whole text is written
  // back as the body, since the field no longer tells where one part ended.
  for (SMTPContentPart part : {contentPartHeader, contentPartBody, contentPartFooter}) {
    const ucstringlist lines = contentLines(message, part);
    texts.body.insert(texts.body.end(), lines.begin(), lines.end());
  }
  texts.addresses = addresses;
  texts.mergeFieldMenu = mergeFieldMenu(mergeFields);
  DWLayout layout;
  declareAdvancedEmailDialogLayout(layout, texts);

  std::unique_ptr<DynamicWindow> window =
      runDialog(&message, layout, helper, preferences, "Email Dialog");
  if (!window)
    return 0;

  SMTPSendValues &values = message.mutableSendValues();
  // The sent members refer to lists inside the message's send values, so assigning through them in
  // the loop fills those values.
  const struct {
    SMTPRecipientType type;
    const ucstringlist &list;
    ucstringlist &sent;
  } recipients[] = {{recipientTo, helper.tos(), values.tos},
                    {recipientCC, helper.ccs(), values.ccs},
                    {recipientBCC, helper.bccs(), values.bccs}};
  // Each type is cleared before its list is added, which makes the checked list replace the old
  // recipients.
  for (const auto &recipient : recipients) {
    message.clearRecipients(recipient.type);
    message.addToRecipients(recipient.type, recipient.list);
    recipient.sent = recipient.list;
  }
  values.attachments = withoutPreferenceEntries(helper.attachments(), preferences.attachments);
  message.setAttachments(values.attachments);
  writeCommonFields(message, *window, preferences);
  return 1;
}

int showSimpleSendEmailDialog(SMTPEmail &message, const ucstringlist &addresses,
                              const ucstringlist &mergeFields, const ucstringlist &containers) {
  // The preference's attachments are not read, because this dialog shows only the message's own.
  const DialogPreferences preferences = readDialogPreferences(false);
  message.mutableSendValues().clear();

  SimpleEmailDialogHelper helper;
  SimpleEmailDialogTexts texts;
  const ucstringlist tos = message.getRecipients(recipientTo);
  // The field holds one recipient: the message's first, else the sole address offered. With
  // several addresses and no recipient it starts blank, leaving the choice to the menu.
  if (!tos.empty())
    texts.to = tos.front();
  else if (addresses.size() == 1)
    texts.to = addresses.front();
  texts.from = message.getFrom();
  texts.subject = message.getSubject();
  // Points at the helper's own strings, so the same array that fills the slots before the run
  // reads their contents after it. The helper must therefore outlive both loops.
  ucstring *const slots[3] = {&helper.mutableAttach1(), &helper.mutableAttach2(),
                              &helper.mutableAttach3()};
  // Stops at three slots or at the end of the attachments, whichever comes first. The helper gets
  // the whole entry, the field only its display name.
  for (size_t index = 0; index < 3 && index < message.attachments().size(); ++index) {
    *slots[index] = message.attachments()[index];
    texts.slots[index] = attachmentDisplayName(message.attachments()[index]);
  }
  texts.body = contentLines(message, contentPartBody);
  texts.addresses = addresses;
  texts.mergeFieldMenu = mergeFieldMenu(mergeFields);
  texts.slotMenu = simpleSlotMenu(containers);
  DWLayout layout;
  declareSimpleEmailDialogLayout(layout, texts);

  std::unique_ptr<DynamicWindow> window =
      runDialog(&message, layout, helper, preferences, "Simple Email Dialog");
  if (!window)
    return 0;

  SMTPSendValues &values = message.mutableSendValues();
  message.clearRecipients(recipientTo);
  const ucstring to = fieldText(*window, sendDialogTo);
  message.addToRecipients(recipientTo, to);
  // Read back from the message, so the send values record the recipients as the message holds
  // them.
  values.tos = message.getRecipients(recipientTo);
  message.clearAttachments();
  // Empty slots are skipped, so with only slots 1 and 3 filled the message gets two attachments in
  // that order.
  for (const ucstring *slot : slots) {
    if (!slot->empty()) {
      message.addToAttachments(*slot);
      values.attachments.push_back(*slot);
    }
  }
  writeCommonFields(message, *window, preferences);
  return 1;
}
