// The configuration dialog's list pages and add sub-dialogs, its web address, and snapshots of
// every page, run modally through scripted actions.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/mailplugin/gui/ConfigurationDialogTestSupport.h"
#include "tests/mailplugin/support/PanelTestDriver.h"

namespace dw_native_test {
namespace {

// Two attachments, one image, two headers and one content type; <CR> separates the rows within a
// value. The tests below count on these sizes and on the order of the rows.
const std::string kListFixture = prefsLines(
    {"Attachments=\"/srv/a.pdf<CR>/srv/b.pdf\"", "HTMLImages=\"/srv/logo.png\"",
     "EmailHeaders=\"X-Tag=blue<CR>X-Mood=calm\"", "ContentTypes=\".pdf=application/pdf\""});

class ConfigurationLists : public ConfigurationDialogTest {
protected:
  // Loads a new store on each call, so it returns what the dialog wrote to the preferences and not
  // what its controls hold.
  ucstringlist storedList(const char *key) const {
    PluginPrefsEx store;
    store.load(true);
    ucstringlist items;
    store.listPref(u(key), &items);
    return items;
  }
  // Checks the text of the message in front, then answers it with the button.
  void answerMessage(const std::string &expected, const char *button) {
    // The check is queued and runs later, inside dialog.show, when the parameter is long gone; the
    // lambda therefore keeps its own copy of the text.
    whileShown([expected] { EXPECT_EQ(messageText(), expected); });
    TBXUIClick("", button);
  }
  // Moves the focus into a field of the sub-dialog in front with its text selected: Tab and
  // Backtab select what they enter.
  void selectNameField() {
    // 200 is the name field and 201 the one after it. Going through 201 gives the same result
    // wherever the focus was, and the next text typed replaces the old name.
    TBXUIClick("", "#201");
    TBXUIKey("", "Backtab");
  }
};

// The panel answers wait in a queue of their own and are used in order: the first Add gets the
// report, the second is cancelled and adds nothing, and the Add on Inline Images gets the logo.
TEST_F(ConfigurationLists, AddOnTheAttachmentPagesTakesThePathThePanelGives) {
  writePrefs("Attachments=\"/srv/files/terms.pdf\"");
  startHost();
  const fs::path report = scratch.root() / "files" / "quarterly report.pdf";
  const fs::path logo = scratch.root() / "files" / "logo.png";
  tbx_test::writeFile(report, "%PDF-1.4\n");
  tbx_test::writeFile(logo, "png");
  const ucstring tab = u("Attachments");
  TBXUIClick("", "Add");
  tbx_test::queueChoice(report.string());
  TBXUIClick("", "Add");
  tbx_test::queueCancel();
  TBXUIClick("", "Inline Images");
  TBXUIClick("", "Add");
  tbx_test::queueChoice(logo.string());
  // Capturing by reference works here because dialog.show runs the queued actions before these
  // locals go out of scope.
  whileShown([&] {
    EXPECT_EQ(node(217)->items(), (ucstringlist{u("/srv/files/terms.pdf"), u(report.string())}));
    EXPECT_EQ(node(218)->items(), ucstringlist{u(logo.string())});
  });
  TBXUIClick("", "OK");
  // Everything above is only queued. This call opens the dialog, plays the script and returns once
  // OK has closed the window, so the stored lists can be read only after it.
  dialog.show(&tab);
  EXPECT_EQ(storedList("Attachments"),
            (ucstringlist{u("/srv/files/terms.pdf"), u(report.string())}));
  EXPECT_EQ(storedList("HTMLImages"), ucstringlist{u(logo.string())});
}

// A refused entry leaves the sub-dialog open with its fields untouched, so a single Add covers the
// blank name, four reserved names, the inner space and finally the accepted header.
TEST_F(ConfigurationLists, TheHeaderSubDialogRefusesReservedNamesAndSpacesAndTrimsTheRow) {
  startHost();
  const ucstring tab = u("Email Headers");
  const std::string reserved =
      "You cannot set any of the following headers from here:\rTo, From, Subject, Date, "
      "Message-ID, CC, BCC, Content-Type, Content-Transfer-Encoding, X-Priority, or Reply-To";
  TBXUIClick("", "Add");
  whileShown([] {
    EXPECT_EQ(text(NSApp->keyWindow()->title().get()), "Add Email Header...");
    EXPECT_EQ(keyDialogText(701), "Enter the name (without spaces) and the value:");
  });
  TBXUIClick("", "OK");
  answerMessage("The Name Field cannot be blank.", "OK");
  // The spellings differ in case from the list in the message, so "subject" and "SUBJECT" must
  // both match Subject. selectNameField comes first each time, or the names would run together.
  for (const char *name : {"subject", "SUBJECT", "Reply-To", "x-priority"}) {
    selectNameField();
    TBXUIType("", name);
    TBXUIClick("", "OK");
    answerMessage(reserved, "OK");
  }
  selectNameField();
  TBXUIType("", "X Tag");
  TBXUIClick("", "OK");
  answerMessage("You cannot have spaces in the Name Field.", "OK");
  whileShown([] {
    EXPECT_EQ(text(NSApp->keyWindow()->title().get()), "Add Email Header...") << "still open";
    EXPECT_EQ(keyDialogText(200), "X Tag") << "the fields as they were";
  });
  selectNameField();
  // Spaces around the name are trimmed before the check for spaces, so this passes where "X Tag"
  // did not. The value is trimmed too but may keep its inner space, giving the row "X-Tag=blue
  // sky".
  TBXUIType("", "  X-Tag  ");
  TBXUIKey("", "Tab");
  TBXUIType("", "  blue sky  ");
  TBXUIClick("", "OK");
  // Cancel adds nothing.
  TBXUIClick("", "Add");
  TBXUIClick("", "#200");
  TBXUIType("", "X-Other");
  TBXUIClick("", "Cancel");
  whileShown([&] { EXPECT_EQ(node(219)->items(), ucstringlist{u("X-Tag=blue sky")}); });
  TBXUIClick("", "OK");
  dialog.show(&tab);
  EXPECT_EQ(storedList("EmailHeaders"), ucstringlist{u("X-Tag=blue sky")});
}

// "pdf" is stored as ".pdf", while ".doc", typed with its dot, does not get a second one.
TEST_F(ConfigurationLists, TheContentTypeSubDialogPutsTheDotInFront) {
  startHost();
  const ucstring tab = u("content-types");
  TBXUIClick("", "Add");
  whileShown([] {
    EXPECT_EQ(text(NSApp->keyWindow()->title().get()), "Add Content-Type...");
    EXPECT_EQ(keyDialogText(701), "Enter the File Extension and Content-Type:");
  });
  TBXUIClick("", "OK");
  answerMessage("The File Extension Field cannot be blank.", "OK");
  selectNameField();
  TBXUIType("", "p df");
  TBXUIClick("", "OK");
  answerMessage("You cannot have spaces in the File Extension Field.", "OK");
  selectNameField();
  TBXUIType("", "pdf");
  TBXUIKey("", "Tab");
  TBXUIType("", "application/pdf");
  // Return accepts the sub-dialog just as its OK button does; the row it adds is checked in the
  // stored list at the end.
  TBXUIKey("", "Return");
  TBXUIClick("", "Add");
  TBXUIClick("", "#200");
  TBXUIType("", ".doc");
  TBXUIKey("", "Tab");
  TBXUIType("", "application/msword");
  TBXUIClick("", "OK");
  // Escape cancels.
  TBXUIClick("", "Add");
  TBXUIClick("", "#200");
  TBXUIType("", "subject");
  TBXUIKey("", "Escape");
  // Escape closed only the sub-dialog. This OK belongs to the configuration dialog and stores the
  // two rows added before it.
  TBXUIClick("", "OK");
  dialog.show(&tab);
  EXPECT_EQ(storedList("ContentTypes"),
            (ucstringlist{u(".pdf=application/pdf"), u(".doc=application/msword")}));
}

// No preferences are written first, so the four lists start empty. Both buttons must then answer
// with the same explanation and not ask for confirmation.
TEST_F(ConfigurationLists, RemoveAndClearAllOnAnEmptyListOnlyExplain) {
  startHost();
  const struct {
    const char *tab;
    const char *noRows;
  } pages[] = {
      {"Attachments", "There are no Attachments defined."},
      {"Inline Images", "There are no Inline Images defined."},
      {"Email Headers", "There are no Email Headers defined."},
      {"Content-Types", "There are no Content-Types defined."},
  };
  for (const auto &page : pages) {
    SCOPED_TRACE(page.tab);
    const ucstring tab = u(page.tab);
    // The pages use the same button captions, so the page opened by its tab name decides which
    // Remove is pressed.
    TBXUIClick("", "Remove");
    answerMessage(page.noRows, "OK");
    TBXUIClick("", "Clear All");
    answerMessage(page.noRows, "OK");
    TBXUIKey("", "Escape");
    dialog.show(&tab);
  }
}

TEST_F(ConfigurationLists, RemoveWithoutASelectedRowOnlyExplains) {
  writePrefs(kListFixture);
  startHost();
  const struct {
    const char *tab;
    const char *nothingSelected;
  } pages[] = {
      {"Attachments", "Please select an Attachment to Remove."},
      {"Inline Images", "Please select an Inline Image to Remove."},
      {"Email Headers", "Please select an Email Header to Remove."},
      {"Content-Types", "Please select a Content-Type to Remove."},
  };
  for (const auto &page : pages) {
    SCOPED_TRACE(page.tab);
    const ucstring tab = u(page.tab);
    TBXUIClick("", "Remove");
    answerMessage(page.nothingSelected, "OK");
    // Closes with OK and not Escape: had a row been removed by mistake, it would now be missing
    // from the file and the sizes below would show it.
    TBXUIClick("", "OK");
    dialog.show(&tab);
  }
  EXPECT_EQ(storedList("Attachments").size(), 2u);
  EXPECT_EQ(storedList("HTMLImages").size(), 1u);
  EXPECT_EQ(storedList("EmailHeaders").size(), 2u);
  EXPECT_EQ(storedList("ContentTypes").size(), 1u);
}

TEST_F(ConfigurationLists, RemoveAndClearAllAskFirstAndActOnlyOnYes) {
  writePrefs(kListFixture);
  startHost();
  TBXUIClick("", "Attach/Images");
  // Rows count from 0, so row 1 of the two attachments is /srv/b.pdf. The row is selected once for
  // both Removes, which means the selection has to survive the answer No.
  TBXUIQueue(act(TBXUIActionKind::SelectRow, "#217", {}, 1));
  TBXUIClick("", "Remove");
  answerMessage("Are you sure you want to remove the Attachment:\r/srv/b.pdf", "No");
  TBXUIClick("", "Remove");
  answerMessage("Are you sure you want to remove the Attachment:\r/srv/b.pdf", "Yes");
  TBXUIClick("", "Inline Images");
  TBXUIClick("", "Clear All");
  answerMessage("Are you sure you want to remove all Inline Images?", "Yes");
  TBXUIClick("", "Extras");
  TBXUIQueue(act(TBXUIActionKind::SelectRow, "#219", {}, 0));
  TBXUIClick("", "Remove");
  // The question names only the part before the equals sign: the row "X-Tag=blue" is asked about
  // as "X-Tag".
  answerMessage("Are you sure you want to remove the Email Header:\rX-Tag", "Yes");
  TBXUIClick("", "Clear All");
  answerMessage("Are you sure you want to remove all Email Headers?", "No");
  TBXUIClick("", "Content-Types");
  TBXUIQueue(act(TBXUIActionKind::SelectRow, "#226", {}, 0));
  TBXUIClick("", "Remove");
  answerMessage("Are you sure you want to remove the Content-Type:\r.pdf", "No");
  TBXUIClick("", "Clear All");
  answerMessage("Are you sure you want to remove all Content-Types?", "Yes");
  TBXUIClick("", "OK");
  // No tab name is given, so the script itself has to click its way from the first page to each
  // list.
  dialog.show(nullptr);
  EXPECT_EQ(storedList("Attachments"), ucstringlist{u("/srv/a.pdf")});
  EXPECT_TRUE(storedList("HTMLImages").empty());
  EXPECT_EQ(storedList("EmailHeaders"), ucstringlist{u("X-Mood=calm")});
  EXPECT_TRUE(storedList("ContentTypes").empty());
}

// The desktop's opener replaced by a script that appends each address it gets to a file.
TEST_F(ConfigurationLists, TheWebAddressOnTheAboutPageOpensInTheBrowser) {
  const fs::path bin = scratch.root() / "bin";
  const fs::path opened = scratch.root() / "opened.txt";
  tbx_test::writeFile(bin / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  // The script must be executable, or it could not be started in place of the real opener.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // PATH now holds only this folder, so no installed opener can be found. The script still runs,
  // as it names its shell by full path and printf is built into the shell.
  scratch.set("PATH", bin.string());
  startHost();
  const ucstring tab = u("About");
  whileShown([&] {
    EXPECT_EQ(utf8(node(780)->hint()), "Click to open in your Web Browser.");
    EXPECT_TRUE(node(780)->hasFeature(dwFeatureLabelHyperlink));
  });
  TBXUIClick("", "https://www.example.com/");
  TBXUIKey("", "Escape");
  dialog.show(&tab);
  // The opener runs on its own; wait generously for its line.
  std::string text;
  // Up to 3000 tries of 10 ms make about 30 seconds. Waiting for the line break and not just for
  // some text avoids comparing a line that is only half written.
  for (int attempt = 0; attempt < 3000 && text.find('\n') == std::string::npos; ++attempt) {
    std::ifstream file(opened);
    text.assign(std::istreambuf_iterator<char>(file), {});
    if (text.find('\n') == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, "https://www.example.com/\n");
}

// Each snapshot queues two actions, one noting the window's size and one writing the picture. The
// pictures are measured together at the end, and 14 pages plus two sub-dialogs give 16 lines to
// compare.
TEST_F(ConfigurationLists, SnapshotsOfEveryPageAndTheSubDialogsHaveTheirWindowsSize) {
  startHost();
  const fs::path folder = fs::path(TBX_BUILD_DIR) / "snapshots";
  fs::create_directories(folder);
  // The Python program prints width and height of each picture on a line of its own, in the order
  // of the paths added to this list.
  std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                   "import sys\nfrom PIL import Image\nfor path in "
                                   "sys.argv[1:]:\n  print(*Image.open(path).size)"};
  std::string expected;
  auto snapshot = [&](const std::string &name) {
    std::string file = name;
    // "Email Headers add" becomes "configuration-Email-Headers-add.png". A slash left in a name
    // would be taken for a folder.
    std::replace(file.begin(), file.end(), ' ', '-');
    std::replace(file.begin(), file.end(), '/', '-');
    const std::string path = (folder / ("configuration-" + file + ".png")).string();
    // Removes the picture of an earlier run, so that a snapshot that was not taken cannot pass
    // with an old file.
    fs::remove(path);
    whileShown([&expected] {
      const NSRect frame = NSApp->keyWindow()->frame();
      // Builds the same form the Python program prints, such as "640 480" and a line break, so the
      // two texts can be compared whole.
      expected += std::to_string(long(frame.size.width)) + " " +
                  std::to_string(long(frame.size.height)) + "\n";
    });
    TBXUIQueue(act(TBXUIActionKind::Snapshot, "", {path}));
    // Paths are collected while the script is queued and sizes while it runs, but both follow the
    // order of the snapshot calls, so line and picture stay matched.
    args.push_back(path);
  };
  for (const char *page : {"Basics", "Text Header", "Text Footer", "HTML Header", "HTML Footer",
                           "Attachments", "Inline Images", "Email Headers", "Content-Types",
                           "Authentication", "After Send", "Advanced", "About", "Debug"}) {
    const ucstring tab = u(page);
    snapshot(page);
    if (std::string(page) == "Email Headers" || std::string(page) == "Content-Types") {
      TBXUIClick("", "Add");
      snapshot(std::string(page) + " add");
      TBXUIClick("", "Cancel");
    }
    TBXUIKey("", "Escape");
    dialog.show(&tab);
  }
  const auto sizes = tbx_test::runPeer(args);
  EXPECT_EQ(sizes.output, expected) << sizes.errors;
}

} // namespace
} // namespace dw_native_test
