// The configuration dialog: the pages tab names open, the values it starts from, its reactions,
// and what OK and Cancel leave in the preferences file, run modally through scripted actions.
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTabView.h>

#include <thread>

#include "mailplugin/gui/Plugin_Configure.h"
#include "mailplugin/text/CharacterSets.h"
#include "tests/mailplugin/gui/ConfigurationDialogTestSupport.h"

namespace dw_native_test {
namespace {

// The keys differ from the defaults where the tests need to see that they were read: Priority 5,
// Timeout 45, a TLSType with stray spaces and odd case, and ClearAll set together with two single
// choices.
const std::string kFixturePrefs =
    prefsLines({"Host=\"smtp.example.invalid\"", "From=\"Anna <anna@example.invalid>\"",
                "Subject=\"Hello\"", "Priority=5", "AddHelp=1", "Timeout=45", "LineBreak=72",
                "TextHeader=\"First line<CR>Second line\"", "Attachments=\"/srv/files/terms.pdf\"",
                "EmailHeaders=\"X-Tag=blue\"", "AuthType=\"login\"", "Username=\"anna\"",
                "TLSType=\" afterconnect \"", "PopupSent=0", "ClearAll=1",
                "Clears=\"To<CR>Subject\"", "CharSet=\"utf-8\"", "BreakOnBadRcpt=1"});

// Checks the declared layout without opening a window. Pages count from 1 within their group, and
// 0 means that the name selects nothing there: " text footer " gives page 2 on top and page 2 of
// the inner group, while "no such page" gives 0 throughout.
TEST_F(ConfigurationDialogTest, TabNamesSelectTheirPagesAndTheDebugPageShiftsTheBottomRow) {
  writePrefs(kFixturePrefs);
  PluginPrefsEx store;
  loadStore(store);
  const struct {
    const char *name;
    int32_t top, headFoot, attachImages, extras;
    bool debugPage;
  } cases[] = {
      {"", 1, 0, 0, 0, false},
      {"Basics", 1, 0, 0, 0, false},
      {" text footer ", 2, 2, 0, 0, false},
      {"HTML HEADER", 2, 3, 0, 0, false},
      {"Head/Foot", 2, 0, 0, 0, false},
      {"inline images", 3, 0, 2, 0, false},
      {"after send", 4, 0, 0, 4, false},
      {"Authentication", 4, 0, 0, 3, false},
      {"content-types", 4, 0, 0, 2, false},
      {"Advanced", 5, 0, 0, 0, false},
      {"about", 6, 0, 0, 0, false},
      {"no such page", 0, 0, 0, 0, false},
      {"debug", 7, 0, 0, 0, true},
      {" DeBuG ", 7, 0, 0, 0, true},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.name);
    const ucstring name = u(example.name);
    EXPECT_EQ(configurationShowsDebugPage(name), example.debugPage) << "no key held";
    DWLayout layout;
    declareConfigurationLayout(layout, store, name, configurationShowsDebugPage(name));
    // The second argument is left null because the ids asked for exist in both layouts; the value
    // is read without checking that the object was found.
    auto valueOf = [&](int32_t id) { return layout.findLayoutObjectWithID(id, nullptr)->value(); };
    EXPECT_EQ(valueOf(701), example.top);
    EXPECT_EQ(valueOf(721), example.headFoot);
    EXPECT_EQ(valueOf(731), example.attachImages);
    EXPECT_EQ(valueOf(739), example.extras);
    bool found = false;
    // The Debug page takes up ids of its own, so the bottom row moves from 782 to 786 and its
    // first child from 783 to 787. Code that looks these up by number has to know which layout it
    // has.
    DWLayoutIterator row = layout.findLayoutObjectWithID(example.debugPage ? 786 : 782, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(row->type(), dwloHBox);
    // Makes sure the id belongs to the plain row at the bottom and not to one of the tab pages,
    // which are boxes too.
    EXPECT_FALSE(row->hasFeature(dwFeatureBoxTabPage));
    EXPECT_EQ(DWLayoutTree::first_child(row)->objectID(), example.debugPage ? 787 : 783);
    // The debug checkbox exists exactly when the page does, so looking up 204 tells the two
    // layouts apart.
    EXPECT_EQ(layout.findLayoutObjectWithID(204, nullptr) != layout.end(), example.debugPage);
  }
  TBXUIHoldModifiers(NSEventModifierFlagShift);
  EXPECT_FALSE(configurationShowsDebugPage(u("Basics"))) << "Shift alone";
  // Shift was not enough a moment ago; with Control added, even the name of an ordinary page
  // brings the Debug page.
  TBXUIHoldModifiers(NSEventModifierFlagShift | NSEventModifierFlagControl);
  EXPECT_TRUE(configurationShowsDebugPage(u("Basics")));
  TBXUIHoldModifiers(0);
}

// Compares the laid-out dialog with stored dumps, one for each of the two layouts. A deliberate
// change to the layout therefore needs new dumps.
TEST_F(ConfigurationDialogTest, TheLayoutMatchesItsDumpsWithAndWithoutTheDebugPage) {
  writePrefs(kFixturePrefs);
  PluginPrefsEx store;
  loadStore(store);
  for (bool debugPage : {false, true}) {
    DWLayout layout;
    declareConfigurationLayout(layout, store, u(""), debugPage);
    EXPECT_EQ(utf8(layout.title()), "Mailvane Plus - A Tabrix Studio Plug-in");
    EXPECT_TRUE(layout.resizableRight());
    EXPECT_TRUE(layout.resizableDown());
    EXPECT_TRUE(layout.liveResize());
    // Has to run before the description is made, so that the dump shows the finished layout.
    layout.layoutWindow(nullptr);
    expectGolden(debugPage ? "configuration-layout-debug.txt" : "configuration-layout.txt",
                 describeLayout(layout));
  }
  std::string addDialogs;
  for (AddDialogType type : {addDialogEmailHeader, addDialogContentType}) {
    DWLayout layout;
    declareAddDialogLayout(layout, type);
    EXPECT_TRUE(layout.resizableRight());
    // The sub-dialogs may grow wider but not taller, unlike the main dialog, which grows both
    // ways.
    EXPECT_FALSE(layout.resizableDown());
    EXPECT_TRUE(layout.liveResize());
    layout.layoutWindow(nullptr);
    // Both sub-dialogs go into one dump, each under its title, so a change to either shows up in
    // the same comparison.
    addDialogs += utf8(layout.title()) + "\n" + describeLayout(layout);
  }
  expectGolden("configuration-add-dialogs.txt", addDialogs);
}

TEST_F(ConfigurationDialogTest, ShowOpensTheNamedPageInFront) {
  writePrefs(kFixturePrefs);
  startHost();
  const struct {
    const char *name;
    // Pairs the id of a tab group with the page expected in front of it. For an unknown name the
    // groups listed show their first page, which is how the zeros of the layout test look on
    // screen.
    std::vector<std::pair<long, const char *>> pages;
  } cases[] = {
      {" text footer ", {{701, "Head/Foot"}, {721, "Text Footer"}}},
      {"after send", {{701, "Extras"}, {739, "After Send"}}},
      {"no such page", {{701, "Basics"}, {721, "Text Header"}, {739, "Email Headers"}}},
      {"", {{701, "Basics"}}},
      {"debug", {{701, "Debug"}}},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.name);
    std::vector<std::string> shown;
    whileShown([&] {
      for (const auto &[control, page] : example.pages)
        shown.push_back(shownPage(control));
      EXPECT_EQ(text(NSApp->keyWindow()->title().get()), "Mailvane Plus - A Tabrix Studio Plug-in");
    });
    TBXUIKey("", "Escape");
    const ucstring name = u(example.name);
    EXPECT_EQ(utf8(dialog.show(&name)), "");
    // Stops the test if the queued check did not run or ran short; the loop below indexes both
    // lists and relies on equal lengths.
    ASSERT_EQ(shown.size(), example.pages.size());
    for (size_t index = 0; index < shown.size(); ++index)
      EXPECT_EQ(shown[index], example.pages[index].second);
    EXPECT_EQ(dialog.configDialog(), nullptr) << "the window goes with the showing";
  }

  // Any other name adds the Debug page only while Shift and Control are held.
  TBXUIHoldModifiers(NSEventModifierFlagShift | NSEventModifierFlagControl);
  bool debugPage = false;
  // Looks for the control in the real window, while the check after the showing looks in the
  // layout. A null name thus counts as "any other name" for the held keys.
  whileShown([&] { debugPage = native()->control(204) != nullptr; });
  TBXUIKey("", "Escape");
  dialog.show(nullptr);
  EXPECT_TRUE(debugPage);
  // The layout is still there to be read after the window has gone.
  EXPECT_TRUE(dialog.layout().findLayoutObjectWithID(786, nullptr) != dialog.layout().end());
}

// Follows stored keys into the initial state of the controls, with the layout built directly from
// a store and no window. Absent keys have to yield defaults, and values the pop-ups lack are
// covered by the second table.
TEST_F(ConfigurationDialogTest, ControlsStartFromTheirKeys) {
  writePrefs(kFixturePrefs);
  PluginPrefsEx store;
  loadStore(store);
  DWLayout layout;
  declareConfigurationLayout(layout, store, u(""), false);
  auto at = [&](int32_t id) { return layout.findLayoutObjectWithID(id, nullptr); };
  EXPECT_EQ(utf8(at(207)->text()), "smtp.example.invalid");
  EXPECT_EQ(utf8(at(243)->text()), "") << "no Reply-To";
  // The pop-up counts from 0 and the priority from 1, so 5 becomes item 4. A missing Priority
  // counts as 3 and becomes item 2.
  EXPECT_EQ(at(211)->value(), 4) << "Lowest (5)";
  EXPECT_EQ(utf8(at(210)->text()), "45");
  EXPECT_EQ(utf8(at(248)->text()), "25") << "no Port: the default";
  // The one stored string is split at <CR> into two rows.
  EXPECT_EQ(at(213)->items(), (ucstringlist{u("First line"), u("Second line")}));
  EXPECT_TRUE(at(214)->items().empty()) << "no TextFooter";
  EXPECT_EQ(at(217)->items(), ucstringlist{u("/srv/files/terms.pdf")});
  EXPECT_TRUE(at(218)->items().empty());
  EXPECT_EQ(at(219)->items(), ucstringlist{u("X-Tag=blue")});
  EXPECT_TRUE(at(226)->items().empty());
  EXPECT_EQ(at(220)->value(), 2) << "Login";
  // The four fields that depend on authentication are enabled because a type other than None is
  // stored.
  for (int32_t id : {221, 222, 223, 224})
    EXPECT_TRUE(at(id)->enabled()) << id;
  EXPECT_TRUE(at(224)->hasFeature(dwFeatureEditPassword));
  // The fixture's value has spaces around it and is all lower case, so it is trimmed and compared
  // without regard to case before it selects item 1.
  EXPECT_EQ(at(245)->value(), 1) << "After Connect";
  EXPECT_EQ(at(227)->value(), 1);
  for (const ClearCheckBox &box : kClearCheckBoxes) {
    // ClearAll is set, so the single boxes are disabled, yet they still show what Clears lists.
    // Being disabled must not lose the state, since OK stores it again.
    EXPECT_FALSE(at(box.objectID)->enabled()) << box.caption;
    EXPECT_EQ(at(box.objectID)->value(),
              std::string(box.keyword) == "To" || std::string(box.keyword) == "Subject")
        << box.caption;
  }
  EXPECT_EQ(at(246)->value(), 22) << "UTF-8";
  EXPECT_EQ(at(247)->value(), 1);

  // Types the pop-up does not offer, such as NTLM, fall back to item 0. Character sets behave
  // differently: an unknown name gives -1, no selection at all, while an empty or missing one
  // gives item 0. Hyphens and underscores count as equal, so both Korean spellings reach item 21.
  const struct {
    const char *line;
    int32_t authType;
    int32_t charSet;
  } others[] = {
      {"AuthType=\"NTLM\"\rCharSet=\"ISO-8859-7\"", 0, -1},
      {"AuthType=\"DIGEST-MD5\"\rCharSet=\"KS-C-5601-1987\"", 0, 21},
      {"AuthType=\" cram-md5 \"\rCharSet=\"ks_c_5601-1987\"", 3, 21},
      {"AuthType=\"Auto\"\rCharSet=\"\"", 4, 0},
      {"Priority=3", 0, 0},
  };
  for (const auto &example : others) {
    SCOPED_TRACE(example.line);
    // Replaces the whole file, so none of the fixture's keys carry over and the checks on
    // priority, attachments and host see their defaults.
    writePrefs(example.line);
    PluginPrefsEx other;
    loadStore(other);
    DWLayout otherLayout;
    declareConfigurationLayout(otherLayout, other, u(""), false);
    // Hides the fixture's own node() inside this loop; lookups here go to otherLayout and not to
    // the running dialog.
    auto node = [&](int32_t id) { return otherLayout.findLayoutObjectWithID(id, nullptr); };
    EXPECT_EQ(node(220)->value(), example.authType);
    for (int32_t id : {221, 222, 223, 224})
      EXPECT_EQ(node(id)->enabled(), example.authType != 0) << id;
    EXPECT_EQ(node(246)->value(), example.charSet);
    EXPECT_EQ(node(211)->value(), 2) << "Normal (3) without a Priority";
    EXPECT_TRUE(node(217)->items().empty());
    EXPECT_EQ(utf8(node(207)->text()), "mail.example.com") << "the placeholder host";
  }
}

// The layout tests see only numbers; this one reads the titles the real pop-ups display, which
// shows that index and item list belong together.
TEST_F(ConfigurationDialogTest, ThePopUpsShowTheirItemsWhileRunning) {
  writePrefs(kFixturePrefs);
  startHost();
  std::vector<std::string> titles;
  whileShown([&] {
    // The order of the ids has to match the order of the titles expected at the end.
    for (long id : {211L, 220L, 245L, 246L})
      titles.push_back(
          text(dynamic_cast<NSPopUpButton *>(native()->control(id))->titleOfSelectedItem().get()));
    EXPECT_TRUE(dynamic_cast<NSControl *>(native()->control(222))->isEnabled());
  });
  TBXUIKey("", "Escape");
  dialog.show(nullptr);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Lowest (5)", "Login", "After Connect (StartTLS)", "UTF-8"}));
}

// The queued checks sit between the clicks, so each sees the dialog just as the action before it
// left it. The file starts with ClearAll off and authentication on, which means every dependent
// control begins enabled.
TEST_F(ConfigurationDialogTest, ClearAllAndTheAuthenticationTypeEnableAndDisableTheirControls) {
  writePrefs(prefsLines({"ClearAll=0", "Clears=\"CC<CR>HTMLBody\"", "AuthType=\"Plain\""}));
  startHost();
  const ucstring tab = u("After Send");
  // Compares the layout's state and the real control's state, since a change that reaches only one
  // of them would leave the dialog inconsistent.
  auto clearBoxesEnabled = [&](bool enabled) {
    for (const ClearCheckBox &box : kClearCheckBoxes) {
      EXPECT_EQ(node(box.objectID)->enabled(), enabled) << box.caption;
      EXPECT_EQ(dynamic_cast<NSControl *>(native()->control(box.objectID))->isEnabled(), enabled)
          << box.caption;
    }
  };
  // Lists the checked boxes by keyword with a space after each, so CC and HTMLBody give "CC
  // HTMLBody " with the trailing space.
  auto checked = [&] {
    std::string names;
    for (const ClearCheckBox &box : kClearCheckBoxes)
      names += node(box.objectID)->value() != 0 ? std::string(box.keyword) + " " : "";
    return names;
  };
  whileShown([&] { clearBoxesEnabled(true); });
  // The first click checks the box and disables the single ones; the second brings them back with
  // the same two still checked.
  TBXUIClick("", "Clear All of the following");
  whileShown([&] {
    clearBoxesEnabled(false);
    EXPECT_EQ(checked(), "CC HTMLBody ") << "states kept";
  });
  TBXUIClick("", "Clear All of the following");
  whileShown([&] {
    clearBoxesEnabled(true);
    EXPECT_EQ(checked(), "CC HTMLBody ");
  });
  TBXUIClick("", "Authentication");
  // None disables the four fields at once. Choosing CRAM-MD5 afterwards proves that they can come
  // back without the dialog being reopened.
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#220", {"None (off)"}));
  whileShown([&] {
    for (long id : {221L, 222L, 223L, 224L})
      EXPECT_FALSE(dynamic_cast<NSControl *>(native()->control(id))->isEnabled()) << id;
  });
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#220", {"CRAM-MD5"}));
  whileShown([&] {
    for (long id : {221L, 222L, 223L, 224L})
      EXPECT_TRUE(dynamic_cast<NSControl *>(native()->control(id))->isEnabled()) << id;
  });
  TBXUIKey("", "Escape");
  dialog.show(&tab);
}

// The logging switches are not part of what OK stores: they act the moment they are clicked, so
// Cancel does not turn them back. The dialog is shown twice to prove that the second showing
// starts from the live state.
TEST_F(ConfigurationDialogTest, TheDebugPageSwitchesLoggingAtOnceAndCancelKeepsTheSwitches) {
  writePrefs(kFixturePrefs);
  startHost();
  const std::string before = readPrefs();
  const ucstring tab = u("DEBUG");
  whileShown([&] {
    EXPECT_EQ(node(204)->value(), 0);
    EXPECT_FALSE(node(205)->enabled());
  });
  TBXUIClick("", "Enable Debug Mode");
  std::string shownFolder;
  whileShown([&] {
    // Checked while the dialog is still open, so the click itself must have switched logging on.
    EXPECT_EQ(debugMode(), debugModeOn);
    EXPECT_TRUE(dynamic_cast<NSControl *>(native()->control(205))->isEnabled());
    shownFolder = text(dynamic_cast<NSControl *>(native()->control(206))->stringValue().get());
  });
  TBXUIClick("", "Include Extra Information");
  whileShown([] { EXPECT_TRUE(extraDebugInfo()); });
  TBXUIClick("", "Cancel");
  dialog.show(&tab);
  EXPECT_EQ(debugMode(), debugModeOn) << "kept after Cancel";
  EXPECT_TRUE(extraDebugInfo());
  // Keeps the next comparison meaningful: two empty folder names would also be equal.
  EXPECT_FALSE(shownFolder.empty());
  EXPECT_EQ(shownFolder, utf8(debugLogFolderName()));
  EXPECT_EQ(readPrefs(), before) << "Cancel stores nothing";

  // Unchecking switches logging off and disables the extra information again.
  whileShown([&] { EXPECT_EQ(node(204)->value(), 1); });
  // The box started checked because logging was still on from the first showing, so this click
  // turns it off.
  TBXUIClick("", "Enable Debug Mode");
  whileShown([&] {
    EXPECT_EQ(debugMode(), debugModeOff);
    EXPECT_FALSE(dynamic_cast<NSControl *>(native()->control(205))->isEnabled());
  });
  TBXUIClick("", "Cancel");
  dialog.show(&tab);
  EXPECT_EQ(debugMode(), debugModeOff);
}

TEST_F(ConfigurationDialogTest, CancelLeavesTheFileAsItWas) {
  writePrefs(kFixturePrefs);
  startHost();
  // The time stamp is compared as well as the text, since a rewrite with identical contents would
  // otherwise go unnoticed.
  const std::string stamp = modificationStamp(prefsFile());
  focusField(207);
  TBXUIType("", "changed.example.invalid");
  TBXUIClick("", "Add Help Comments to External Functions");
  TBXUIClick("", "Cancel");
  dialog.show(nullptr);
  EXPECT_FALSE(dialog.configAccepted());
  EXPECT_EQ(readPrefs(), kFixturePrefs);
  EXPECT_EQ(modificationStamp(prefsFile()), stamp);
}

// OK writes the keys of the controls even if nothing was touched and the file lacked them. This
// also normalises values: the NTLM the pop-up does not offer is shown as None and comes back as
// "None".
TEST_F(ConfigurationDialogTest, OKWithoutChangesRewritesEveryKeyShown) {
  writePrefs(prefsLines({"AuthType=\"NTLM\"", "Password=\"\"", "ClearAll=1",
                         "Clears=\"To<CR>Subject\"", "DNSIP=\"192.0.2.1\"", "CharSet=\"\""}));
  startHost();
  TBXUIKey("", "Return");
  dialog.show(nullptr);
  EXPECT_TRUE(dialog.configAccepted());
  expectGolden("configuration-ok-unchanged.txt", readPrefs());
  PluginPrefsEx store;
  loadStore(store);
  EXPECT_EQ(utf8(store.stringPref(u("AuthType"))), "None");
  EXPECT_EQ(utf8(store.stringPref(u("DNSIP"))), "192.0.2.1") << "a key without a control stays";
  ucstringlist clears;
  store.listPref(u("Clears"), &clears);
  // The boxes were disabled by ClearAll, but their choices are stored all the same.
  EXPECT_EQ(clears, (ucstringlist{u("To"), u("Subject")}));
  EXPECT_TRUE(store.booleanPref(u("ClearAll")));
  EXPECT_EQ(utf8(store.stringPref(u("CharSet"))), "");
  // The file had no Port, so the default the field displayed is now written out.
  EXPECT_EQ(store.integerPref(u("Port")), 25);
  // The fixture for this test sets just a few keys; the rest can exist only because OK wrote them.
  for (const char *key :
       {"Host",        "From",       "ReplyTo",        "Subject",      "Priority",   "AddHelp",
        "Timeout",     "LineBreak",  "TextHeader",     "TextFooter",   "HTMLHeader", "HTMLFooter",
        "Attachments", "HTMLImages", "EmailHeaders",   "ContentTypes", "Username",   "Password",
        "TLSType",     "PopupSent",  "BreakOnBadRcpt", "Port"})
    EXPECT_TRUE(store.prefExists(u(key))) << key;
}

// One pass through several pages, with the stored form of each value checked afterwards. Some are
// stored differently from how they were entered: curly quotes become straight, "12abc" becomes 12,
// and the Korean set's name gets hyphens.
TEST_F(ConfigurationDialogTest, OKStoresWhatTheUserChose) {
  writePrefs(kFixturePrefs);
  startHost();
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#211", {"High (2)"}));
  focusField(208);
  // The literal is split after the opening quote mark because a hex escape takes in every hex
  // digit that follows, and the A of "Anna" is one. The closing mark is followed by a space and
  // needs no split.
  TBXUIType("", "\xE2\x80\x9C"
                "Anna\xE2\x80\x9D <anna@example.invalid>");
  focusField(210);
  // Only the leading digits count, so 12 is stored as the timeout. The text replaces the 45 that
  // was there and is not added to it.
  TBXUIType("", "12abc");
  whileShown([&] {
    std::cerr << "before: node 210: " << utf8(node(210)->text()) << " native "
              << text(dynamic_cast<NSControl *>(native()->control(210))->stringValue().get())
              << "\n";
  });
  TBXUIClick("", "Extras");
  TBXUIClick("", "Authentication");
  focusField(224);
  // Has to come before "None (off)" is chosen, because that choice disables the password field.
  // The password and the user name are stored nevertheless.
  TBXUIType("", "s3cret-Passw0rd");
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#220", {"None (off)"}));
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#245", {"Before Connect (Alt. Port)"}));
  TBXUIClick("", "After Send");
  TBXUIClick("", "Popup \"Email Sent Successfully.\" or Error Dialog");
  // The fixture has ClearAll on, so this click turns it off; the popup box above starts off and is
  // turned on.
  TBXUIClick("", "Clear All of the following");
  TBXUIClick("", "Advanced");
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#246", {"KS_C_5601-1987"}));
  focusField(248);
  TBXUIType("", "587");
  TBXUIClick("", "OK");
  dialog.show(nullptr);
  expectGolden("configuration-ok-changed.txt", readPrefs());

  PluginPrefsEx store;
  loadStore(store);
  EXPECT_EQ(store.integerPref(u("Priority")), 2);
  EXPECT_EQ(utf8(store.stringPref(u("From"))), "\"Anna\" <anna@example.invalid>");
  EXPECT_EQ(store.integerPref(u("Timeout")), 12);
  EXPECT_EQ(utf8(store.stringPref(u("AuthType"))), "None");
  EXPECT_EQ(utf8(store.stringPref(u("Username"))), "anna") << "kept as typed";
  // passwordPref gives the password back in plain form, while the raw file must not contain it.
  EXPECT_EQ(utf8(store.passwordPref(u("Password"))), "s3cret-Passw0rd");
  EXPECT_EQ(readPrefs().find("s3cret"), std::string::npos) << "stored scrambled";
  EXPECT_EQ(utf8(store.stringPref(u("TLSType"))), "BeforeConnect");
  EXPECT_TRUE(store.booleanPref(u("PopupSent")));
  EXPECT_FALSE(store.booleanPref(u("ClearAll")));
  ucstringlist clears;
  store.listPref(u("Clears"), &clears);
  EXPECT_EQ(clears, (ucstringlist{u("To"), u("Subject")})) << "ClearAll changes no box";
  EXPECT_EQ(utf8(store.stringPref(u("CharSet"))), "KS-C-5601-1987");
  // The stored name has to mean something to the code that reads it later: it must map to the same
  // set as "KOREAN".
  EXPECT_EQ(stringToCharSet(ucstringToUTF8String(store.stringPref(u("CharSet")))),
            stringToCharSet("KOREAN"));
  // Guards the line above, which would also hold if both names were simply unknown and mapped to
  // the same result.
  EXPECT_NE(stringToCharSet("KS-C-5601-1987"), stringToCharSet("no such set"));
  EXPECT_EQ(store.integerPref(u("Port")), 587);

  // "<No Default>" is stored as an empty character set.
  TBXUIClick("", "Advanced");
  // The second showing starts from what the first one stored, so choosing this item has to replace
  // a real character set.
  TBXUIQueue(act(TBXUIActionKind::ChooseFromList, "#246", {"<No Default>"}));
  TBXUIKey("", "Return");
  dialog.show(nullptr);
  loadStore(store);
  // The key must be present and empty; an absent key would give the same empty string in the next
  // check.
  EXPECT_TRUE(store.prefExists(u("CharSet")));
  EXPECT_EQ(utf8(store.stringPref(u("CharSet"))), "");
}

// The pop-up has no item for this set and starts without a selection. OK must then leave the key
// alone, or opening the dialog and confirming it would lose a setting the user never saw.
TEST_F(ConfigurationDialogTest, ACharacterSetThePopUpLacksStaysUntilAnItemIsChosen) {
  writePrefs("CharSet=\"ISO-8859-7\"");
  startHost();
  TBXUIKey("", "Return");
  dialog.show(nullptr);
  PluginPrefsEx store;
  loadStore(store);
  EXPECT_EQ(utf8(store.stringPref(u("CharSet"))), "ISO-8859-7");
}

// In this edition show returns at once with an empty text, and pluginAppPrefs answers with the
// explanation instead of opening anything.
TEST_F(ConfigurationDialogTest, AServerEditionShowsNothing) {
  writePrefs(kFixturePrefs);
  startHost(3);
  // Queued as bait: a window opened by mistake would use it up, so one action still pending proves
  // that none ran.
  TBXUIKey("", "Return");
  EXPECT_EQ(utf8(dialog.show(nullptr)), "");
  EXPECT_EQ(utf8(pluginAppPrefs(u("Basics"))),
            "You cannot open the Configuration Dialog with this Tabrix Product (Server, Web Gate "
            "Engine).");
  EXPECT_EQ(TBXUIPendingCount(), 1u) << "no window took the action";
  // Drops the unused key press, which could otherwise go to the next window that opens.
  TBXUIReset();
  EXPECT_EQ(readPrefs(), kFixturePrefs);
}

TEST_F(ConfigurationDialogTest, WithoutAStoreNoWindowIsBuiltAndTheLogSaysWhy) {
  // Logging has to be on first, because the reason for the failure is looked up in the log.
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  // No host started: the configuration variables do not exist.
  EXPECT_NE(utf8(dialog.createDialog(u(""))), "");
  EXPECT_EQ(dialog.configDialog(), nullptr);
  const std::string logs = debugLogs();
  // Either message will do, as the lock and the preferences variable are both missing when no host
  // runs and the test does not fix which is noticed first.
  EXPECT_TRUE(logs.find("Could not get Plugin Config Lock: ") != std::string::npos ||
              logs.find("Could not get PluginPrefs Config Var: ") != std::string::npos)
      << logs;
}

// If the window cannot be built, the user gets a message that may stay open for a long time. The
// configuration lock has to be released before that, or other threads would be kept from the
// settings meanwhile.
TEST_F(ConfigurationDialogTest, AWindowThatCannotBeBuiltIsReportedWithoutHoldingTheLock) {
  writePrefs(kFixturePrefs);
  startHost();
  // The dialog's window cannot be built; the message about it can.
  int made = 0;
  // Declared before the replacement is installed because the lambda calls it by reference, and the
  // value arrives only as the result of that very call.
  DWCocoaWindowMaker previous;
  previous = setDWCocoaWindowMaker([&](DynamicWindow *controller) {
    // The first window asked for is the dialog, which gets an empty reference. The second is the
    // message, made == 1 by then, and goes to the real maker.
    return made++ == 0 ? NSRef<DWCocoaWindow *>() : previous(controller);
  });
  std::string message;
  bool lockFree = false;
  whileShown([&] {
    message = messageText();
    // Another thread gets the lock while the message waits for the user.
    std::thread([&] {
      // Tried from a second thread, so that a lock still held by the dialog's thread would show up
      // as not obtainable. Joining the thread first makes lockFree ready to read.
      PluginConfigLockGuard lock(100);
      lockFree = lock.held();
    }).join();
  });
  TBXUIKey("", "Return");
  EXPECT_EQ(utf8(dialog.show(nullptr)), "Could not build configuration dialog.");
  // The replacement refers to locals of this test, so it must be taken out before the test
  // returns.
  setDWCocoaWindowMaker(previous);
  EXPECT_EQ(message, "Could not build configuration dialog.");
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(dialog.configDialog(), nullptr);
  EXPECT_EQ(readPrefs(), kFixturePrefs);
}

// Logging runs with extra information switched on, the most talkative setting, while a password is
// typed and stored. Neither the typed text nor its stored form may turn up in the log.
TEST_F(ConfigurationDialogTest, ThePasswordIsTypedIntoASecureFieldAndNeverReachesTheLog) {
  writePrefs(kFixturePrefs);
  startHost();
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  setExtraDebugInfo(true);
  const ucstring tab = u("Authentication");
  bool secure = false;
  // The cast succeeds only for a secure text field, so a plain one in its place leaves the flag
  // false.
  whileShown(
      [&] { secure = dynamic_cast<NSSecureTextField *>(native()->control(224)) != nullptr; });
  focusField(224);
  TBXUIType("", "s3cret-Passw0rd");
  TBXUIKey("", "Return");
  dialog.show(&tab);
  EXPECT_TRUE(secure);
  PluginPrefsEx store;
  loadStore(store);
  EXPECT_EQ(utf8(store.passwordPref(u("Password"))), "s3cret-Passw0rd");
  // The same key read as an ordinary string gives the scrambled form, which is then searched for
  // in the log as well.
  const std::string scrambled = utf8(store.stringPref(u("Password")));
  // An empty string is found in any text, so the last search would fail for the wrong reason; the
  // test stops here instead.
  ASSERT_FALSE(scrambled.empty());
  const std::string logs = debugLogs();
  // Without any log the two searches below would pass and prove nothing.
  EXPECT_FALSE(logs.empty());
  EXPECT_EQ(logs.find("s3cret"), std::string::npos);
  EXPECT_EQ(logs.find(scrambled), std::string::npos);
}

} // namespace
} // namespace dw_native_test
