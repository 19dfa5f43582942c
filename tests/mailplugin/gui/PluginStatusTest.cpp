// The status window: what it shows before, while and after it is open, its title, the Cancel
// button pressed during a pump of its modal session, the position its close box keeps in the
// preferences file, and the calls sending mail makes through the installed window.
#include "mailplugin/gui/Plugin_Status.h"

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/ConfigurationServices.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "mailplugin/statuscalls/PluginStatusCalls.h"
#include "mailplugin/transport/StatusWindowCalls.h"
#include "tests/mailplugin/gui/NativeDialogTestSupport.h"

namespace dw_native_test {
namespace {

// Drives a StatusWindow through headless native dialogs and checks both what the object reports
// and what its native panel displays. The fixture installs the services and the host edition
// before each test and takes them down afterwards, since much of that state belongs to the
// process. User input arrives in two ways: an action delivered straight to the panel, or a click
// or key that waits in a queue until a modal session is pumped. The last test works on the
// process's own window instead, through the installed calls.
const char *const kTitle = "Mailvane Plus Status";

class PluginStatus : public ::testing::Test {
protected:
  void SetUp() override {
    startHeadlessDialogs(scratch);
    startHost(1);
  }
  void TearDown() override {
    // Looked at before TBXUIReset() below, which empties the queue. A test that leaves a click
    // waiting on purpose has to reset the queue itself.
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    status.hide();
    TBXUIReset();
    pluginConfigShutdown();
    // Assigning default objects takes out what startHost() installed; these are process-wide and
    // would otherwise reach the next test.
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    setDebugMode(debugModeOff, u(""), u(""), u(""));
  }
  // The host edition: 1 a desktop, 3 a server.
  void startHost(uint8_t product) {
    installPreferencesServices();
    installConfigurationServices();
    // The edition is handed over at initialisation, which is why the server test shuts the
    // configuration down before it calls startHost(3).
    pluginConfigInit(57, product, u("Tabrix 16.0.1"));
  }
  DynamicCocoaWindow_Mailvane_Plus *native() const {
    // Null when the status window has no native window of this class. The helpers below
    // dereference the result unchecked, so they need a built window; a hidden one will do, as
    // hide() keeps the native panel.
    return dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(
        DWCocoaWindows::shared(false)->windowFor(status.statusWindow()));
  }
  NSWindow *panel() const { return native()->window(); }
  std::string label(long id) const {
    // As the tests use them, control 101 is the main text, 102 the progress bar, 103 the
    // percentage, 104 the detail text and 105 the Cancel button.
    return text(dynamic_cast<NSControl *>(native()->control(id))->stringValue().get());
  }
  NSButton *cancelButton() const { return dynamic_cast<NSButton *>(native()->control(105)); }
  NSProgressIndicator *bar() const {
    return dynamic_cast<NSProgressIndicator *>(native()->control(102));
  }
  void deliver(TBXUIAction action) {
    std::string failure;
    EXPECT_TRUE(TBXUIDeliver(action, panel(), failure)) << failure;
  }

  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  // Declared after scratch, so it is destroyed first and the scratch environment outlives the
  // window.
  StatusWindow status;
};

TEST_F(PluginStatus, ItStartsIdleAndShowsUpdatesOnlyWhileOpen) {
  EXPECT_EQ(utf8(status.text()), "Idle.");
  EXPECT_FALSE(status.isOpen());
  status.updateStatus(u("Connecting..."), u("smtp.example.invalid"), 10);
  EXPECT_EQ(utf8(status.text()), "Idle.") << "dropped while not built";
  EXPECT_EQ(status.progress(), 0);

  status.show();
  ASSERT_TRUE(status.isOpen());
  ASSERT_NE(native(), nullptr);
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_EQ(text(panel()->title().get()), kTitle);
  EXPECT_EQ(label(101), "Idle.");
  EXPECT_EQ(label(104), "");
  // The 10 passed before the window opened has left no trace.
  EXPECT_EQ(label(103), "0%");
  EXPECT_FALSE(cancelButton()->isEnabled());
  EXPECT_EQ(text(cancelButton()->title().get()), "Cancel");

  status.updateStatus(u("Sending Email Data..."), u("Part 1 of 2"), -1);
  EXPECT_EQ(label(101), "Sending Email Data...");
  EXPECT_EQ(label(104), "Part 1 of 2");
  EXPECT_EQ(label(103), "") << "indeterminate";
  EXPECT_TRUE(bar()->isIndeterminate());
  // Coming from -1, this must both end the indeterminate state and set the value, so the bar is
  // checked for each.
  status.updateStatus(u("Done."), u(""), 100);
  EXPECT_EQ(label(103), "100%");
  EXPECT_FALSE(bar()->isIndeterminate());
  EXPECT_EQ(bar()->doubleValue(), 100);

  DynamicWindow *built = status.statusWindow();
  status.show();
  EXPECT_EQ(status.statusWindow(), built) << "a second show does nothing";

  status.hide();
  EXPECT_FALSE(status.isOpen());
  EXPECT_FALSE(panel()->isVisible());
  // The window is still built here, only hidden, so being open is what decides whether an update
  // counts. Reopening therefore shows the last accepted one, Done. at 100%.
  status.updateStatus(u("Dropped"), u("also dropped"), 50);
  EXPECT_EQ(utf8(status.text()), "Done.");
  EXPECT_EQ(status.progress(), 100);
  status.show();
  EXPECT_EQ(status.statusWindow(), built) << "the same window again";
  EXPECT_EQ(label(101), "Done.");
  EXPECT_EQ(label(103), "100%");
}

TEST_F(PluginStatus, TheTitleIsTheTrimmedCustomTitleOrTheStandardOne) {
  status.setCustomTitle(u("  Sending to smtp.example.invalid "));
  EXPECT_EQ(utf8(status.customTitle()), "Sending to smtp.example.invalid");
  status.show();
  EXPECT_EQ(text(panel()->title().get()), "Sending to smtp.example.invalid");
  // Set while the window is open, so the panel's title has to follow at once, without another
  // show().
  status.setCustomTitle(u("Mailvane Plus - mail.example.invalid"));
  EXPECT_EQ(text(panel()->title().get()), "Mailvane Plus - mail.example.invalid");
  // Trimming leaves nothing, and an empty custom title selects the standard one.
  status.setCustomTitle(u("   "));
  EXPECT_EQ(utf8(status.customTitle()), "");
  EXPECT_EQ(text(panel()->title().get()), kTitle);
}

TEST_F(PluginStatus, AClosedWindowReportsNothing) {
  // Starting at -1 proves that a closed window writes zeros rather than leaving the arguments
  // alone.
  int left = -1, top = -1;
  status.getCoords(&left, &top);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  // Either pointer may be null; the call just has to return.
  status.getCoords(nullptr, nullptr);
  status.show();
  status.move(150, 200);
  status.getCoords(&left, &top);
  EXPECT_EQ(left, 150);
  EXPECT_EQ(top, 200);
  status.enableCancelButton();
  EXPECT_TRUE(status.cancelButtonEnabled());
  status.hide();
  EXPECT_FALSE(status.cancelButtonEnabled()) << "false whenever closed";
  status.getCoords(&left, &top);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
}

TEST_F(PluginStatus, AServerEditionNeverShowsIt) {
  pluginConfigShutdown();
  startHost(3);
  // The server edition is refused before anything is built, so there is no window object
  // afterwards either.
  status.show();
  EXPECT_FALSE(status.isOpen());
  EXPECT_EQ(status.statusWindow(), nullptr);
}

TEST_F(PluginStatus, CancelPressedDuringAPumpIsKeptUntilTheButtonIsReset) {
  status.show();
  status.enableCancelButton();
  EXPECT_TRUE(cancelButton()->isEnabled());
  status.beginModal();
  // Only queued here, addressed by window title and button label; runModal() handles it because
  // beginModal() has opened a session.
  TBXUIClick(kTitle, "Cancel");
  status.runModal();
  EXPECT_TRUE(status.cancelled());
  EXPECT_EQ(text(cancelButton()->title().get()), "Cancelling...");
  EXPECT_FALSE(cancelButton()->isEnabled());
  EXPECT_FALSE(status.cancelButtonEnabled());
  EXPECT_TRUE(status.isOpen());
  EXPECT_TRUE(panel()->isVisible()) << "Cancel does not close the window";
  status.endModal();

  // Enabling is what resets an earlier cancel: the flag is cleared and the label goes back from
  // Cancelling... to Cancel.
  status.enableCancelButton();
  EXPECT_FALSE(status.cancelled());
  EXPECT_EQ(text(cancelButton()->title().get()), "Cancel");
  EXPECT_TRUE(status.cancelButtonEnabled());

  status.setCancelled(true);
  status.disableCancelButton(false);
  EXPECT_TRUE(status.cancelled()) << "kept unless asked";
  EXPECT_FALSE(status.cancelButtonEnabled());
  status.disableCancelButton(true);
  EXPECT_FALSE(status.cancelled());

  // Without a session the click waits in the queue.
  status.enableCancelButton();
  TBXUIClick(kTitle, "Cancel");
  status.runModal();
  EXPECT_FALSE(status.cancelled());
  // Drops the click that was never handled; TearDown() would otherwise report it as left in the
  // queue.
  TBXUIReset();
}

TEST_F(PluginStatus, TheCloseBoxKeepsThePositionInThePreferencesFile) {
  status.createStatusWindow();
  ASSERT_NE(status.statusWindow(), nullptr);
  // Window feature 1 gives the panel a close box.
  status.statusWindow()->destroyWindow();
  status.statusWindow()->setFeatures(1);
  ASSERT_TRUE(status.statusWindow()->buildWindow(&status.mutableLayout(), 0, 0, 0, 0));
  status.show();
  status.move(230, 170);
  // Closing by the close box hides the window as hide() does, and also stores the position set by
  // move() above.
  deliver(act(TBXUIActionKind::CloseBox));
  EXPECT_FALSE(status.isOpen());
  EXPECT_FALSE(panel()->isVisible());

  // A separate reader loads the preferences anew, and the default of -1 tells a missing entry from
  // a stored one.
  PluginPrefsEx reader;
  ASSERT_TRUE(reader.load(true));
  EXPECT_EQ(reader.integerPref(u("LastStatusLeft"), -1), 230);
  EXPECT_EQ(reader.integerPref(u("LastStatusTop"), -1), 170);
}

TEST_F(PluginStatus, UpdatesAreTracedInTheDebugLog) {
  setDebugMode(debugModeOn, u("Tests"), u("1.0"), u("1.0"));
  status.updateStatus(u("Connecting..."), u("x"), 40);
  status.show();
  status.updateStatus(u("Sending Email Data..."), u("Part 1"), 40);
  // A progress of -1 is traced as the word indeterminate, while 40 above is traced as 40%.
  status.updateStatus(u("Sending Email Data..."), u("Part 2"), -1);
  const std::string logs = debugLogs();
  EXPECT_NE(logs.find("Text: Idle.; Detail: ; Progress: indeterminate"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Text: Sending Email Data...; Detail: Part 1; Progress: 40%"),
            std::string::npos);
  EXPECT_NE(logs.find("Text: Sending Email Data...; Detail: Part 2; Progress: indeterminate"),
            std::string::npos);
}

TEST_F(PluginStatus, ASnapshotOfTheWindowHasItsSize) {
  status.show();
  status.updateStatus(u("Sending Email Data..."), u("Part 1 of 2"), 40);
  const fs::path file = fs::path(TBX_BUILD_DIR) / "snapshots" / "status-window.png";
  fs::create_directories(file.parent_path());
  // An image left by an earlier run must not satisfy the test.
  fs::remove(file);
  deliver(act(TBXUIActionKind::Snapshot, "", {file.string()}));
  const NSRect frame = panel()->frame();
  // The script prints width and height with a space between and a newline after, so a frame of 400
  // by 150 has to give "400 150" and a line end. The frame includes the title bar.
  const auto size = tbx_test::runPeer({"/usr/bin/python3", "-c",
                                       "import sys\nfrom PIL import Image\n"
                                       "print(*Image.open(sys.argv[1]).size)",
                                       file.string()});
  EXPECT_EQ(size.output, std::to_string(long(frame.size.width)) + " " +
                             std::to_string(long(frame.size.height)) + "\n")
      << size.errors;
}

TEST_F(PluginStatus, SendingReachesTheProcesssWindowThroughTheInstalledCalls) {
  EXPECT_FALSE(statusWindowCalls().isOpen());
  installPluginStatusWindow();
  StatusWindowCalls &calls = statusWindowCalls();
  // Both accessors give the same object, so what is changed through one is seen through the other.
  EXPECT_EQ(&pluginStatus(), &mutablePluginStatus());
  mutablePluginStatus().show();
  EXPECT_TRUE(calls.isOpen());
  calls.enableCancelButton();
  EXPECT_TRUE(calls.cancelButtonEnabled());
  calls.updateStatus(u("Sending Email Data..."), u("Part 1"), 25);
  EXPECT_EQ(utf8(pluginStatus().text()), "Sending Email Data...");
  EXPECT_EQ(pluginStatus().progress(), 25);
  calls.setCustomTitle(u(" Mailvane Plus - smtp.example.invalid "));
  EXPECT_EQ(utf8(calls.customTitle()), "Mailvane Plus - smtp.example.invalid");
  calls.beginModal();
  // The click names the trimmed title, as the spaces passed to setCustomTitle() are not part of
  // the window's title.
  TBXUIClick("Mailvane Plus - smtp.example.invalid", "Cancel");
  calls.runModal();
  EXPECT_TRUE(calls.cancelled());
  calls.endModal();
  calls.disableCancelButton(true);
  EXPECT_FALSE(calls.cancelled());

  // Queued ahead of the call, so that the key is already waiting when the result dialog comes up.
  TBXUIKey("", "Return");
  calls.showResultDialog(u("The message was sent."));
  // The process's window outlives this test, so it is hidden and the calls are uninstalled by
  // hand; the fixture only hides its own window.
  mutablePluginStatus().hide();
  EXPECT_FALSE(calls.isOpen());
  installStatusWindowCalls(nullptr);
}

} // namespace
} // namespace dw_native_test
