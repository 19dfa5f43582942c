// Menus chosen by title path, key equivalents and edit actions, and panels and alerts answered by
// the driver.
#include "AppKitTestSupport.h"

#include <filesystem>
#include <fstream>

namespace appkit_test {
namespace {

class Menus : public AppKitTest {};

// Builds the menu the pop-up tests share. Separators count as items: the outer menu has the
// submenu's item at 0, a separator at 1 and "Plain" at 2, and the submenu has "Current Date" at 0
// and "Current Time" at 2. The tests rely on these positions. The target is passed as a plain
// pointer to the caller's recorder.
NSRef<NSMenu *> mergeFieldMenu(ActionRecorder *target) {
  NSRef<NSMenu *> menu = NSObject::make<NSMenu>(CFSTR(""));
  NSMenuItem *top =
      menu->addItemWithTitle(CFSTR("Insert Merge Field"), "menuItemClick:", CFSTR(""));
  NSRef<NSMenu *> submenu = NSObject::make<NSMenu>(CFSTR("Insert Merge Field"));
  top->setSubmenu(submenu.get());
  submenu->addItemWithTitle(CFSTR("Current Date"), "menuItemClick:", CFSTR(""))->setTarget(target);
  submenu->addItem(NSMenuItem::separatorItem().get());
  submenu->addItemWithTitle(CFSTR("Current Time"), "menuItemClick:", CFSTR(""))->setTarget(target);
  menu->addItem(NSMenuItem::separatorItem().get());
  menu->addItemWithTitle(CFSTR("Plain"), "menuItemClick:", CFSTR(""))->setTarget(target);
  return menu;
}

TEST_F(Menus, APopUpMenuIsChosenByTitlePathAndSendsItsActionWithTheItem) {
  NSRef<NSWindow *> window = makeWindow("Menu Host", NSMakeRect(0, 0, 300, 200));
  ActionRecorder recorder;
  NSRef<NSMenu *> menu = mergeFieldMenu(&recorder);
  NSMenu *submenu = menu->itemAtIndex(0)->submenu();
  EXPECT_EQ(submenu->supermenu(), menu.get());
  // A submenu must be told apart from its parent by hash, and asking twice must give the same
  // value.
  EXPECT_NE(submenu->hash(), menu->hash());
  const CFHashCode hash = submenu->hash();
  EXPECT_EQ(submenu->hash(), hash);
  bool chosen = false;
  // The pop-up call does not return until the menu is answered, so it runs inside a callback and
  // the action that answers it is queued right behind. In the other order the choice would come up
  // with no menu open.
  TBXUICallback("Menu Host", [&] {
    chosen = menu->popUpMenuPositioningItem(nullptr, NSPoint{16, 40}, window->contentView());
  });
  // The path names one title for each menu level, joined by ">".
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem,
              "Menu Host",
              "",
              {"Insert Merge Field>Current Time"},
              0,
              0,
              {}});
  // The second pop-up is dismissed without a choice, so it returns false and sends no action; the
  // recorder still holds one entry at the end.
  TBXUICallback("Menu Host", [&] {
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, NSPoint{0, 0}, window->contentView()));
  });
  TBXUIQueue({TBXUIActionKind::DismissMenu, "Menu Host", "", {}, 0, 0, {}});
  TBXUICallback("Menu Host", [] { NSApp->stopModal(); });
  NSApp->runModalForWindow(window.get());
  EXPECT_TRUE(chosen);
  ASSERT_EQ(recorder.received.size(), 1u);
  // Index 2 is "Current Time", because the separator takes index 1.
  EXPECT_EQ(recorder.received[0].sender, submenu->itemAtIndex(2));
  // The location is that of the latest pop-up, so the second one at 0,0 has replaced 16,40 from
  // the first.
  EXPECT_TRUE(NSEqualPoints(menu->lastPopUpLocation(), NSPoint{0, 0}));
  EXPECT_EQ(TBXLastPoppedUpMenu().get(), menu.get()) << "kept for tests to look at";
  EXPECT_TRUE(TBXUIReports().empty());
}

// The next action behind the pop-up is a callback, not a menu choice, so the menu closes with
// false and one report. That callback must stay queued: it ends the outer run, and there is no
// second report.
TEST_F(Menus, AMenuWithoutAChoiceIsDismissedAndReported) {
  NSRef<NSWindow *> window = makeWindow("Menu Host", NSMakeRect(0, 0, 300, 200));
  ActionRecorder recorder;
  NSRef<NSMenu *> menu = mergeFieldMenu(&recorder);
  TBXUICallback("Menu Host", [&] {
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, NSPoint{0, 0}, window->contentView()));
  });
  TBXUICallback("Menu Host", [] { NSApp->stopModal(); });
  NSApp->runModalForWindow(window.get());
  ASSERT_EQ(TBXUIReports().size(), 1u);
  EXPECT_NE(TBXUIReports()[0].find("dismissed"), std::string::npos);
  EXPECT_TRUE(recorder.received.empty());
  // A separator cannot be reached by path, not even as "-", and an unknown title gives null as
  // well.
  EXPECT_EQ(menu->itemAtTitlePath("Insert Merge Field>-"), nullptr);
  EXPECT_EQ(menu->itemAtTitlePath("Nothing"), nullptr);
}

TEST_F(Menus, KeyEquivalentsAndEditActionsWorkOnTheFocusedEditor) {
  NSRef<NSMenu *> mainMenu = NSObject::make<NSMenu>(CFSTR("Main Menu"));
  NSMenuItem *editItem = mainMenu->addItemWithTitle(CFSTR("Edit"), SEL(), CFSTR(""));
  NSRef<NSMenu *> edit = NSObject::make<NSMenu>(CFSTR("Edit"));
  editItem->setSubmenu(edit.get());
  edit->addItemWithTitle(CFSTR("Undo"), "undo:", CFSTR("z"));
  // The capital "Z" makes this Command-Shift-Z, which keeps Redo apart from Undo on the small "z".
  edit->addItemWithTitle(CFSTR("Redo"), "redo:", CFSTR("Z"));
  edit->addItemWithTitle(CFSTR("Copy"), "copy:", CFSTR("c"));
  edit->addItemWithTitle(CFSTR("Paste"), "paste:", CFSTR("v"));
  edit->addItemWithTitle(CFSTR("Select All"), "selectAll:", CFSTR("a"));
  NSMenu *previous = NSApp->mainMenu();
  // Holds a reference to the old main menu while another one is installed, so that it can be put
  // back at the end.
  NSRef<NSMenu *> keepPrevious = NSRef<NSMenu *>::retain(previous);
  NSApp->setMainMenu(mainMenu.get());
  NSRef<NSWindow *> window = makeWindow("Editing", NSMakeRect(0, 0, 300, 200));
  auto field = makeField(window->contentView(), NSMakeRect(10, 150, 200, 22), 1);
  auto other = makeField(window->contentView(), NSMakeRect(10, 100, 200, 22), 2);
  TBXUIClick("Editing", "#1");
  TBXUIType("Editing", "word");
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "Editing", "", {"Edit>Select All"}, 0, 0, {}});
  // With Command held, the typed "c" is looked up as a key equivalent and is not entered as text.
  // Field 1 still reads "word" afterwards, although all its text was selected and a plain "c"
  // would have replaced it.
  TBXUIQueue({TBXUIActionKind::Hold, "Editing", "", {"command"}, 0, 0, {}});
  TBXUIType("Editing", "c");
  TBXUIQueue({TBXUIActionKind::Hold, "Editing", "", {}, 0, 0, {}});
  TBXUIClick("Editing", "#2");
  // Two pastes give "wordword" in field 2. Undo and Redo then cancel each other out, so the final
  // text is the same and shows that both reached the focused editor.
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "Editing", "", {"Edit>Paste"}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::ChooseMenuItem, "Editing", "", {"Edit>Paste"}, 0, 0, {}});
  TBXUIQueue({TBXUIActionKind::Hold, "Editing", "", {"command"}, 0, 0, {}});
  TBXUIType("Editing", "z");
  TBXUIQueue({TBXUIActionKind::Hold, "Editing", "", {"command", "shift"}, 0, 0, {}});
  TBXUIType("Editing", "Z");
  TBXUIQueue({TBXUIActionKind::Hold, "Editing", "", {}, 0, 0, {}});
  TBXUICallback("Editing", [] { NSApp->stopModal(); });
  NSApp->runModalForWindow(window.get());
  // The application object outlives this test, so its main menu is restored before the checks.
  NSApp->setMainMenu(previous);
  EXPECT_TRUE(TBXUIReports().empty());
  EXPECT_EQ(utf8(field->stringValue().get()), "word");
  EXPECT_EQ(utf8(other->stringValue().get()), "wordword");
}

TEST_F(Menus, ASecureFieldsTextNeverReachesThePasteboard) {
  NSRef<NSWindow *> window = makeWindow("Secret", NSMakeRect(0, 0, 300, 200));
  NSRef<NSSecureTextField *> secret =
      NSObject::make<NSSecureTextField>(NSMakeRect(10, 10, 100, 22));
  secret->setTag(1);
  window->contentView()->addSubview(secret.get());
  // The pasteboard is shared and may hold text from earlier, so it must be emptied first for the
  // check that no string is there to mean anything.
  NSPasteboard::generalPasteboard()->clearContents();
  TBXUIClick("Secret", "#1");
  TBXUIType("Secret", "hunter2");
  TBXUICallback("Secret", [&] {
    // The editor belongs to the field only while the field is being edited, so it is fetched
    // inside the run, after the click and the typing. Cut must do nothing at all: besides leaving
    // the pasteboard empty, it may not remove the selected text from the field.
    NSTextView *editor = secret->currentEditor();
    editor->performAction("selectAll:", nullptr);
    editor->performAction("copy:", nullptr);
    editor->performAction("cut:", nullptr);
    NSApp->stopModal();
  });
  NSApp->runModalForWindow(window.get());
  EXPECT_FALSE(NSPasteboard::generalPasteboard()->stringForType(NSPasteboardTypeString));
  EXPECT_EQ(utf8(secret->stringValue().get()), "hunter2");
}

class Panels : public AppKitTest {};

TEST_F(Panels, AnOpenPanelAnswersChosenFilesAndRecordsWhatItWasGiven) {
  const auto folder = scratch_.root() / "files";
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "a.txt") << "a";
  std::ofstream(folder / "b.txt") << "b";
  std::ofstream(folder / "c.png") << "c";
  NSRef<NSOpenPanel *> panel = NSOpenPanel::openPanel();
  panel->setMessage(CFSTR("Choose the attachments"));
  panel->setAllowsMultipleSelection(true);
  // The Create call hands over a reference, which adopt takes on without adding another; retaining
  // here would leak the URL. The final true marks the path as a directory.
  NSRef<CFURLRef> start = NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(folder.c_str()), CFIndex(folder.string().size()),
      true));
  panel->setDirectoryURL(start.get());
  const void *types[] = {CFSTR("txt")};
  NSRef<CFArrayRef> allowed =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks));
  panel->setAllowedFileTypes(allowed.get());
  NSRef<NSView *> accessory = NSObject::make<NSView>(NSMakeRect(0, 0, 100, 30));
  panel->setAccessoryView(accessory.get());
  const std::string a = (folder / "a.txt").string(), b = (folder / "b.txt").string();
  // Only "txt" is allowed, so the choice of c.png fails and the run ends with the abort code, not
  // the cancel code.
  TBXUIQueue({TBXUIActionKind::ChooseFiles, "Open", "", {(folder / "c.png").string()}, 0, 0, {}});
  EXPECT_EQ(panel->runModal(), NSModalResponseAbort); // a wrong type cannot be chosen
  TBXUIQueue({TBXUIActionKind::ChooseFiles, "Open", "", {a, b}, 0, 0, {}});
  EXPECT_EQ(panel->runModal(), NSModalResponseOK);
  NSRef<CFArrayRef> urls = panel->URLs();
  ASSERT_EQ(CFArrayGetCount(urls.get()), 2);
  const auto records = TBXShownPanels();
  // The failed run is recorded too, so the successful one is at index 1. The list was taken before
  // the cancel below and does not include it.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].kind, "open");
  EXPECT_EQ(records[1].message, "Choose the attachments");
  EXPECT_EQ(records[1].directory, folder.string());
  EXPECT_EQ(records[1].allowedFileTypes, (std::vector<std::string>{"txt"}));
  EXPECT_TRUE(records[1].allowsMultipleSelection);
  EXPECT_TRUE(records[1].hasAccessoryView);
  EXPECT_EQ(records[1].chosenPaths, (std::vector<std::string>{a, b}));
  TBXUIQueue({TBXUIActionKind::CancelPanel, "Open", "", {}, 0, 0, {}});
  EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
  // Cancelling leaves no URL, although the run before had chosen two files on the same panel.
  EXPECT_FALSE(panel->URL());
}

TEST_F(Panels, ASavePanelTakesOneNameAndCancel) {
  NSRef<NSSavePanel *> panel = NSSavePanel::savePanel();
  panel->setNameFieldStringValue(CFSTR("Message.eml"));
  panel->setPrompt(CFSTR("Export"));
  const std::string target = (scratch_.root() / "out.eml").string();
  TBXUIQueue({TBXUIActionKind::ChooseFiles, "Save", "", {target}, 0, 0, {}});
  EXPECT_EQ(panel->runModal(), NSModalResponseOK);
  EXPECT_NE(utf8(CFURLGetString(panel->URL().get())).find("out.eml"), std::string::npos);
  EXPECT_EQ(TBXShownPanels().back().prompt, "Export");
  // The record shows the name of the chosen path, not the suggested "Message.eml" that was set
  // beforehand.
  EXPECT_EQ(TBXShownPanels().back().nameFieldStringValue, "out.eml");
  // The window title is left empty here, and the action still reaches the open panel.
  TBXUIQueue({TBXUIActionKind::CancelPanel, "", "", {}, 0, 0, {}});
  EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
}

TEST_F(Panels, AlertsAnswerScriptedButtonsByTitleOrResponseAndEscapeCancels) {
  // Each call builds a new alert with the same three buttons. The order in which they are added
  // decides the codes: "Send" answers first, "Cancel" second and "Edit" third.
  auto ask = [] {
    NSRef<NSAlert *> alert = NSObject::make<NSAlert>();
    alert->setMessageText(CFSTR("Send the message?"));
    alert->setInformativeText(CFSTR("It has no subject."));
    alert->addButtonWithTitle(CFSTR("Send"));
    alert->addButtonWithTitle(CFSTR("Cancel"));
    alert->addButtonWithTitle(CFSTR("Edit"));
    return alert->runModal();
  };
  // The alert is addressed by its message text, where other actions give a window title.
  TBXUIQueue({TBXUIActionKind::AnswerAlert, "Send the message?", "", {"Edit"}, 0, 0, {}});
  EXPECT_EQ(ask(), NSAlertThirdButtonReturn);
  NSAlertScriptResponses({NSAlertSecondButtonReturn});
  EXPECT_EQ(ask(), NSAlertSecondButtonReturn);
  // Escape answers with the second button here, which is the one titled "Cancel", and Return below
  // answers with the first one.
  TBXUIKey("", "Escape");
  EXPECT_EQ(ask(), NSAlertSecondButtonReturn);
  TBXUIKey("", "Return");
  EXPECT_EQ(ask(), NSAlertFirstButtonReturn);
  const auto shown = NSAlertShownAlerts();
  // All four calls to ask() are recorded, whether they were answered by title, by response code or
  // by key.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].informativeText, "It has no subject.");
  EXPECT_EQ(shown[0].buttonTitles, (std::vector<std::string>{"Send", "Cancel", "Edit"}));
  EXPECT_TRUE(TBXUIReports().empty());
}

} // namespace
} // namespace appkit_test
