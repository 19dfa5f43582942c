// The send-e-mail dialogs: layouts against golden dumps, and modal runs answered through the
// headless AppKit stand-in's user-action driver (clicks, typing, menu choices, the open panel).
#include "mailplugin/senddialogs/SendEmailDialogs.h"

#include <gtest/gtest.h>

#include <AppKit/AppKit.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DW_LayoutDump.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/senddialogs/SendEmailDialogLayouts.h"
#include "mailplugin/senddialogs/SendEmailDialogSupport.h"
#include "tests/mailplugin/mail/MailTestEnvironment.h"
#include "tests/mailplugin/mail/PythonPeer.h"
#include "tests/mailplugin/mail/WrittenMessage.h"
#include "tests/mailplugin/support/PanelTestDriver.h"

namespace {

namespace fs = std::filesystem;
using mail_test::lines;
using mail_test::text;
using mail_test::utf8;

// Built from the source folder given at compile time, so the dumps are found from any working
// directory and an update writes into the source tree.
const fs::path kGolden = fs::path(TBX_SOURCE_DIR) / "tests/mailplugin/senddialogs/golden";

// Joins items with "|" for comparison as one string. The separator depends on the text so far
// being non-empty, so empty items at the front leave no trace: {"", "a"} gives "a", while {"a",
// ""} gives "a|".
std::string joined(const ucstringlist &list) {
  std::string all;
  for (const ucstring &item : list)
    all += (all.empty() ? "" : "|") + utf8(item);
  return all;
}

// Queues the click instead of performing it. Tests queue their whole script first, and the actions
// run in that order once the modal dialog is up, so everything must be queued before the show
// call.
void click(const std::string &control) {
  TBXUIClick("", control);
}
// A "#" before the number addresses a control by its tag instead of its title, for fields and for
// buttons whose titles repeat.
void clickTag(int tag) {
  TBXUIClick("", "#" + std::to_string(tag));
}
// Adds to what the field already holds. To replace the text, queue emptyField first.
void typeInto(int tag, const std::string &typed) {
  clickTag(tag);
  clickTag(tag);
  TBXUIType("", typed);
}
// Selects everything through the Edit menu before deleting, so it works whatever the length of the
// text.
void emptyField(int tag) {
  clickTag(tag);
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "", "", {"Edit>Select All"}, 0, 0, {}});
  TBXUIKey("", "Delete");
}
// The path names menu and item with ">" between them. For a button's menu it must be queued right
// after the click that opens the menu.
void chooseMenuItem(const std::string &path) {
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "", "", {path}, 0, 0, {}});
}
void contextMenu(int tag, const std::string &path) {
  TBXUIQueue({TBXUIActionKind::ContextMenu, "", "#" + std::to_string(tag), {path}, 0, 0, {}});
}
// Runs a check while the dialog is up.
void whileUp(std::function<void()> check) {
  // The check runs later, inside the show call, so whatever it captures by reference must still be
  // alive then.
  TBXUICallback("", std::move(check));
}
// The text of a field of the key window, as the user sees it.
std::string shownText(int tag) {
  // With no key window, no such tag or a view that is not a text field, the result is a marker
  // such as "<no field 7>". The comparison then fails with a readable text instead of crashing on
  // a null pointer.
  NSWindow *window = NSApp->keyWindow();
  NSView *view = window == nullptr ? nullptr : window->contentView()->viewWithTag(tag);
  if (auto *field = dynamic_cast<NSTextField *>(view))
    return appkit::utf8Of(field->stringValue().get());
  return "<no field " + std::to_string(tag) + ">";
}
// Answers the message shown by the next message dialog with OK, keeping its text.
void answerMessage(std::vector<std::string> *messages, const std::string &button = "OK") {
  // Reading is queued before the click because the click closes the message. The vector is
  // captured by pointer and filled in the order the messages appear; "?" is stored when the label
  // isn't found, so a wrong window shows up in the comparison.
  whileUp([messages] {
    NSWindow *window = NSApp->keyWindow();
    NSView *label = window == nullptr ? nullptr : window->contentView()->viewWithTag(101);
    auto *field = dynamic_cast<NSTextField *>(label);
    messages->push_back(field != nullptr ? appkit::utf8Of(field->stringValue().get()) : "?");
  });
  click(button);
}

// Gives each test a mail environment, an empty message and a clean user-action queue. A test
// queues its actions, calls a show function, which works through them, and then checks the
// message, the collected texts and the preferences. The queue, the screens, the failing classes
// and the window maker are global to the process, which is why they are reset around every test.
class SendEmailDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // Fixes the system font so that the golden layouts don't depend on the machine's settings.
    environment.scratch().set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
    TBXUIReset();
    TBXSetScreens({});
    TBXSetFailingClasses({});
    installDynamicCocoaWindows();
  }
  void TearDown() override {
    // Looked at before the reset below empties the queue. A leftover action means that a dialog
    // closed earlier than the test's script expected.
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
    TBXSetFailingClasses({});
    // A maker left behind by a test would make the dialogs of the next one fail.
    setEmailDialogWindowMaker({});
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  }
  // Compares a dump with its golden file. With TBX_UPDATE_GOLDEN set to 1 the file is first
  // overwritten with the dump, so the comparison then passes by itself: look through the changed
  // files before keeping them.
  void expectGolden(const std::string &name, const std::string &dump) {
    const fs::path file = kGolden / name;
    const char *update = std::getenv("TBX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
      tbx_test::writeFile(file, dump);
    EXPECT_EQ(dump, tbx_test::readFile(file)) << name;
  }
  // The default of -99 marks a key that was not stored, so a check for a value above 0 fails when
  // the dialog saved nothing.
  long integerPreference(const char *key) {
    ScopedPreferences preferences("test");
    return preferences.store()->integerPref(text(key), -99);
  }
  // The name is part of the contents, so files with different names also differ in their SHA-256
  // values.
  fs::path file(const std::string &name) {
    const fs::path path = environment.files() / name;
    tbx_test::writeFile(path, "contents of " + name);
    return path;
  }

  // Declared before the message, so the environment is set up before the message is built and goes
  // away after it.
  mail_test::MailTestEnvironment environment;
  SMTPEmail message;
};

// Each node's ID, text and settings that the layout dump leaves out.
std::string settings(const DWLayout &layout) {
  std::string out = "title " + utf8(layout.title()) + (layout.resizableRight() ? " right" : "") +
                    (layout.resizableDown() ? " down" : "") + (layout.liveResize() ? " live" : "") +
                    "\n";
  // Walks the layout's nodes and prints one line for each. Texts, items and menus appear only when
  // they are not empty, so giving a node one of them for the first time also changes its golden
  // line.
  for (auto node = layout.root(); node != layout.end(); ++node) {
    out += layoutObjectTypeName(node->type()) + " " + std::to_string(node->objectID());
    if (!node->text().empty())
      out += " \"" + utf8(node->text()) + "\"";
    if (!node->items().empty())
      out += " items [" + joined(node->items()) + "]";
    out += " features " + std::to_string(node->features());
    out += " min " + std::to_string(node->minWidth()) + "x" + std::to_string(node->minHeight());
    // The maximum size is printed for space nodes only.
    if (node->type() == dwloSpace)
      out += " max " + std::to_string(node->maxWidth()) + "x" + std::to_string(node->maxHeight());
    if (!node->contextualMenu().empty())
      out += " menu [" + joined(node->contextualMenu()) + "]";
    out += "\n";
  }
  return out;
}

// The layout must be computed before describeLayout prints it. A null window is enough, so these
// dumps need no dialog on screen.
std::string laidOut(DWLayout &layout) {
  layout.layoutWindow(nullptr);
  return settings(layout) + describeLayout(layout);
}

TEST_F(SendEmailDialogs, LayoutsAndMenusMatchTheirDumps) {
  AdvancedEmailDialogTexts advanced;
  advanced.to = text("Anna <anna@example.com>; bob@example.com");
  advanced.from = text("Mailvane Plus <mailvane@example.com>");
  advanced.subject = text("Hello");
  advanced.attachmentNames = text("a.pdf; Container: Orders::Scan");
  advanced.body = lines({"Header", "Dear <<Name>>,", "Footer"});
  advanced.addresses = lines({"anna@example.com", "Team>bob@example.com"});
  // The menus come from the same helper functions that are checked one by one further down, so a
  // change to a menu text shows up both here and there.
  advanced.mergeFieldMenu = mergeFieldMenu(lines({"Orders::Total", "Name"}));
  DWLayout advancedLayout;
  declareAdvancedEmailDialogLayout(advancedLayout, advanced);
  expectGolden("advanced-email-dialog.txt", laidOut(advancedLayout));

  DWLayout attachLayout;
  declareAttachmentDialogLayout(attachLayout, lines({"/tmp/a.pdf", "Container: Orders::Scan"}),
                                advancedAddMenu(lines({"Orders::Scan"})));
  expectGolden("attachment-dialog.txt", laidOut(attachLayout));

  SimpleEmailDialogTexts simple;
  simple.to = text("anna@example.com");
  // Uses the same sender as the advanced dialog, so both dumps hold the same From text.
  simple.from = advanced.from;
  simple.subject = text("Hello");
  simple.slots[0] = text("a.pdf");
  simple.body = lines({"Dear <<Name>>,"});
  simple.addresses = lines({"anna@example.com"});
  simple.mergeFieldMenu = mergeFieldMenu({});
  simple.slotMenu = simpleSlotMenu(lines({"Orders::Scan"}));
  DWLayout simpleLayout;
  declareSimpleEmailDialogLayout(simpleLayout, simple);
  expectGolden("simple-email-dialog.txt", laidOut(simpleLayout));

  // In an item the part after the semicolon is the code that goes between << and >>. The three
  // bars after "Current User;" are the code "||" followed by the separator that joined adds.
  EXPECT_EQ(joined(mergeFieldMenu({})),
            "Insert Merge Field>Current Date;//|Insert Merge Field>Current Time;::|"
            "Insert Merge Field>Current User;|||Insert Merge Field>Current Record Number;@@");
  // The first 44 characters are the 23 of the field's item, one separator and the 20 of the
  // dividing line's item: a given field comes first, with a divider after it.
  EXPECT_EQ(joined(mergeFieldMenu(lines({"T::F"}))).substr(0, 44),
            "Insert Merge Field>T::F|Insert Merge Field>-");
  EXPECT_TRUE(advancedAddMenu({}).empty()) << "the Add button then opens the panel itself";
  EXPECT_EQ(joined(advancedAddMenu(lines({"T::A", "T::B"}))), "Select File...;AdvDlg|-|T::A|T::B");
  // Clearing and choosing a file are offered even without containers; containers follow after a
  // second dividing line.
  EXPECT_EQ(joined(simpleSlotMenu({})), "Clear;SimpDlg|-|Select File...;SimpDlg");
  EXPECT_EQ(joined(simpleSlotMenu(lines({"T::A"}))),
            "Clear;SimpDlg|-|Select File...;SimpDlg|-|T::A");
}

TEST_F(SendEmailDialogs, TheSimpleDialogIsFilledFromTheMessage) {
  // Three ways to fill the To field. Without a recipient, a single offered address is taken; with
  // two there is no clear choice and the field stays empty. A message that has recipients shows
  // its first one and the offered address is ignored.
  struct Case {
    std::vector<const char *> tos;
    std::vector<const char *> addresses;
    const char *shownTo;
  } cases[] = {
      {{}, {"anna@example.com"}, "anna@example.com"},
      {{}, {"anna@example.com", "bob@example.com"}, ""},
      {{"carl@example.com", "dora@example.com"}, {"anna@example.com"}, "carl@example.com"},
  };
  for (const Case &example : cases) {
    // A message of its own for each case, since recipients and attachments would otherwise pile up
    // from one case to the next.
    SMTPEmail filled;
    for (const char *to : example.tos)
      filled.addToRecipients(recipientTo, text(to));
    filled.setSubject(text("Report"));
    filled.addToContent(contentTypeText, contentPartBody, lines({"one", "two"}));
    filled.addToAttachments(text("/srv/files/report.pdf"));
    // A file is shown by its name alone, but a container entry is shown just as it was written,
    // capitals included. The third slot has nothing to show.
    filled.addToAttachments(text("CONTAINER: Orders::Scan"));
    ucstringlist addresses;
    for (const char *address : example.addresses)
      addresses.push_back(text(address));
    std::vector<std::string> seen;
    // The texts are read while the dialog is up, because the key window is gone once Cancel has
    // closed it.
    whileUp([&] {
      NSWindow *window = NSApp->keyWindow();
      seen = {appkit::utf8Of(window->titleUnits()),
              shownText(sendDialogTo),
              shownText(sendDialogFrom),
              shownText(sendDialogSubject),
              shownText(sendDialogSlot1),
              shownText(sendDialogSlot2),
              shownText(sendDialogSlot3)};
    });
    click("Cancel");
    EXPECT_EQ(showSimpleSendEmailDialog(filled, addresses, {}, {}), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Send Email...", example.shownTo,
                                              "Mailvane Plus <mailvane@example.com>", "Report",
                                              "report.pdf", "CONTAINER: Orders::Scan", ""}));
  }
}

TEST_F(SendEmailDialogs, SimpleSendChecksTheToAddressAndWritesTheMessage) {
  // This header must not turn up in the body, as the simple dialog doesn't show it to the user.
  environment.setListPreference("TextHeader", lines({"Company header"}));
  message.addToContent(contentTypeText, contentPartBody, lines({"Body line"}));
  message.setSubject(text("Re: "));
  message.mutableSendValues().subject = text("stale");
  std::vector<std::string> messages;
  // Three attempts: an empty To field, an invalid address, then a valid one. The first two bring
  // up a message and leave the dialog open, so the script goes on in the same window.
  click("Send");
  answerMessage(&messages);
  typeInto(sendDialogTo, "not an address");
  click("Send");
  answerMessage(&messages);
  emptyField(sendDialogTo);
  typeInto(sendDialogTo, "Anna<anna@example.com>");
  typeInto(sendDialogSubject, "Greetings");
  click("Send");
  EXPECT_EQ(showSimpleSendEmailDialog(message, {}, {}, {}), 1);
  // Stops here if a message is missing, as the next lines index into the vector.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "You must specify who to send the email to ('To' field).");
  EXPECT_EQ(messages[1], "The To Email Address appears to be invalid.");
  // The address was typed without a space before the bracket; it is stored in the tidied form,
  // both in the message and in the send values.
  EXPECT_EQ(joined(message.getRecipients(recipientTo)), "Anna <anna@example.com>");
  // The subject started as "Re: " and the typed text follows without the space, so the trailing
  // blank was dropped before the user typed.
  EXPECT_EQ(utf8(message.subject()), "Re:Greetings");
  EXPECT_EQ(joined(*message.content(contentTypeText, contentPartBody)), "Body line");
  EXPECT_EQ(joined(*message.content(contentTypeText, contentPartHeader)), "[[SKIP]]")
      << "the simple dialog never showed the preference's header";
  // No TextFooter preference is set in this test, so the footer stays empty, whereas the header
  // gets the marker.
  EXPECT_TRUE(message.content(contentTypeText, contentPartFooter)->empty());
  EXPECT_EQ(joined(message.sendValues().tos), "Anna <anna@example.com>");
  EXPECT_EQ(joined(message.sendValues().textBody), "Body line");
}

TEST_F(SendEmailDialogs, AdvancedMenusFillTheFieldsAndSendChecksEachInTurn) {
  environment.setListPreference("TextHeader", lines({"Company header"}));
  environment.setListPreference("TextFooter", lines({"Company footer"}));
  // Shown first in the dialog's attachment names, yet it must not be copied into the message's own
  // list.
  environment.setListPreference("Attachments", lines({"/srv/always.pdf"}));
  message.addToRecipients(recipientCC, text("carl@example.com"));
  message.setSubject(text("Total:"));
  message.addToContent(contentTypeText, contentPartBody, lines({"Body"}));
  message.addToAttachments(text("/srv/files/report.pdf"));
  const ucstringlist addresses = lines({"anna@example.com", "Team>bob@example.com"});
  std::vector<std::string> messages;
  std::vector<std::string> seen;
  // Takes the first view of the dialog before any action changes it: the CC field and the
  // attachment names, with the preference's file ahead of the message's own.
  whileUp([&] { seen = {shownText(sendDialogCC), shownText(sendDialogAttachmentNames)}; });
  click("To:");
  chooseMenuItem("anna@example.com");
  click("To:");
  chooseMenuItem("Team>bob@example.com");
  typeInto(sendDialogCC, "; not valid");
  clickTag(sendDialogSubject);
  clickTag(sendDialogSubject);
  contextMenu(sendDialogSubject, "Insert Merge Field>Orders::Total");
  click("Send");
  answerMessage(&messages);
  // After the message is closed the user should be back in the field at fault. While a field is
  // being edited the first responder is a shared text view, so the test asks which field that view
  // is editing.
  whileUp([&] {
    auto *editor = dynamic_cast<NSTextView *>(NSApp->keyWindow()->firstResponder());
    NSView *cc = NSApp->keyWindow()->contentView()->viewWithTag(sendDialogCC);
    messages.push_back(editor != nullptr && editor->editedClient() == cc ? "focus in CC"
                                                                         : "focus elsewhere");
  });
  // With CC and To both empty and BCC not yet filled, the next Send must ask for at least one
  // address.
  emptyField(sendDialogCC);
  emptyField(sendDialogTo);
  click("Send");
  answerMessage(&messages);
  // From here the BCC address alone is enough, so the checks move on to From: first empty, then
  // invalid as "bad@".
  typeInto(sendDialogBCC, "dora@example.com");
  emptyField(sendDialogFrom);
  click("Send");
  answerMessage(&messages);
  typeInto(sendDialogFrom, "bad@");
  click("Send");
  answerMessage(&messages);
  emptyField(sendDialogFrom);
  typeInto(sendDialogFrom, "Sender<sender@example.com>");
  // Shows that the To field is still empty just before the Send that succeeds.
  whileUp([&] { seen.push_back(shownText(sendDialogTo)); });
  click("Send");
  // A trap: if the last Send left the dialog open, this would run and add a fourth entry to seen.
  whileUp([&] { seen.push_back("still up: " + shownText(sendDialogFrom)); });
  ASSERT_EQ(showSendEmailDialog(message, addresses, lines({"Orders::Total"}), {}), 1);
  // The callback after Send never ran: the dialog was closed.
  EXPECT_EQ(TBXUIPendingCount(), 1u);
  // TearDown treats a non-empty queue as a failure, so the action left on purpose is removed here.
  TBXUIReset();

  EXPECT_EQ(seen, (std::vector<std::string>{"carl@example.com", "always.pdf; report.pdf", ""}));
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{
          "The following CC Email Addresses appear to be invalid:\rnot valid", "focus in CC",
          "You must have at least one To Email Address, or at least one BCC Email Address.",
          "You must have a From Email Address.", "The From Email Address appears to be invalid."}));
  EXPECT_TRUE(message.getRecipients(recipientTo).empty()) << "To emptied, BCC alone accepted";
  EXPECT_TRUE(message.getRecipients(recipientCC).empty());
  EXPECT_EQ(joined(message.getRecipients(recipientBCC)), "dora@example.com");
  EXPECT_EQ(utf8(message.from()), "Sender <sender@example.com>") << "cleaned before closing";
  // The merge field went in after the existing "Total:", in its << >> form.
  EXPECT_EQ(utf8(message.subject()), "Total:<<Orders::Total>>");
  EXPECT_EQ(joined(message.attachments()), "/srv/files/report.pdf")
      << "the preference's entry is added by the writer, not twice";
  EXPECT_EQ(joined(*message.content(contentTypeText, contentPartHeader)), "[[SKIP]]");
  // The advanced dialog shows header, body and footer as one text, and that whole text becomes the
  // body. The header and footer parts hold the marker, so their text isn't there a second time.
  EXPECT_EQ(joined(*message.content(contentTypeText, contentPartBody)),
            "Company header|Body|Company footer");
  EXPECT_EQ(joined(*message.content(contentTypeText, contentPartFooter)), "[[SKIP]]");
  // The send values must agree with the message after Send, as both are filled from the same
  // fields.
  const SMTPSendValues &values = message.sendValues();
  EXPECT_EQ(joined(values.bccs), "dora@example.com");
  EXPECT_EQ(utf8(values.from), "Sender <sender@example.com>");
  EXPECT_EQ(utf8(values.subject), "Total:<<Orders::Total>>");
  EXPECT_EQ(joined(values.attachments), "/srv/files/report.pdf");
  EXPECT_GT(integerPreference("LastAdvancedDialogWidth"), 0);
}

TEST_F(SendEmailDialogs, TwoAddressesFromTheToMenuAndMergeFieldsAtTheInsertionPoint) {
  message.setSubject(text("AB"));
  std::string to;
  std::string subject;
  std::string body;
  // The second choice must be added to the first with "; " between them, not replace it.
  click("To:");
  chooseMenuItem("anna@example.com");
  click("To:");
  chooseMenuItem("bob@example.com");
  clickTag(sendDialogSubject);
  // Puts the insertion point between A and B as an empty selection at index 1. The field must have
  // been clicked first, or there is no editor to set it on.
  whileUp([] {
    auto *editor = dynamic_cast<NSTextView *>(NSApp->keyWindow()->firstResponder());
    ASSERT_NE(editor, nullptr);
    editor->setSelectedRange(NSRange{1, 0});
  });
  // Inserts the item's code, not its title: "AB" with the point at 1 becomes "A<<//>>B".
  contextMenu(sendDialogSubject, "Insert Merge Field>Current Date");
  clickTag(sendDialogBody);
  contextMenu(sendDialogBody, "Insert Merge Field>Current User");
  // Reads the fields before Cancel, since after it the message still holds the old subject and the
  // typed text is gone.
  whileUp([&] {
    to = shownText(sendDialogTo);
    subject = shownText(sendDialogSubject);
  });
  click("Cancel");
  // Set after the actions are queued but before the dialog opens. Opening must empty it, so that a
  // cancelled dialog can't leave the values of an earlier send.
  message.mutableSendValues().subject = text("stale");
  EXPECT_EQ(showSendEmailDialog(message, lines({"anna@example.com", "bob@example.com"}), {}, {}),
            0);
  EXPECT_EQ(to, "anna@example.com; bob@example.com");
  EXPECT_EQ(subject, "A<<//>>B");
  EXPECT_EQ(utf8(message.subject()), "AB") << "Cancel writes nothing";
  EXPECT_TRUE(message.sendValues().subject.empty()) << "the send values are emptied on opening";
  EXPECT_GT(integerPreference("LastAdvancedDialogHeight"), 0) << "kept after Cancel too";
}

TEST_F(SendEmailDialogs, TheAttachmentSubDialogAsksBeforeItRemoves) {
  const fs::path chosen = file("chosen.txt");
  message.addToRecipients(recipientTo, text("anna@example.com"));
  message.addToAttachments(text("/srv/one.pdf"));
  message.addToAttachments(text("/srv/two.pdf"));
  std::vector<std::string> messages;
  std::vector<std::string> rows;
  // The tag may belong to the table itself or to the scroll view around it, so both are tried.
  // With neither, "no table" is recorded and the comparison fails.
  auto readRows = [&rows] {
    auto *table = dynamic_cast<NSTableView *>(
        NSApp->keyWindow()->contentView()->viewWithTag(attachDialogList));
    auto *scroll = dynamic_cast<NSScrollView *>(
        NSApp->keyWindow()->contentView()->viewWithTag(attachDialogList));
    if (table == nullptr && scroll != nullptr)
      table = dynamic_cast<NSTableView *>(scroll->documentView());
    rows.push_back(table == nullptr ? "no table" : std::to_string(table->numberOfRows()));
  };
  // Cancel keeps the list as it was.
  click("Attachments:");
  click("Clear All");
  answerMessage(&messages, "Yes");
  click("Cancel");
  // Remove without a row, then with one: No keeps it, Yes removes it.
  click("Attachments:");
  click("Remove");
  answerMessage(&messages);
  // Selects the first row, /srv/one.pdf. It is queued once: after the answer No the row stays
  // selected, so the second Remove works on the same entry.
  TBXUIQueue(
      {TBXUIActionKind::SelectRow, "", "#" + std::to_string(attachDialogList), {}, 0, 0, {}});
  click("Remove");
  answerMessage(&messages, "No");
  // Counted after each answer: two rows after No, one after Yes.
  whileUp(readRows);
  click("Remove");
  answerMessage(&messages, "Yes");
  whileUp(readRows);
  // No containers are passed in, so Add has no menu and opens the file panel straight away; the
  // choice for the panel must be the next action.
  click("Add");
  tbx_test::queueChoice(chosen.string());
  click("OK");
  // The main dialog's field must follow the sub-dialog's OK at once, before anything is sent.
  whileUp([&] { rows.push_back(shownText(sendDialogAttachmentNames)); });
  // Clearing everything, then nothing left to clear or remove.
  click("Attachments:");
  click("Clear All");
  answerMessage(&messages, "No");
  click("Clear All");
  answerMessage(&messages, "Yes");
  // The list is empty now, so Clear All and Remove both give a plain message in place of a
  // question.
  click("Clear All");
  answerMessage(&messages);
  click("Remove");
  answerMessage(&messages);
  // Drops the clearing just made, so Send still has two.pdf and chosen.txt.
  click("Cancel");
  click("Send");
  ASSERT_EQ(showSendEmailDialog(message, {}, {}, {}), 1);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Are you sure you want to remove all Attachments?",
                "Please select an Attachment to Remove.",
                "Are you sure you want to remove the Attachment:\r/srv/one.pdf",
                "Are you sure you want to remove the Attachment:\r/srv/one.pdf",
                "Are you sure you want to remove all Attachments?",
                "Are you sure you want to remove all Attachments?",
                "There are no Attachments defined.", "There are no Attachments defined."}));
  EXPECT_EQ(rows, (std::vector<std::string>{"2", "1", "two.pdf; chosen.txt"}));
  EXPECT_EQ(joined(message.attachments()), "/srv/two.pdf|" + chosen.string())
      << "the last sub-dialog was cancelled";
}

// With a container passed in, Add opens a menu instead of the file panel. The choice is stored as
// the field's name behind "Container: ", the form that tells it from a file path.
TEST_F(SendEmailDialogs, ContainersComeFromTheAddMenu) {
  message.addToRecipients(recipientTo, text("anna@example.com"));
  click("Attachments:");
  click("Add");
  chooseMenuItem("Orders::Scan");
  click("OK");
  click("Send");
  ASSERT_EQ(showSendEmailDialog(message, {}, {}, lines({"Orders::Scan"})), 1);
  EXPECT_EQ(joined(message.attachments()), "Container: Orders::Scan");
}

TEST_F(SendEmailDialogs, SimpleSlotsAskBeforeTheyClearOrReplace) {
  const fs::path chosen = file("new.txt");
  message.addToAttachments(text("/srv/old.pdf"));
  // The prefix is in capitals here, yet the question below names only Orders::Scan, so the dialog
  // must recognise the prefix whatever its case.
  message.addToAttachments(text("CONTAINER: Orders::Scan"));
  std::vector<std::string> messages;
  std::vector<std::string> shown;
  // Slot 3 is empty: clearing it asks nothing.
  clickTag(sendDialogSlot3Menu);
  chooseMenuItem("Clear");
  // Slot 1 holds old.pdf and the answer is No, so it is still there for the replacing steps
  // further down.
  clickTag(sendDialogSlot1Menu);
  chooseMenuItem("Clear");
  answerMessage(&messages, "No");
  clickTag(sendDialogSlot2Menu);
  chooseMenuItem("Clear");
  answerMessage(&messages, "Yes");
  // The file is chosen first and the question about replacing comes after it, so the queue holds
  // the panel's choice before the answer. With No, old.pdf stays.
  clickTag(sendDialogSlot1Menu);
  chooseMenuItem("Select File...");
  tbx_test::queueChoice(chosen.string());
  answerMessage(&messages, "No");
  // Slot 3 is empty, so the chosen file goes in without a question and no answer is queued.
  clickTag(sendDialogSlot3Menu);
  chooseMenuItem("Select File...");
  tbx_test::queueChoice(chosen.string());
  // A container replacing a file asks the same question as a file does; Yes makes it Container:
  // Orders::Photo.
  clickTag(sendDialogSlot1Menu);
  chooseMenuItem("Orders::Photo");
  answerMessage(&messages, "Yes");
  whileUp([&] {
    shown = {shownText(sendDialogSlot1), shownText(sendDialogSlot2), shownText(sendDialogSlot3)};
  });
  typeInto(sendDialogTo, "anna@example.com");
  click("Send");
  ASSERT_EQ(showSimpleSendEmailDialog(message, {}, {}, lines({"Orders::Photo"})), 1);
  const std::string replace =
      "Are you sure you want to replace the current attachment with this new attachment?";
  // Four questions for six menu actions: the two on the empty third slot ask nothing. Files and
  // containers have different wording for removal.
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Are you sure you want to remove the Attachment:\rold.pdf",
                                      "Are you sure you want to remove the Attachment from the "
                                      "Container:\rOrders::Scan",
                                      replace, replace}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Container: Orders::Photo", "", "new.txt"}));
  // The emptied slot 2 leaves no gap: the three slots give two attachments, in slot order.
  ASSERT_EQ(message.attachments().size(), 2u);
  EXPECT_EQ(utf8(message.attachments()[0]), "Container: Orders::Photo");
  // The path is turned back into POSIX form before comparing, because the stored text need not
  // look like the chosen path.
  EXPECT_EQ(HLXFileRef(message.attachments()[1]).pathAsString(pathStylePOSIX, true),
            text(chosen.c_str()))
      << "kept in stored form";
}

TEST_F(SendEmailDialogs, FailingWindowsAreReportedAndCountAsCancel) {
  std::vector<std::string> messages;
  // Logging is needed for the second half, where the messages can be seen in the log only.
  setDebugMode(debugModeOn, text("Tests"), text("1.0"), text("1.0"));
  // Makes the creation of either dialog fail. The message dialogs don't go through this maker, so
  // they still appear and must be answered.
  setEmailDialogWindowMaker([]() -> DynamicWindow * { return nullptr; });
  answerMessage(&messages);
  EXPECT_EQ(showSendEmailDialog(message, {}, {}, {}), 0);
  answerMessage(&messages);
  EXPECT_EQ(showSimpleSendEmailDialog(message, {}, {}, {}), 0);
  setEmailDialogWindowMaker({});
  EXPECT_EQ(messages, (std::vector<std::string>{"Could not create Email Dialog.",
                                                "Could not create Simple Email Dialog."}));
  // The message dialogs fail with the window they report on.
  TBXSetFailingClasses({"DynamicCocoaWindow_Mailvane_Plus"});
  // A recipient to check at the end: a dialog that could not be built must leave the message as it
  // was.
  message.addToRecipients(recipientTo, text("anna@example.com"));
  // No answers are queued for these two calls, as no message can appear on screen; both must still
  // return 0, the same as Cancel.
  EXPECT_EQ(showSendEmailDialog(message, {}, {}, {}), 0);
  EXPECT_EQ(showSimpleSendEmailDialog(message, {}, {}, {}), 0);
  TBXSetFailingClasses({});
  std::string logs;
  for (const auto &entry : fs::directory_iterator(utf8(debugLogFolderName())))
    logs += tbx_test::readFile(entry.path());
  // The two "create" texts come from the first half and the two "build" texts from the second, so
  // messages are logged whether or not they could be shown.
  for (const char *expected : {"Message Dialog: Could not create Email Dialog.",
                               "Message Dialog: Could not create Simple Email Dialog.",
                               "Message Dialog: Could not build Email Dialog.",
                               "Message Dialog: Could not build Simple Email Dialog."})
    EXPECT_NE(logs.find(expected), std::string::npos) << expected;
  EXPECT_EQ(joined(message.getRecipients(recipientTo)), "anna@example.com");
}

TEST_F(SendEmailDialogs, BothDialogsReopenWhereTheLastOneClosed) {
  // The simple dialog opens from these same keys, so the two dialogs share one remembered place.
  environment.setIntegerPreference("LastAdvancedDialogLeft", 140);
  environment.setIntegerPreference("LastAdvancedDialogTop", 90);
  environment.setIntegerPreference("LastAdvancedDialogWidth", 700);
  environment.setIntegerPreference("LastAdvancedDialogHeight", 650);
  std::vector<long> seen;
  whileUp([&] {
    const NSRect frame = NSApp->keyWindow()->frame();
    seen = {static_cast<long>(frame.size.width), static_cast<long>(frame.size.height)};
  });
  // Asks for a content size of 760 by 680. The stored width is the same 760, but the stored height
  // is larger by the title bar.
  TBXUIQueue({TBXUIActionKind::Resize, "", "", {}, 760, 680, {}});
  click("Cancel");
  EXPECT_EQ(showSimpleSendEmailDialog(message, {}, {}, {}), 0);
  EXPECT_EQ(seen, (std::vector<long>{700, 650}));
  const long width = integerPreference("LastAdvancedDialogWidth");
  const long height = integerPreference("LastAdvancedDialogHeight");
  EXPECT_EQ(width, 760);
  EXPECT_GT(height, 680) << "the frame, title bar included";
  // Opening the other dialog must give exactly the stored frame. If the stored size were taken for
  // the content size, the window would grow by a title bar each time it is reopened.
  whileUp([&] {
    const NSRect frame = NSApp->keyWindow()->frame();
    seen = {static_cast<long>(frame.size.width), static_cast<long>(frame.size.height)};
  });
  click("Cancel");
  EXPECT_EQ(showSendEmailDialog(message, {}, {}, {}), 0);
  EXPECT_EQ(seen, (std::vector<long>{width, height}));
}

// Both dialogs end to end: what the user entered, written by the MIME writer and read back by
// Python's email package, each attachment once (the preference's entry last, added by the
// writer).
TEST_F(SendEmailDialogs, CompletedMessagesPassTheMIMEChecker) {
  // Listed in the Attachments preference only. The test never adds it to a message, yet both
  // written messages must contain it once, in last place.
  const fs::path always = file("always.pdf");
  const fs::path report = file("report.pdf");
  const fs::path chosen = file("chosen.pdf");
  environment.setListPreference("Attachments", ucstringlist{text(always.c_str())});
  environment.setListPreference("TextFooter", lines({"-- ", "Sent by the company"}));
  std::vector<std::string> records;
  // Turns a sent message into one line for the checker: the written message in hex, a space, and
  // the expected values as JSON in hex. Hex keeps line breaks and spaces out of both parts. A
  // failed assertion leaves the lambda only, and the checker then gets no record for that message.
  auto record = [&](SMTPEmail &sent, const std::string &label, const std::string &headers,
                    const std::string &body, const std::vector<fs::path> &files) {
    sent.setLocalHost("example.com");
    // Must run before the message is written below, and an empty result means that it succeeded.
    ASSERT_EQ(utf8(sent.prepareEmail()), "");
    std::string attachments;
    for (const fs::path &path : files)
      attachments += std::string(attachments.empty() ? "" : ",") +
                     "{\"name\": " + mail_test::json(path.filename().string()) +
                     ", \"sha256\": " + mail_test::json(mail_test::sha256(path)) + "}";
    // One text part followed by one binary part per file: two files give
    // multipart/mixed(text/plain,application/octet-stream,application/octet-stream).
    std::string structure = "multipart/mixed(text/plain";
    for (size_t index = 0; index < files.size(); ++index)
      structure += ",application/octet-stream";
    records.push_back(mail_test::hex(mail_test::written(sent)) + " " +
                      mail_test::hex("{\"label\": \"" + label + "\", \"structure\": \"" +
                                     structure + ")\", \"headers\": {" + headers +
                                     "}, \"text\": " + mail_test::json(body) +
                                     ", \"attachments\": [" + attachments + "]}"));
  };

  // Both parts use messages of their own rather than the fixture's, so the attachments of one
  // can't appear in the other.
  SMTPEmail advanced;
  advanced.addToAttachments(text(report.c_str()));
  advanced.addToContent(contentTypeText, contentPartBody, lines({"Dear all,"}));
  typeInto(sendDialogTo, "Anna <anna@example.com>, bob@example.com");
  typeInto(sendDialogCC, "carl@example.com");
  emptyField(sendDialogSubject);
  typeInto(sendDialogSubject, "Quarterly report");
  click("Attachments:");
  click("Add");
  // Added in the sub-dialog after report.pdf, which was already in the message. This fixes the
  // expected order: report, chosen, always.
  tbx_test::queueChoice(chosen.string());
  click("OK");
  click("Send");
  ASSERT_EQ(showSendEmailDialog(advanced, {}, {}, {}), 1);
  // The advanced dialog put the preference's footer into the text that the user saw, so the body
  // read back ends with its two lines.
  record(advanced, "advanced",
         "\"To\": \"Anna <anna@example.com>, bob@example.com\", \"Cc\": "
         "\"carl@example.com\", \"Subject\": \"Quarterly report\"",
         "Dear all,\n-- \nSent by the company", {report, chosen, always});

  SMTPEmail simple;
  simple.addToContent(contentTypeText, contentPartBody, lines({"Hello"}));
  typeInto(sendDialogTo, "dora@example.com");
  emptyField(sendDialogSubject);
  typeInto(sendDialogSubject, "Short note");
  clickTag(sendDialogSlot1Menu);
  chooseMenuItem("Select File...");
  tbx_test::queueChoice(report.string());
  click("Send");
  ASSERT_EQ(showSimpleSendEmailDialog(simple, {}, {}, {}), 1);
  // The same footer preference is set, but the simple dialog doesn't show it, so the body must be
  // "Hello" and nothing more.
  record(simple, "simple", "\"To\": \"dora@example.com\", \"Subject\": \"Short note\"", "Hello",
         {report, always});

  const std::string script =
      tbx_test::readFile(fs::path(TBX_SOURCE_DIR) / "tests/mailplugin/mail/check_mime.py");
  // Both records go through one run of the checker, which prints a text only for a mismatch, so
  // empty output is the pass.
  EXPECT_EQ(mail_test::runPythonOver(script, records), "");
}

} // namespace
