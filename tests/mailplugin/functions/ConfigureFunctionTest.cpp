// Mailvane_Configure, its three steps, the Version function's configuration options and the
// host's preferences message, through an in-process host with the real preferences file and the
// configuration dialog answered by scripted actions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <AppKit/AppKit.h>

#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/text/ucstringCFString.h"
#include "tests/mailplugin/functions/EmailFunctionsHarness.h"

namespace {

using tbx_host::CalculationValue;
constexpr auto textValue = tbx_test::textValue;
constexpr auto numberValue = tbx_test::numberValue;

// A null reference becomes an empty string, so a missing title or label shows up as a failed
// comparison.
std::string text(CFStringRef string) {
  return string == nullptr ? std::string() : utf8(ucstringFromCFStringRef(string));
}

// Counts how often the functions are registered, passing each call on.
int16_t (*realRegisterFunctions)() = nullptr;
// SetUp installs the counter after the plug-in has been linked, so only registrations made from
// then on are counted.
int registrations = 0;
int16_t countingRegisterFunctions() {
  ++registrations;
  return realRegisterFunctions();
}

// Each test gets a fresh plug-in in its own scratch home. Tests queue the dialog actions first,
// then make the call that opens the dialog. After that they check the answer, the preferences
// file, or the registry the host keeps. TearDown fails a test that leaves queued actions or
// interface reports behind, so a dialog that never opened is noticed even if the answer looked
// right.
class ConfigureFunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Dialogs laid out in a fixed font on the default screen, answered by scripted actions.
    linked.scratch().set("TBX_SYSTEM_FONT", "DejaVu Sans 13");
    TBXUIReset();
    TBXSetScreens({});
    TBXSetFailingClasses({});
    installDynamicCocoaWindows();
    registrations = 0;
    // The current pointer has to be saved before it is replaced; in the other order
    // countingRegisterFunctions would call itself without end.
    realRegisterFunctions = pluginServices().registerFunctions;
    // TearDown does not put the old pointer back, because the destructor of linked resets the
    // whole services table afterwards.
    pluginServices().registerFunctions = countingRegisterFunctions;
  }
  void TearDown() override {
    // Both checks have to come before TBXUIReset, while what the test left behind can still be
    // seen.
    EXPECT_EQ(TBXUIPendingCount(), 0u) << "actions were left in the queue";
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(TBXUIReports().empty()) << TBXUIReports().front();
    TBXUIReset();
    // The destructor of linked switches off only the debug mode, so these two switches are put
    // back here to keep them from carrying over into the next test.
    setExtraDebugInfo(false);
    setUseSystemLog(false);
  }

  // The function reports its failures as text: answers that start with "ERROR:" also arrive with
  // error code 0, which is why every call made here can expect 0.
  std::string call(const std::vector<CalculationValue> &parameters,
                   const char *function = "Mailvane_Configure") {
    const tbx_host::CalculationOutcome outcome =
        linked.harness().callFunction(function, parameters);
    EXPECT_EQ(outcome.error, 0);
    return outcome.value.asText();
  }
  // Returns the whole outcome because steps, unlike the functions, report a failure through the
  // error code as well, 1552 in these tests.
  tbx_host::CalculationOutcome step(const char *name,
                                    const std::vector<CalculationValue> &parameters) {
    return linked.step(name, parameters);
  }
  std::filesystem::path prefsFile() const {
    // The variable must be set by the time this runs, since a path cannot be built from a null
    // pointer. It is read on each call, so the result follows the current scratch home.
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences" / "HLX" /
           "Mailvane Plus" / "6.0" / "Mailvane Plus Prefs";
  }
  std::string prefs() const {
    // A file not yet written reads as empty, so a before-and-after comparison also works when
    // nothing has been stored.
    return std::filesystem::exists(prefsFile()) ? tbx_test::readFile(prefsFile()) : "";
  }
  // The page the configuration dialog in front shows on its top tab control, and on an inner
  // one when given.
  static std::string shownPage(long tabControlID) {
    // Valid only while the configuration dialog is the key window, which is why it is called from
    // a queued callback. A control that is not a tab view gives "?", which matches no expected
    // page.
    auto *window = dynamic_cast<DynamicCocoaWindow_Mailvane_Plus *>(NSApp->keyWindow()->delegate());
    auto *tabs = dynamic_cast<NSTabView *>(window->control(tabControlID));
    return tabs == nullptr ? "?" : text(tabs->selectedTabViewItem()->label().get());
  }
  // Queues a look at the pages of the dialog that comes up next, and closing it with Escape.
  void expectDialogAt(std::vector<std::pair<long, std::string>> pages) {
    // Call this before the call that opens the dialog. The pages are captured by value because the
    // callback runs after this function has returned.
    TBXUICallback("", [pages] {
      EXPECT_EQ(text(NSApp->keyWindow()->title().get()), "Mailvane Plus - A Tabrix Studio Plug-in");
      for (const auto &[control, page] : pages)
        EXPECT_EQ(shownPage(control), page) << control;
    });
    // Queued after the callback, so the pages are read while the dialog is still open.
    TBXUIKey("", "Escape");
  }

  // Built before SetUp and destroyed after TearDown, so the services exist when SetUp wraps one of
  // them and the plug-in is still linked while TearDown runs.
  tbx_test::LinkedEmailFunctions linked;
};

TEST_F(ConfigureFunctionTest, TheFunctionOpensTheDialogAtItsTab) {
  expectDialogAt({{701, "Basics"}});
  EXPECT_EQ(call({}), "Configuration dialog shown.");
  // A name can also mean an inner page: Authentication is on tab control 739, reached through
  // Extras on the top control 701. The answer quotes the name trimmed, in the case it was typed.
  expectDialogAt({{701, "Extras"}, {739, "Authentication"}});
  EXPECT_EQ(call({textValue(" Authentication ")}),
            "Configuration dialog shown. (Initial tab: Authentication)");
  EXPECT_EQ(TBXUIPendingCount(), 0u);
}

TEST_F(ConfigureFunctionTest, ThePreferencesMessageOpensTheDialogAtItsDefaultTab) {
  expectDialogAt({{701, "Basics"}});
  linked.harness().host().sendPreferences(linked.plugin());
  EXPECT_EQ(TBXUIPendingCount(), 0u) << "the dialog took its actions";
}

TEST_F(ConfigureFunctionTest, TheDebugSwitchesAreSetAndReadByTheirNames) {
  // Option and preference names are matched loosely: " set " is trimmed, "GET" and "Get" are
  // equal, and "debug mode" means DebugMode.
  const std::string on = call({textValue(" set "), textValue("debug mode"), textValue("yes")});
  EXPECT_EQ(on, "Debugging turned on; file location=" + utf8(debugLogFolderName()));
  EXPECT_FALSE(utf8(debugLogFolderName()).empty());
  EXPECT_EQ(call({textValue("GET"), textValue("DebugMode")}), "Debugging is on.");
  EXPECT_NE(prefs().find("DebugMode=\"On\""), std::string::npos) << prefs();
  // Debug mode stays on from the call above until the last row. That row has an empty answer
  // because its reply ends in the log folder, known only at run time, so the loop builds the
  // expected text.
  const struct {
    const char *name;
    const char *value;
    const char *answer;
    const char *state;
  } cases[] = {
      {"ExtraDebugInfo", "1", "Extra debugging turned on.", "Extra debugging is on."},
      {"extra debug info", "no", "Extra debugging turned off.", "Extra debugging is off."},
      {"Use System Log", "On", "Now also logging to the system log.", "Logging to the system log."},
      {"USESYSTEMLOG", "0", "No longer logging to the system log.",
       "Not logging to the system log."},
      {"DEBUGMODE", "false", "", "Debugging is off."},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.name);
    const std::string answer =
        call({textValue("Set"), textValue(example.name), textValue(example.value)});
    if (*example.answer != '\0')
      EXPECT_EQ(answer, example.answer);
    else
      EXPECT_EQ(answer, "Debugging turned off; file location=" + utf8(debugLogFolderName()));
    EXPECT_EQ(call({textValue("Get"), textValue(example.name)}), example.state);
  }
  EXPECT_EQ(prefs().find("DebugMode"), std::string::npos) << "off: the switch leaves the file";
}

TEST_F(ConfigureFunctionTest, PasswordsAreStoredScrambledAndNeverAnsweredInTheClear) {
  EXPECT_EQ(call({textValue("Get"), textValue("Password")}), "") << "none stored";
  EXPECT_EQ(call({textValue("Set"), textValue("Password"), textValue("s3cret-Passw0rd")}),
            "Preference set.");
  EXPECT_EQ(prefs().find("s3cret"), std::string::npos);
  EXPECT_NE(prefs().find("Password=\""), std::string::npos);
  EXPECT_EQ(call({textValue("Get"), textValue("Password")}), "********");
  EXPECT_EQ(call({textValue("Get"), textValue("password")}, "Mailvane_Version"), "********");
  // A password name ignores the caller's default: the absent SMTP Password answers empty even when
  // "fallback" is given. An ordinary absent name answers with the default, or with an error if
  // there is none.
  EXPECT_EQ(call({textValue("get"), textValue("smtp password")}), "") << "absent: no error";
  EXPECT_EQ(call({textValue("get"), textValue("SMTP Password"), textValue("fallback")}), "");
  // The mask and the scrambled file would look the same if the password had been damaged, so the
  // stored value is also read back through passwordPref, which undoes the scrambling. The cast
  // needs the loaded store to be a PluginPrefsEx.
  linked.withPreferences([](PluginPrefs &store) {
    EXPECT_EQ(utf8(static_cast<PluginPrefsEx &>(store).passwordPref(u("Password"))),
              "s3cret-Passw0rd")
        << "the plug-in's own readers get it";
  });
}

TEST_F(ConfigureFunctionTest, ListsIntegersAndAbsentKeysComeBackAsStoredOrAsAsked) {
  // A carriage return separates list items, so this one text is stored as three items, and Get
  // joins them again with the same separator.
  EXPECT_EQ(call({textValue("Set"), textValue("Attachments"), textValue("/a.pdf\r/b.pdf\r/c.pdf")}),
            "Preference set.");
  linked.withPreferences([](PluginPrefs &store) {
    ucstringlist items;
    store.listPref(u("Attachments"), &items);
    EXPECT_EQ(items.size(), 3u);
  });
  EXPECT_EQ(call({textValue("Get"), textValue("attachments")}), "/a.pdf\r/b.pdf\r/c.pdf");
  EXPECT_EQ(call({textValue("Set"), textValue("Port"), textValue("587")}), "Preference set.");
  EXPECT_EQ(call({textValue("Get"), textValue(" PORT ")}), "587");
  // "<blank>" asks for an empty answer when the key is absent. It differs from giving no default
  // at all, which makes the absent key an error two calls further down.
  EXPECT_EQ(call({textValue("Get"), textValue("NoSuchKey"), textValue(" <blank> ")}), "");
  EXPECT_EQ(call({textValue("Get"), textValue("NoSuchKey"), textValue("fallback")}), "fallback");
  EXPECT_EQ(call({textValue("Get"), textValue("NoSuchKey")}),
            "ERROR: Configure: Could not get preference: Unknown preference name: NoSuchKey");
  EXPECT_EQ(
      call({textValue("Get"), textValue("Subject"), textValue("fallback")}, "Mailvane_Version"),
      "fallback");
  EXPECT_EQ(call({textValue("set"), textValue("Subject"), textValue("Hello")}, "Mailvane_Version"),
            "Preference set.");
  EXPECT_EQ(call({textValue("get"), textValue("Subject")}, "Mailvane_Version"), "Hello");

  // The name "  " is empty once trimmed. Comparing the whole file also catches a value stored
  // under some other key.
  const std::string before = prefs();
  EXPECT_EQ(call({textValue("Set"), textValue("  "), textValue("lost")}),
            "ERROR: Configure: Could not set preference: The preference name cannot be empty.");
  EXPECT_EQ(prefs(), before) << "nothing stored";
}

TEST_F(ConfigureFunctionTest, TheVersionFunctionsConfigurationOptionsGoTheSameWay) {
  expectDialogAt({{701, "Basics"}});
  EXPECT_EQ(call({textValue("Configure")}, "Mailvane_Version"), "Configuration dialog shown.");
  // Here the tab name comes back in capitals, "ABOUT", whereas Mailvane_Configure repeats it as
  // typed.
  expectDialogAt({{701, "About"}});
  EXPECT_EQ(call({textValue("about")}, "Mailvane_Version"),
            "Configuration dialog shown. (Initial tab: ABOUT)");
}

TEST_F(ConfigureFunctionTest, TheStepsMapTheirChoicesToKeysAndTabs) {
  // The step takes a list number in place of a name: 26 stands for EmailHeaders, as the file
  // shows. The value contains an equals sign of its own and must survive both the file and the way
  // back.
  tbx_host::CalculationOutcome outcome =
      step("Mailvane Set Configure Option", {numberValue(26), textValue("X-Tag=blue")});
  EXPECT_EQ(outcome.error, 0) << outcome.value.asText();
  EXPECT_NE(prefs().find("EmailHeaders=\"X-Tag=blue\""), std::string::npos) << prefs();
  outcome = step("Mailvane Get Configure Option", {numberValue(26)});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "X-Tag=blue");

  // Numbers outside the list are refused before any key is looked up: 0 lies below it and 29 above
  // it, each with a message of its own.
  outcome = step("Mailvane Set Configure Option", {numberValue(0), textValue("x")});
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(),
            "Mailvane Plus Set Configure Option: You must select an option to set.");
  outcome = step("Mailvane Get Configure Option", {numberValue(29)});
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(),
            "Mailvane Plus Get Configure Option: You must select an option to get.");
  // 19 is a valid choice that maps to DNSIP, but nothing is stored there, so the failure is the
  // unknown name and not the selection.
  outcome = step("Mailvane Get Configure Option", {numberValue(19)});
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Get Configure Option: Could not get "
                                    "preference: Unknown preference name: DNSIP");

  // An unknown tab number is no error: 99 opens the default page, while 9 leads to Inline Images
  // on the inner control 731.
  expectDialogAt({{701, "Basics"}});
  EXPECT_EQ(step("Mailvane Show Configure Dialog", {numberValue(99)}).error, 0);
  expectDialogAt({{701, "Attach/Images"}, {731, "Inline Images"}});
  EXPECT_EQ(step("Mailvane Show Configure Dialog", {numberValue(9)}).error, 0);
}

TEST_F(ConfigureFunctionTest, ChangingAddHelpRegistersTheFunctionsAgainOnce) {
  const tbx_host::RegistryEntry *configure = linked.harness().function("Mailvane_Configure");
  ASSERT_NE(configure, nullptr);
  // Help is on at first, which shows in the parameter descriptions of the prototype; with help off
  // only the bare signature is left.
  EXPECT_NE(configure->prototype.find("PrefValue = "), std::string::npos) << "with help";

  EXPECT_EQ(step("Mailvane Set Configure Option", {numberValue(1), textValue("0")}).error, 0);
  EXPECT_EQ(registrations, 1);
  // Looked up again because registering may have replaced the entry the earlier pointer refers to.
  configure = linked.harness().function("Mailvane_Configure");
  ASSERT_NE(configure, nullptr);
  EXPECT_EQ(configure->prototype, "Mailvane_Configure {( Option {; PrefName {; PrefValue }} )}");
  EXPECT_NE(linked.harness().function("Mailvane_Version"), nullptr);
  EXPECT_NE(linked.harness().step("Mailvane Set Configure Option"), nullptr) << "steps stay";

  // "no" and "0" both mean off, so the setting has not changed and the count stays at 1. The
  // comparison is by meaning, not by text.
  EXPECT_EQ(step("Mailvane Set Configure Option", {numberValue(1), textValue("no")}).error, 0);
  EXPECT_EQ(registrations, 1) << "the same value again";

  // Through the dialog: ticking the box and OK.
  TBXUIClick("", "Add Help Comments to External Functions");
  // The steps above left help off, so the click ticks the box; Return accepts it and the count
  // goes from 1 to 2.
  TBXUIKey("", "Return");
  EXPECT_EQ(call({}), "Configuration dialog shown.");
  EXPECT_EQ(registrations, 2);
  EXPECT_NE(linked.harness().function("Mailvane_Configure")->prototype.find("PrefValue = "),
            std::string::npos);
  // Cancel changes nothing and registers nothing.
  TBXUIClick("", "Add Help Comments to External Functions");
  // The box is ticked by now, so the click would clear it; Escape drops that change and the count
  // stays at 2.
  TBXUIKey("", "Escape");
  call({});
  EXPECT_EQ(registrations, 2);
}

TEST_F(ConfigureFunctionTest, AConfigurationLockHeldElsewhereTimesOutAndChangesNothing) {
  const std::string before = prefs();
  // Two promises fix the order: held tells the test that the lock is taken, release tells the
  // thread to give it up. Without the first, the call could get the lock before the thread does.
  // The thread that locks is also the one that unlocks.
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    held.set_value();
    release.get_future().wait();
    unlockPluginConfigLock();
  });
  held.get_future().wait();
  // The answer is collected while the lock is still held, so the call has to run into its own time
  // limit.
  const std::string answer = call({textValue("Set"), textValue("Subject"), textValue("Locked")});
  release.set_value();
  // Joined before the end of the test, since destroying a joinable std::thread ends the process.
  holder.join();
  EXPECT_EQ(answer, "ERROR: Configure: Could not get Plugin Config Lock: Timed out trying to get "
                    "Plugin Config Lock.");
  EXPECT_EQ(prefs(), before);
  // The file check says nothing about the preferences loaded in memory; getting the default back
  // shows that they were not changed either.
  EXPECT_EQ(call({textValue("Get"), textValue("Subject"), textValue("none")}), "none");
}

TEST_F(ConfigureFunctionTest, NoPasswordReachesTheDebugLog) {
  linked.debugOn();
  setExtraDebugInfo(true);
  // The password goes through every route used here: set and read by the function, replaced by the
  // step, whose choice 12 is the same Password key, and shown and saved again by the dialog.
  call({textValue("Set"), textValue("Password"), textValue("s3cret-Passw0rd")});
  call({textValue("Get"), textValue("Password")});
  step("Mailvane Set Configure Option", {numberValue(12), textValue("0ther-Secr3t")});
  TBXUIClick("", "Extras");
  TBXUIClick("", "Authentication");
  TBXUIKey("", "Return");
  call({});
  // The scrambled form counts as a secret too and is read from the store, because its text is not
  // known beforehand.
  std::string scrambled;
  linked.withPreferences([&](PluginPrefs &store) {
    scrambled = utf8(store.stringPref(u("Password")));
    EXPECT_EQ(utf8(static_cast<PluginPrefsEx &>(store).passwordPref(u("Password"))),
              "0ther-Secr3t");
  });
  const std::string log = linked.debugLog();
  // First shows that the calls were logged at all; on an empty log the searches below would pass
  // for the wrong reason. An empty scrambled value would not slip through either, as find gives 0
  // for an empty text.
  EXPECT_NE(log.find("Preference set."), std::string::npos) << log;
  for (const std::string &secret :
       {std::string("s3cret-Passw0rd"), std::string("0ther-Secr3t"), scrambled})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
