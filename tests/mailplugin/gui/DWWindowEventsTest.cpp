// User actions on a built dialog reach the owner through the native window object: the window's
// own main menu while key, the first showing, quick and contextual menus, edits ending before a
// button acts, Tab and Return rules, combo-box completion, list rows and every control's action.
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

namespace dw_native_test {
namespace {

class WindowEvents : public NativeDialogTest {
protected:
  // Sets the contextual menu entries on the layout nodes first, then builds and shows the window
  // modeless, so control returns to the test while the dialog is open.
  void buildFixture() {
    buildFixtureLayout(layout);
    // An entry reads "Submenu>Title;value". In "Insert Merge Field>Current Time;::" the part
    // before '>' names the submenu, "Current Time" is the title and "::" is the value reported
    // with the choice. A title of "-" makes a separator.
    node(kName)->mutableContextualMenu() = {u("Insert Merge Field>Current Date;//"),
                                            u("Insert Merge Field>Current Time;::")};
    node(kNotes)->mutableContextualMenu() = {u("Signature;sig")};
    node(kAdd)->mutableContextualMenu() = {u("Insert Merge Field>Current Date;//"),
                                           u("Insert Merge Field>Current Time;::"),
                                           u("Insert Merge Field>-"), u("-"), u("Plain;")};
    // ASSERT_TRUE returns from this helper alone, which is why it must be void. After a failed
    // build the window is not shown, but the calling test still runs on.
    ASSERT_TRUE(build());
    showModeless();
  }
  std::string textOf(long key) { return text(controlAs<NSControl>(key)->stringValue().get()); }
};

TEST_F(WindowEvents, TheOwnMenuIsTheMainMenuWhileKeyAndWindowShowComesOncePerShowing) {
  // The host menu has to be installed before the dialog is shown, because the window remembers the
  // menu it replaces and puts that one back when it stops being key.
  NSRef<NSMenu *> host = NSObject::make<NSMenu>(CFSTR("Host"));
  NSApp->setMainMenu(host.get());
  buildFixture();
  EXPECT_EQ(NSApp->mainMenu(), native()->mainMenu());
  EXPECT_EQ(native()->tabrixMainMenu(), host.get());
  EXPECT_EQ(events.named("windowShow").size(), 1u);

  NSRef<NSWindow *> other = NSObject::make<NSWindow>(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask,
                                                     NSBackingStoreBuffered, false);
  other->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(NSApp->mainMenu(), host.get()) << "the host's menu comes back";
  nsWindow()->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(NSApp->mainMenu(), native()->mainMenu());
  EXPECT_EQ(events.named("windowShow").size(), 1u) << "becoming key again only swaps menus";
  other->close();

  // Edit > Select All of the own menu goes to the focused field.
  focus(kName);
  deliver(act(TBXUIActionKind::ChooseMenuItem, "", {"Edit>Select All"}));
  // The field holds "Anna", so a selection of length 4 proves that the menu command reached the
  // field's editor and took in the whole text.
  EXPECT_EQ(controlAs<NSTextField>(kName)->currentEditor()->selectedRange().length, 4);

  window.dwClose();
  showModeless();
  EXPECT_EQ(events.named("windowShow").size(), 2u) << "once per showing";
  window.dwClose();
  // NSApp is shared by the whole process, so the host menu made here is taken out again before the
  // test ends.
  NSApp->setMainMenu(nullptr);
}

TEST_F(WindowEvents, QuickMenuEntriesBuildSubmenusSeparatorsAndValues) {
  buildFixture();
  NSRef<NSMenu *> menu = NSObject::make<NSMenu>(CFSTR(""));
  // Fills a bare menu directly, without opening it. The five entries of kAdd give three top-level
  // items: the three "Insert Merge Field>" entries share one submenu, then come the separator and
  // "Plain".
  native()->addMenuItems(node(kAdd)->contextualMenu(), menu.get(), kAdd, true);
  ASSERT_EQ(menu->numberOfItems(), 3);
  NSMenuItem *sub = menu->itemAtIndex(0);
  EXPECT_EQ(text(sub->title().get()), "Insert Merge Field");
  ASSERT_TRUE(sub->hasSubmenu());
  NSMenu *merge = sub->submenu();
  ASSERT_EQ(merge->numberOfItems(), 3) << "one submenu for all three entries";
  EXPECT_EQ(text(merge->itemAtIndex(0)->title().get()), "Current Date");
  EXPECT_EQ(text(merge->itemAtIndex(1)->title().get()), "Current Time");
  EXPECT_TRUE(merge->itemAtIndex(2)->isSeparatorItem());
  EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
  EXPECT_EQ(text(menu->itemAtIndex(2)->title().get()), "Plain");
  // The records are keyed by the item's hash. at() throws for a missing key, so an item without a
  // record fails the test instead of yielding an empty one.
  auto info = [&](NSMenuItem *item) { return native()->menuItems().at(item->hash()); };
  EXPECT_EQ(utf8(info(merge->itemAtIndex(0))->getItemValue()), "//");
  EXPECT_EQ(utf8(info(merge->itemAtIndex(1))->getItemValue()), "::");
  EXPECT_EQ(utf8(info(menu->itemAtIndex(2))->getItemValue()), "") << "ends in ';'";
  // The parent is the menu that directly holds the item, here the submenu and not the top-level
  // menu. Clean-up after a choice can find the records by this hash.
  EXPECT_EQ(info(merge->itemAtIndex(0))->parentMenuHash(), merge->hash());
  EXPECT_EQ(info(merge->itemAtIndex(0))->objectID(), kAdd);
  // Five entries less two separators leave three records. The item that opens the submenu has no
  // record either, since it cannot be chosen.
  EXPECT_EQ(native()->menuItems().size(), 3u) << "a record per item that can be chosen";
}

TEST_F(WindowEvents, AQuickMenuButtonPopsItsMenuUnderItselfAndReportsTheChoice) {
  buildFixture();
  // The choice is queued before the click because the menu opens and takes its choice while the
  // click is still being handled. The event is already recorded when click() returns.
  TBXUIQueue(act(TBXUIActionKind::ChooseMenuItem, "", {"Insert Merge Field>Current Time"}));
  click("#" + std::to_string(kAdd));
  EXPECT_EQ(events.calls.back(), "contextualMenuClick 39 Current Time=::");
  EXPECT_TRUE(events.named("buttonClick").empty()) << "a quick-menu button is no button";
  NSRef<NSMenu *> shown = TBXLastPoppedUpMenu();
  ASSERT_TRUE(shown);
  const NSRect frame = controlAs<NSView>(kAdd)->frame();
  // The menu opens 1 point left of the button's frame and 3 points below it. Adding the height
  // reaches the lower edge because y grows downwards here.
  EXPECT_EQ(shown->lastPopUpLocation().x, frame.origin.x - 1);
  EXPECT_EQ(shown->lastPopUpLocation().y, frame.origin.y + frame.size.height + 3);
  // The infos of the chosen item's menu and its parent are gone.
  for (const auto &[hash, record] : native()->menuItems())
    EXPECT_NE(record->parentMenuHash(), shown->hash());
  EXPECT_TRUE(native()->menuItems().empty());

  // A plain button with entries: under its bottom-left corner, as wide as the button less 14.
  node(kOK)->mutableContextualMenu() = {u("First"), u("Second")};
  // The entries were set after the build and still take effect, so they are read when the button
  // is clicked. Neither has a ';', which is why the event ends in "Second=" with an empty value.
  TBXUIQueue(act(TBXUIActionKind::ChooseMenuItem, "", {"Second"}));
  click("OK");
  EXPECT_EQ(events.calls.back(), "contextualMenuClick 41 Second=");
  shown = TBXLastPoppedUpMenu();
  const NSRect ok = controlAs<NSView>(kOK)->frame();
  EXPECT_EQ(shown->lastPopUpLocation().x, ok.origin.x + 6);
  EXPECT_EQ(shown->lastPopUpLocation().y, ok.origin.y + ok.size.height - 3);
  EXPECT_EQ(shown->minimumWidth(), ok.size.width - 14);
  // OK normally closes the dialog, as the last test checks. With menu entries the click opens the
  // menu and leaves the window open.
  EXPECT_TRUE(nsWindow()->isVisible());
}

TEST_F(WindowEvents, EditsAppendTheirEntriesToTheContextualMenu) {
  buildFixture();
  deliver(act(TBXUIActionKind::ContextMenu, "#" + std::to_string(kName),
              {"Insert Merge Field>Current Date"}));
  EXPECT_EQ(events.calls.back(), "contextualMenuClick 11 Current Date=//");
  // The next action names no control and so goes to the focused one. Without this focus the notes
  // would not be the target.
  focus(kNotes);
  deliver(act(TBXUIActionKind::ContextMenu, "", {"Signature"}));
  EXPECT_EQ(events.calls.back(), "contextualMenuClick 13 Signature=sig");

  // What the menus hold: the standard items, a separator, then the entries.
  auto titles = [](NSMenu *menu) {
    std::vector<std::string> found;
    for (const auto &item : menu->itemArray())
      found.push_back(item->isSeparatorItem() ? "-" : text(item->title().get()));
    return found;
  };
  NSRef<NSMenu *> single = NSObject::make<NSMenu>(CFSTR(""));
  single->addItemWithTitle(CFSTR("Cut"), "cut:", CFSTR("x"));
  // Calls the hook with a prepared menu whose one item stands for the standard ones. This shows
  // that the entries are appended behind existing items and set off by a separator.
  native()->customTextFieldUpdateContextualMenu(controlAs<CustomTextField_Mailvane_Plus>(kName),
                                                single.get());
  EXPECT_EQ(titles(single.get()), (std::vector<std::string>{"Cut", "-", "Insert Merge Field"}));
  NSRef<NSMenu *> multi = NSObject::make<NSMenu>(CFSTR(""));
  multi->addItemWithTitle(CFSTR("Copy"), "copy:", CFSTR("c"));
  // A text view shows the menu its delegate returns, so the hook must hand back the very menu it
  // was given after extending it.
  EXPECT_EQ(native()->textViewMenuForEvent(controlAs<NSTextView>(kNotes), multi.get(), nullptr, 0),
            multi.get());
  EXPECT_EQ(titles(multi.get()), (std::vector<std::string>{"Copy", "-", "Signature"}));
  // Without entries nothing is added.
  node(kNotes)->mutableContextualMenu() = {u("")};
  // A list with one empty string counts as no entries. The menu stays at zero items, so not even
  // the separator is added.
  NSRef<NSMenu *> plain = NSObject::make<NSMenu>(CFSTR(""));
  native()->textViewMenuForEvent(controlAs<NSTextView>(kNotes), plain.get(), nullptr, 0);
  EXPECT_EQ(plain->numberOfItems(), 0);
}

TEST_F(WindowEvents, ClickingAButtonFirstEndsTheEditBeingChanged) {
  buildFixture();
  // Keeps the dialog open after the button click, so that the edit's node can be examined
  // afterwards.
  events.keepOpen = true;
  focus(kName);
  type("Bo");
  click("Cancel");
  // Other events are filtered out and only the order of these two is compared. The edit must be
  // reported first so that the button's handler finds the new text, and typing two letters gives a
  // single editChange.
  const std::vector<std::string> expected{"editChange 11", "buttonClick 40"};
  std::vector<std::string> seen;
  for (const std::string &call : events.calls) {
    if (call == expected[0] || call == expected[1])
      seen.push_back(call);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(utf8(node(kName)->text()), "AnnaBo") << "the caret went after the text";
}

TEST_F(WindowEvents, TabInAMultiLineEditTypesATabUntilItsFeatureIsCleared) {
  buildFixture();
  focus(kNotes);
  key("Tab");
  EXPECT_NE(text(controlAs<NSTextView>(kNotes)->string().get()).find('\t'), std::string::npos);
  EXPECT_EQ(nsWindow()->firstResponder(), controlAs<NSTextView>(kNotes));

  // Replaces the whole feature set with the multi-line bit, which drops the one that lets Tab type
  // a tab. The next key press already behaves differently, so the change needs no rebuild.
  node(kNotes)->_setFeatures(dwFeatureEditMultiLine);
  key("Tab");
  NSResponder *next = nsWindow()->firstResponder();
  EXPECT_NE(next, controlAs<NSTextView>(kNotes)) << "Tab moves the focus on";
  key("Backtab");
  EXPECT_EQ(nsWindow()->firstResponder(), controlAs<NSTextView>(kNotes)) << "and Backtab back";

  // A single-line edit with feature 16 types the tab into the field.
  node(kName)->_setFeatures(dwFeatureEditTabKeyTypesTab);
  focus(kName);
  key("Tab");
  EXPECT_NE(textOf(kName).find('\t'), std::string::npos);
}

TEST_F(WindowEvents, ARestrictedAutocompletingComboBoxTakesItsFirstEntryForUnknownText) {
  DWLayoutIterator root = layout.setupLayout(kRoot, true);
  DWLayoutIterator fruit = layout.addComboBox(root, kGreeting);
  // The three features work together: the text can be typed, it is completed from the list, and on
  // leaving the control it is held to the entries.
  fruit->_setFeatures(dwFeatureComboBoxEditable | dwFeatureComboBoxAutocomplete |
                      dwFeatureComboBoxHoldToItems);
  fruit->mutableItems() = {u("Apple"), u("Apricot"), u("Banana")};
  DWLayoutIterator empty = layout.addComboBox(root, kCount);
  empty->_setFeatures(dwFeatureComboBoxEditable | dwFeatureComboBoxAutocomplete |
                      dwFeatureComboBoxHoldToItems);
  layout.addEdit(root, kName);
  ASSERT_TRUE(build());
  showModeless();
  EXPECT_EQ(textOf(kGreeting), "Apple");

  struct {
    // "zz" occurs in no entry and an emptied field matches nothing, so both fall back to "Apple".
    // "p" begins no entry but occurs inside "Apple" and "Apricot", and it stays as typed.
    const char *typed;
    const char *after;
  } cases[] = {{"zz", "Apple"}, {"", "Apple"}, {"p", "p"}};
  for (const auto &each : cases) {
    focus(kGreeting);
    // Typing an empty string would send no key at all, so the empty case presses Delete. Tab then
    // ends the edit, which is when the text is checked against the list.
    if (*each.typed != '\0')
      type(each.typed);
    else
      key("Delete");
    key("Tab");
    EXPECT_EQ(textOf(kGreeting), each.after) << "typed \"" << each.typed << "\"";
  }
  // Without entries the text stays.
  focus(kCount);
  // This combo box has the same three features but an empty list, so there is no first entry to
  // fall back on.
  type("free");
  key("Tab");
  EXPECT_EQ(textOf(kCount), "free");

  // Completion: the first entry that begins with the typed text, ignoring case.
  auto *comboBox = controlAs<NSComboBox>(kGreeting);
  // "aP" fits both "Apple" and "Apricot" and gets the earlier one, while "apr" rules out "Apple".
  // Text that fits nothing gives an empty result.
  EXPECT_EQ(text(native()->comboBoxCompletedString(comboBox, CFSTR("aP")).get()), "Apple");
  EXPECT_EQ(text(native()->comboBoxCompletedString(comboBox, CFSTR("apr")).get()), "Apricot");
  EXPECT_EQ(text(native()->comboBoxCompletedString(comboBox, CFSTR("x")).get()), "");
  // Each completion also filters the list on offer. The count is 0 because the query just before
  // was "x", so this check depends on the order of the calls.
  EXPECT_EQ(native()->numberOfItemsInComboBox(comboBox), 0) << "the list offers the filtered";
}

TEST_F(WindowEvents, ListRowsAreEditedInPlaceAndDoubleClicksReportTheRow) {
  buildFixtureLayout(layout);
  DWLayoutIterator editable = layout.addListBox(layout.root(), 50);
  editable->_setFeatures(dwFeatureListBoxEditableRows);
  editable->mutableItems() = {u("one"), u("two"), u("three")};
  ASSERT_TRUE(build());
  showModeless();

  // Rows count from zero, so row 1 is "two". The new text has to arrive in the node's items and
  // not just in the native table.
  deliver(act(TBXUIActionKind::EditTableCell, "#50", {"zwei"}, 1));
  EXPECT_EQ(editable->items(), (ucstringlist{u("one"), u("zwei"), u("three")}));
  // The double click that opens the cell selects its row; the edit itself sends nothing.
  EXPECT_TRUE(events.named("listBoxDoubleClick").empty());
  EXPECT_TRUE(events.named("edit").empty()) << "row edits send no event";

  events.calls.clear();
  deliver(act(TBXUIActionKind::DoubleClick, "#" + std::to_string(kList), {}, 2));
  EXPECT_EQ(events.named("listBoxDoubleClick"),
            std::vector<std::string>{"listBoxDoubleClick 21 2 one"});
  deliver(act(TBXUIActionKind::Hold, "", {"command"}));
  // With the command key held, row 4 joins the selected row 2 instead of replacing it. The event
  // then says "several" and still gives row 2.
  deliver(act(TBXUIActionKind::SelectRow, "#" + std::to_string(kList), {}, 4));
  EXPECT_EQ(events.named("listBoxChange").back(), "listBoxChange 21 2 several");
}

TEST_F(WindowEvents, EveryControlsActionReachesItsEventEntry) {
  buildFixture();
  events.keepOpen = true;
  click("Remember");
  EXPECT_EQ(events.calls.back(), "checkBoxChange 14");
  // The box starts checked, so one click clears it. The value is read from the node, which must
  // already be up to date when the event is sent.
  EXPECT_EQ(node(kRemember)->value(), 0);
  click("Blue");
  EXPECT_EQ(events.calls.back(), "radioGroupChange 15");
  EXPECT_EQ(node(kColours)->value(), 2);
  click("Left");
  // kSides is the controller of two separate buttons, and its value is the index of the one that
  // is on. Choosing "Left" therefore also has to switch "Right" off.
  EXPECT_EQ(node(kSides)->value(), 0);
  EXPECT_EQ(controlAs<NSButton>(kLeft)->state(), NSOnState);
  EXPECT_EQ(controlAs<NSButton>(kRight)->state(), NSOffState);
  deliver(act(TBXUIActionKind::ChooseFromList, "#" + std::to_string(kCount), {"One"}));
  EXPECT_EQ(events.calls.back(), "comboBoxChange 20");
  EXPECT_EQ(node(kCount)->value(), 0);
  deliver(act(TBXUIActionKind::ChooseFromList, "#" + std::to_string(kGreeting), {"Lamp"}));
  EXPECT_EQ(utf8(node(kGreeting)->text()), "Lamp");
  // An editable combo box updates two things on a choice: the node's text and its value, the
  // zero-based index of the entry.
  EXPECT_EQ(node(kGreeting)->value(), 1);
  click("#" + std::to_string(kLink));
  EXPECT_EQ(events.calls.back(), "hyperlinkClick 35");
  click("First");
  click("Inside");
  EXPECT_EQ(events.calls.back(), "buttonClick 32");

  // The default button answers to Return.
  events.keepOpen = false;
  key("Return");
  EXPECT_EQ(events.calls.back(), "buttonClick 41");
  EXPECT_FALSE(nsWindow()->isVisible()) << "the OK button closes the dialog";
}

} // namespace
} // namespace dw_native_test
