// The preferences store against real files in a scratch preferences folder.
#include "mailplugin/preferences/PluginPrefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/preferences/PreferencesFileLock.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Drives the preferences store through load and save against real files, and checks the result
// through the typed accessors, the raw bytes or a second store. Time is simulated on both sides:
// writePrefs gives a file a chosen modification time, and the store reads fixedNow through
// fixedClock, so a test moves the clock by assignment before it calls load. The clock and the
// debug switches live outside the fixture object, so they are set back after each test.
uint32_t fixedNow = 0;
uint32_t fixedClock() {
  return fixedNow;
}

// 2026-01-01 00:00:00 UTC: the files of a test are dated from here.
constexpr uint32_t kFileTime = 1767225600u;

// GoogleTest builds a new fixture object for each test, so folders and files made in one test are
// not met by the next.
class PluginPrefsTest : public ::testing::Test {
protected:
  // Starts the clock 1000 seconds after kFileTime, so that files dated with small offsets lie in
  // the past.
  void SetUp() override {
    fixedNow = kFileTime + 1000;
    PluginPrefs::setClock(fixedClock);
  }
  // Loading a file can turn the debug switches on, as DebugSwitchesFollowTheFile shows; left on,
  // they would carry over into the tests that follow.
  void TearDown() override {
    PluginPrefs::setClock(nullptr);
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    setExtraDebugInfo(false);
    setUseSystemLog(false);
  }

  // Looks the variable up on each call. A path cannot be built from a null getenv result, so
  // XDG_CONFIG_HOME has to be set by then.
  fs::path preferences() const { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences"; }
  // 6.0 is the version the store under test takes for its own; the import tests put older and
  // newer version folders beside it.
  fs::path versionFolder(const char *product = "Mailvane Plus") const {
    return preferences() / "HLX" / product / "6.0";
  }
  // Writes a preferences file as another program would, dated seconds after kFileTime.
  void writePrefs(const std::string &contents, uint32_t offset = 0,
                  const char *name = "Mailvane Plus Prefs",
                  const char *product = "Mailvane Plus") const {
    const fs::path file = versionFolder(product) / name;
    tbx_test::writeFile(file, contents);
    // The fields are access time, then modification time. Without this the file would carry the
    // real time of writing, which has no relation to fixedNow.
    const struct utimbuf times = {kFileTime + offset, kFileTime + offset};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the whole
  // test.
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
};

TEST_F(PluginPrefsTest, FirstRunCreatesTheFoldersButNoFile) {
  PluginPrefsEx store;
  EXPECT_FALSE(store.load(false));
  HLXFileRef product;
  // With false as second argument the path stops at the product folder, one level above the
  // version folder.
  ASSERT_TRUE(store.getSystemPrefsPath(&product, false));
  EXPECT_EQ(ucstringToUTF8String(product.pathAsString(pathStylePOSIX, true)),
            (preferences() / "HLX" / "Mailvane Plus").string());
  EXPECT_TRUE(fs::is_directory(versionFolder()));
  EXPECT_TRUE(fs::is_empty(versionFolder()));
  EXPECT_FALSE(store.getSystemPrefsPath(nullptr, true));
  EXPECT_TRUE(store.booleanPref("AddHelp"_uc, true));
}

TEST_F(PluginPrefsTest, SavedPreferencesComeBackInAPrivateFile) {
  {
    PluginPrefsEx store;
    store.setStringPref("Subject"_uc, "Hello \"there\""_uc);
    store.setIntegerPref("Port"_uc, 587);
    store.setBooleanPref("AddHelp"_uc, false);
    store.setListPref("Clears"_uc, "To\r\nCC"_uc);
    // save answers with an error text, so an empty string is the sign of success.
    EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  }
  const fs::path file = versionFolder() / "Mailvane Plus Prefs";
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string bytes = tbx_test::readFile(file);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The carriage return stands between lines and does not end the last one, hence the different
  // check on the final byte.
  EXPECT_NE(bytes.find('\r'), std::string::npos);
  EXPECT_NE(bytes.back(), '\r');
  EXPECT_TRUE(fs::is_empty(versionFolder()) == false);
  // The lock file may stay behind beside the preferences file; another name here would be a
  // leftover of the save.
  for (const auto &entry : fs::directory_iterator(versionFolder()))
    if (entry.path().filename() != PreferencesFileLock::kFileName) {
      EXPECT_EQ(entry.path().filename(), "Mailvane Plus Prefs") << "no temporary file is left";
    }

  PluginPrefsEx reader;
  EXPECT_TRUE(reader.load(true));
  // Keys are found without regard to case or surrounding spaces: "subject" finds Subject and "
  // PORT " finds Port.
  EXPECT_EQ(reader.stringPref("subject"_uc, "none"_uc), "Hello \"there\""_uc);
  EXPECT_EQ(reader.integerPref(" PORT "_uc, 25), 587);
  EXPECT_FALSE(reader.booleanPref("AddHelp"_uc, true));
  EXPECT_EQ(reader.stringPref("AddHelp"_uc, ucstring()), "0"_uc);
  ucstringlist clears;
  reader.listPref("Clears"_uc, &clears);
  // The inner parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma between the braces.
  EXPECT_EQ(clears, (ucstringlist{"To"_uc, "CC"_uc}));
  ucstringlist untouched{"default"_uc};
  // A missing key leaves the caller's list as it was, so whatever it was filled with beforehand
  // serves as the default.
  reader.listPref("Missing"_uc, &untouched);
  EXPECT_EQ(untouched, ucstringlist{"default"_uc});
  EXPECT_EQ(reader.integerPref("Missing"_uc, -1), -1);
}

TEST_F(PluginPrefsTest, PasswordsAreStoredScrambled) {
  {
    PluginPrefsEx store;
    store.setPasswordPref("Password"_uc, "Tr0ub4dor"_uc);
    EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  }
  const std::string bytes = tbx_test::readFile(versionFolder() / "Mailvane Plus Prefs");
  EXPECT_EQ(bytes.find("Tr0ub4dor"), std::string::npos);
  PluginPrefsEx reader;
  ASSERT_TRUE(reader.load(true));
  EXPECT_EQ(reader.passwordPref("Password"_uc, "x"_uc), "Tr0ub4dor"_uc);
  // The default for a missing key comes back unchanged; it is not put through the unscrambling
  // that a stored value gets.
  EXPECT_EQ(reader.passwordPref("Other"_uc, "Kept As Is"_uc), "Kept As Is"_uc);
}

// The first value for From loses its outer spaces and quotes. Once the key exists, a new value is
// kept literally, so "Ann" is read back with its quotes.
TEST_F(PluginPrefsTest, QuotesAreDroppedOnlyForNewKeys) {
  PluginPrefsEx store;
  store.setStringPref("From"_uc, " \"Ann <ann@example.test>\" "_uc);
  EXPECT_EQ(store.stringPref("From"_uc, ucstring()), "Ann <ann@example.test>"_uc);
  store.setStringPref("From"_uc, "\"Ann\""_uc);
  EXPECT_EQ(store.stringPref("From"_uc, ucstring()), "\"Ann\""_uc);
  store.setBooleanPref("PopupSent"_uc, true);
  EXPECT_EQ(store.stringPref("PopupSent"_uc, ucstring()), "1"_uc);
}

TEST_F(PluginPrefsTest, BooleansReadFromAnyStoredForm) {
  writePrefs("A=\"yes\"\rB=\" On \"\rC=\"2\"\rD=\"0\"\rE=\"no\"\rF=1\rG=0");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  const struct {
    const char *key;
    bool expected;
  } cases[] = {{"A", true},  {"B", true}, {"C", true}, {"D", false},
               {"E", false}, {"F", true}, {"G", false}};
  // The opposite of the expected value is passed as default, so a key that was not found or not
  // understood fails the check instead of passing by luck.
  for (const auto &entry : cases)
    EXPECT_EQ(store.booleanPref(ucstringFromUTF8CStr(entry.key), !entry.expected), entry.expected)
        << entry.key;
  EXPECT_TRUE(store.booleanPref("Absent"_uc, true));
  EXPECT_FALSE(store.booleanPref("Absent"_uc, false));
}

TEST_F(PluginPrefsTest, ChangedFileIsReloadedOnlyAfterAMinute) {
  writePrefs("AddHelp=1", 0);
  PluginPrefsEx store;
  fixedNow = kFileTime + 5;
  ASSERT_TRUE(store.load(false));
  // The recorded time is the file's modification time, not the clock's kFileTime + 5.
  EXPECT_EQ(store.lastCheckTime(), kFileTime);

  writePrefs("AddHelp=0", 30);
  // The file is now newer, but only 40 seconds have passed since the recorded kFileTime, so the
  // old value stays.
  fixedNow = kFileTime + 40;
  store.load(false);
  EXPECT_TRUE(store.booleanPref("AddHelp"_uc, false)) << "checked again within the minute";

  // The minute counts from the recorded file time, not from the first load: 61 seconds after
  // kFileTime is only 56 after that load, yet the file is read again.
  fixedNow = kFileTime + 61;
  EXPECT_TRUE(store.load(false));
  EXPECT_FALSE(store.booleanPref("AddHelp"_uc, true));
  EXPECT_EQ(store.lastCheckTime(), kFileTime + 30);

  fixedNow = kFileTime + 200;
  EXPECT_FALSE(store.load(false)) << "an unchanged file is not read again";
  writePrefs("AddHelp=1", 40);
  EXPECT_TRUE(store.load(true)) << "a forced load reads at once";
  EXPECT_TRUE(store.booleanPref("AddHelp"_uc, false));
}

TEST_F(PluginPrefsTest, DeletedFileEmptiesTheSetAndAnEmptySetDeletesTheFile) {
  writePrefs("Port=587");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  fs::remove(versionFolder() / "Mailvane Plus Prefs");
  // Moves the clock well past the minute, so that the load looks at the disk and notices the
  // missing file.
  fixedNow = kFileTime + 500;
  store.load(false);
  EXPECT_FALSE(store.prefExists("Port"_uc));

  store.setIntegerPref("Port"_uc, 465);
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  ASSERT_TRUE(fs::exists(versionFolder() / "Mailvane Plus Prefs"));
  // Port was the only variable, so the set is now empty and the next save removes the file and
  // resets the recorded time to 0.
  store.mutableSystemPrefs().removeVariable("Port"_uc);
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  EXPECT_FALSE(fs::exists(versionFolder() / "Mailvane Plus Prefs"));
  EXPECT_EQ(store.lastCheckTime(), 0u);
}

// A file this version read and then lost leaves the defaults: an older version's file is not taken
// over in its place, and the load answers that the set is current.
TEST_F(PluginPrefsTest, ADeletedFileIsNotReplacedByAnOlderVersionsFile) {
  tbx_test::writeFile(preferences() / "HLX" / "Mailvane Plus" / "5.0" / "Mailvane Plus Prefs",
                      "Port=50");
  writePrefs("Port=587");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  ASSERT_EQ(store.integerPref("Port"_uc, 25), 587);
  fs::remove(versionFolder() / "Mailvane Plus Prefs");
  fixedNow = kFileTime + 500;
  // The answer is true although no file is there, because the set changed from one variable to
  // none; the second load below finds nothing new and answers false.
  EXPECT_TRUE(store.load(false));
  EXPECT_FALSE(store.prefExists("Port"_uc));
  EXPECT_EQ(store.importedVersion(), ucstring());
  EXPECT_FALSE(fs::exists(versionFolder() / "Mailvane Plus Prefs"));
  EXPECT_FALSE(store.load(false)) << "nothing changed since";
}

TEST_F(PluginPrefsTest, OlderFolderAndFileNamesAreRead) {
  writePrefs("Port=2525", 0, "Mailvane_Plus Prefs", "Mailvane_Plus");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  EXPECT_EQ(store.integerPref("Port"_uc, 25), 2525);
  // The save stays in the folder the file was found in but uses the current file name, so the
  // underscore remains in the folder and goes from the file.
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  EXPECT_TRUE(fs::exists(versionFolder("Mailvane_Plus") / "Mailvane Plus Prefs"));
  EXPECT_FALSE(fs::exists(versionFolder()));
}

// Each port number names its source folder, so reading 50 proves that 5.0 was chosen. It beats
// 4.5; 6.1 is newer than the running 6.0, and 5.0.1 is passed over although it would rank above
// 5.0.
TEST_F(PluginPrefsTest, NewestOlderVersionIsTakenOverOnce) {
  const fs::path product = preferences() / "HLX" / "Mailvane Plus";
  const struct {
    const char *folder;
    const char *contents;
  } folders[] = {{"4.5", "Port=45"}, {"5.0", "Port=50"},    {"6.1", "Port=61"},
                 {"6", "Port=6"},    {"5.0.1", "Port=501"}, {"5a", "Port=5"}};
  for (const auto &entry : folders)
    tbx_test::writeFile(product / entry.folder / "Mailvane Plus Prefs", entry.contents);

  PluginPrefsEx store;
  EXPECT_TRUE(store.load(false));
  EXPECT_EQ(store.integerPref("Port"_uc, 25), 50);
  EXPECT_EQ(store.importedVersion(), "5.0"_uc);
  const fs::path saved = versionFolder() / "Mailvane Plus Prefs";
  // The test has not called save: load itself writes the imported set into this version's folder.
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_NE(tbx_test::readFile(saved).find("50"), std::string::npos);

  PluginPrefsEx next;
  EXPECT_TRUE(next.load(true));
  EXPECT_EQ(next.integerPref("Port"_uc, 25), 50);
  EXPECT_EQ(next.importedVersion(), ucstring()) << "this version's own file is read now";
}

// This version's folder already made (by an earlier start) but holding no file: the older file is
// found beside it, under either product folder name.
TEST_F(PluginPrefsTest, AnOlderVersionIsTakenOverBesideAnEmptyVersionFolder) {
  for (const char *productName : {"Mailvane Plus", "Mailvane_Plus"}) {
    // Clears what the first round left; its spaced folder would otherwise still hold a 6.0 file
    // when the underscore name is tried.
    fs::remove_all(preferences());
    const fs::path product = preferences() / "HLX" / productName;
    fs::create_directories(product / "6.0");
    tbx_test::writeFile(product / "5.5" / "Mailvane Plus Prefs", "Port=55");
    PluginPrefsEx store;
    EXPECT_TRUE(store.load(false)) << productName;
    EXPECT_EQ(store.integerPref("Port"_uc, 25), 55) << productName;
    EXPECT_EQ(store.importedVersion(), "5.5"_uc) << productName;
    EXPECT_TRUE(fs::exists(product / "6.0" / "Mailvane Plus Prefs")) << productName;
  }
}

// The only other version, 6.5, is newer than 6.0, and settings are never taken from a newer one
// here.
TEST_F(PluginPrefsTest, NoOlderVersionMeansNothingToImport) {
  tbx_test::writeFile(preferences() / "HLX" / "Mailvane Plus" / "6.5" / "Mailvane Plus Prefs",
                      "Port=65");
  PluginPrefsEx store;
  EXPECT_FALSE(store.load(false));
  EXPECT_FALSE(store.prefExists("Port"_uc));
  EXPECT_EQ(store.importedVersion(), ucstring());
}

TEST_F(PluginPrefsTest, ParseErrorKeepsWhatWasReadBeforeIt) {
  // The second line has no name before the equals sign and stops the parser; Port was read by then
  // and is kept, and load still answers true.
  writePrefs("Port=2525\r=\"nameless\"\rAddHelp=0");
  PluginPrefsEx store;
  EXPECT_TRUE(store.load(false));
  EXPECT_EQ(store.integerPref("Port"_uc, 25), 2525);
}

// The processor time this thread has used: unlike the wall clock, it does not grow with the load
// of a busy machine.
std::chrono::duration<double> threadProcessorTime() {
  // Zeroed first, so a failed clock call would give a duration of zero and not an arbitrary one.
  struct timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A preferences file of 100,000 lines (11 MB) loads whole and in linear time. A duplicate check
// that walks the list for every name needs about half a minute of processor time for it; the
// bound catches that and holds for a linear reading even under a sanitizer.
TEST_F(PluginPrefsTest, AHugeFileLoadsInLinearTime) {
  std::string contents;
  for (int index = 0; index < 100000; ++index)
    contents += "Preference" + std::to_string(index) + "=\"value of line " + std::to_string(index) +
                " padded out to the length of a real line\"\r";
  writePrefs(contents);
  // Taken after the file is written, so that building the text does not count towards the bound.
  const auto start = threadProcessorTime();
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  EXPECT_LT(threadProcessorTime() - start, std::chrono::seconds(12));
  EXPECT_EQ(store.systemPrefs().variableArray().size(), 100000u);
  // The last line is looked up in lower case, which shows that the key lookup still ignores case
  // in a set of this size.
  EXPECT_EQ(store.stringPref("preference99999"_uc, ucstring()),
            "value of line 99999 padded out to the length of a real line"_uc);
}

// A preferences path that is a FIFO (or a device) is not read: opening it would block start-up.
TEST_F(PluginPrefsTest, APreferencesPathThatIsNotARegularFileIsRefusedWithoutBlocking) {
  const fs::path fifo = versionFolder() / "Mailvane Plus Prefs";
  fs::create_directories(versionFolder());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::promise<bool> loaded;
  std::future<bool> result = loaded.get_future();
  // The load runs on its own thread so that the test can stop waiting for it. The lambda refers to
  // locals of the test, which therefore has to join before it returns.
  std::thread loader([&] {
    PluginPrefsEx store;
    loaded.set_value(store.load(true));
  });
  const bool finished = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // A non-blocking open for writing succeeds only while a reader has the FIFO open and otherwise
  // fails at once, so this cannot hang; closing the writer then gives the reader end of file.
  if (!finished) {
    // Give the blocked reader a writer that closes at once, so that the thread can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
      ::close(writer);
  }
  loader.join();
  EXPECT_TRUE(finished) << "loading blocked on the FIFO";
  EXPECT_FALSE(result.get());
}

TEST_F(PluginPrefsTest, DebugSwitchesFollowTheFile) {
  writePrefs("DebugMode=\"On\"\rExtraDebugInfo=\"On\"");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(false));
  EXPECT_NE(debugMode(), debugModeOff);
  EXPECT_TRUE(extraDebugInfo());
  // UseSystemLog is not in the file and stays off.
  EXPECT_FALSE(useSystemLog());

  // save takes the switches from the running settings, not from the text loaded before: the one
  // turned off here vanishes from the file, while DebugMode stays as On.
  setExtraDebugInfo(false);
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  const std::string bytes = tbx_test::readFile(versionFolder() / "Mailvane Plus Prefs");
  EXPECT_NE(bytes.find("DebugMode"), std::string::npos);
  EXPECT_NE(bytes.find("On"), std::string::npos);
  EXPECT_EQ(bytes.find("ExtraDebugInfo"), std::string::npos);
}

TEST_F(PluginPrefsTest, CoreServicesReachTheStore) {
  // Has to come first: the calls below reach the store through the tables this fills in.
  installPreferencesServices();
  writePrefs("AddHelp=0");
  PluginPrefs *store = pluginServices().createPreferences();
  ASSERT_NE(store, nullptr);
  std::string folder;
  ASSERT_TRUE(pluginServices().preferencesFolder(store, &folder));
  EXPECT_EQ(folder, (preferences() / "HLX" / "Mailvane Plus").string());
  // The test never calls load, yet the stored 0 wins over the default true, so the file is read
  // somewhere along these calls.
  EXPECT_FALSE(pluginPreferencesCalls().booleanPreference(store, "AddHelp"_uc, true));
  EXPECT_TRUE(pluginPreferencesCalls().booleanPreference(store, "Other"_uc, true));
  pluginPreferencesCalls().refresh(store);
  // The store was made by createPreferences and goes back through its counterpart instead of a
  // plain delete.
  pluginServices().destroyPreferences(store);
}

} // namespace
