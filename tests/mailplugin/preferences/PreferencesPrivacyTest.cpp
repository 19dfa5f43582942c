// The preferences file stays private, passwords round-trip and never reach the debug log, and
// reloading follows instants across a daylight-saving change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/preferences/PasswordScrambler.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferencesFileLock.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The time in seconds that the stores see in the daylight-saving test. It sits at namespace scope
// because setClock gets a plain function, which can't capture a local. Set it before the load it
// is meant for.
uint32_t fixedNow = 0;
uint32_t fixedClock() {
  return fixedNow;
}

class PreferencesPrivacyTest : public ::testing::Test {
protected:
  // The clock is static and so shared by every store in the process; it is cleared before and
  // after a test so that no test inherits another's time.
  void SetUp() override { PluginPrefs::setClock(nullptr); }
  void TearDown() override {
    // A test that loads a file with DebugMode on switches logging on for the whole process, so the
    // debug settings are put back here together with the clock.
    PluginPrefs::setClock(nullptr);
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    setExtraDebugInfo(false);
  }
  fs::path preferences() const { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences"; }
  fs::path versionFolder() const { return preferences() / "HLX" / "Mailvane Plus" / "6.0"; }
  fs::path prefsFile() const { return versionFolder() / "Mailvane Plus Prefs"; }
  // The mask keeps the set-ID and sticky bits beside the nine permission bits, so a comparison
  // with 0700 also fails when one of those is set. A failed stat is reported and gives 0, since
  // the struct starts zeroed.
  static unsigned mode(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }
  // Every debug log written so far, as one text.
  static std::string debugLogs() {
    std::string all;
    const fs::path folder = ucstringToUTF8String(debugLogFolderName());
    // With an error code passed in, a missing folder yields no entries instead of throwing, so the
    // result may be empty. A test that looks for the absence of a text must therefore also show
    // that something was logged.
    std::error_code failure;
    for (const auto &entry : fs::directory_iterator(folder, failure))
      all += tbx_test::readFile(entry.path());
    return all;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so both run inside the
  // scratch environment.
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
};

TEST_F(PreferencesPrivacyTest, FoldersAreCreatedPrivateAndReadFilesMadePrivate) {
  // Under this mask a folder created with default permissions would come out as 0755, so 0700 can
  // only come from the code that creates it. The old mask is put back straight after the call.
  const mode_t previous = ::umask(022);
  PluginPrefsEx store;
  HLXFileRef folder;
  ASSERT_TRUE(store.getSystemPrefsPath(&folder, true));
  ::umask(previous);
  // Checks each level that was created, not just the innermost folder.
  for (const fs::path &created : {preferences(), preferences() / "HLX",
                                  preferences() / "HLX" / "Mailvane Plus", versionFolder()})
    EXPECT_EQ(mode(created), 0700u) << created;

  tbx_test::writeFile(prefsFile(), "Port=587");
  ::chmod(prefsFile().c_str(), 0644);
  // The file was made readable by everyone just before; loading it must both tighten the mode and
  // still read the value.
  ASSERT_TRUE(store.load(true));
  EXPECT_EQ(mode(prefsFile()), 0600u);
  EXPECT_EQ(store.integerPref("Port"_uc), 587);

  // An older version's file that is taken over is made private too.
  fs::remove(prefsFile());
  // With the 6.0 file gone, the load falls back to the 5.0 one and leaves a file in the 6.0 folder
  // too. Both must end up as 0600.
  const fs::path older = preferences() / "HLX" / "Mailvane Plus" / "5.0" / "Mailvane Plus Prefs";
  tbx_test::writeFile(older, "Port=465");
  ::chmod(older.c_str(), 0644);
  PluginPrefsEx importing;
  ASSERT_TRUE(importing.load(false));
  EXPECT_EQ(mode(older), 0600u);
  EXPECT_EQ(mode(prefsFile()), 0600u);
}

TEST_F(PreferencesPrivacyTest, SaveFailingInMidWriteLeavesTheOldFileIdentical) {
  PluginPrefsEx store;
  store.setStringPref("Subject"_uc, "kept"_uc);
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  // The bytes of a good save, against which the file is compared after the failed one.
  const std::string before = tbx_test::readFile(prefsFile());

  // At 20000 characters the value is well past the 4096-byte limit set below, so the write breaks
  // off after some bytes have gone out.
  store.setStringPref("Subject"_uc, ucstringFromUTF8String(std::string(20000, 'x')));
  // The file-size limit makes the write of the new file fail part of the way through.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that save can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept and checked after the limit and the signal handler are back, so that the
  // checks and their output don't run under the limit.
  const std::string failure = ucstringToUTF8String(store.save());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "Could not Save Prefs: cannot write " + prefsFile().string() +
                         ": writing failed: File too large");

  EXPECT_EQ(tbx_test::readFile(prefsFile()), before);
  // Each entry other than the lock file adds one, so the expected 1 is the preferences file
  // itself.
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(versionFolder()))
    files += entry.path().filename() != PreferencesFileLock::kFileName;
  EXPECT_EQ(files, 1u) << "no partial file is left beside it";
}

TEST_F(PreferencesPrivacyTest, PasswordsRoundTripAsUTF8) {
  // Covers UTF-8 sequences of two, three and four bytes, alone and mixed, plus plain ASCII. In the
  // first string the escape ends before the x, which is no hex digit.
  const char *const passwords[] = {"Zürich€\xF0\x9F\x94\x91x", "ü", "€", "\xF0\x9F\x98\x80",
                                   "plain ASCII 123"};
  for (const char *password : passwords) {
    SCOPED_TRACE(password);
    {
      // The inner block ends the writing store before the reader starts, so the value compared
      // below has come from the file.
      PluginPrefsEx store;
      store.setPasswordPref("Password"_uc, ucstringFromUTF8CStr(password));
      EXPECT_EQ(ucstringToUTF8String(store.save()), "");
    }
    PluginPrefsEx reader;
    ASSERT_TRUE(reader.load(true));
    EXPECT_EQ(reader.passwordPref("Password"_uc), ucstringFromUTF8CStr(password));
  }
}

TEST_F(PreferencesPrivacyTest, AsciiPasswordsKeepTheirFileBytesAndAPythonDecoderReadsThem) {
  const std::string password = "Secret-Pass 42";
  PluginPrefsEx store;
  store.setPasswordPref("Password"_uc, ucstringFromUTF8String(password));
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  const std::string bytes = tbx_test::readFile(prefsFile());
  // For ASCII the file must hold exactly what encryptPassword returns, between quotes.
  const std::string scrambled = encryptPassword(password);
  EXPECT_NE(bytes.find("Password=\"" + scrambled + "\""), std::string::npos) << bytes;

  // An older version stored each scrambled byte as one character: "\xE9" is "é" in the file,
  // and reads back one character a byte.
  tbx_test::writeFile(
      prefsFile(),
      "Password=\"" + ucstringToUTF8String(ucstringFromString(encryptPassword("caf\xE9"))) + "\"");
  ASSERT_TRUE(store.load(true));
  // The single stored byte E9 comes back as the character é, which is C3 A9 in UTF-8.
  EXPECT_EQ(store.passwordPref("Password"_uc), "caf\xC3\xA9"_uc);

  // Takes every second character, starting at index 1 when the length is odd, so n is the
  // password's length. Letters swap case and are mirrored and shifted by n; others stay. With n =
  // 14, a stored 't' is 19: (19 + 14) % 26 = 7 and 25 - 7 = 18, giving 'S'.
  const std::string decoder = R"(
import sys
s = sys.stdin.read()
n = len(s) // 2
out = []
for c in s[len(s) % 2::2]:
    if 'A' <= c <= 'Z':
        out.append(chr(ord('a') + 25 - ((ord(c) - ord('A') - n) % 26)))
    elif 'a' <= c <= 'z':
        out.append(chr(ord('A') + 25 - ((ord(c) - ord('a') + n) % 26)))
    else:
        out.append(c)
sys.stdout.write(''.join(out))
)";
  // Decoding with separate code matters because a scrambler and unscrambler changed together would
  // still agree with each other, yet no longer match existing files.
  const auto result = tbx_test::runPython(decoder, scrambled);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.output, password);
}

TEST_F(PreferencesPrivacyTest, PasswordsNeverReachTheDebugLog) {
  const std::string password = "Hunter2Secret";
  const std::string scrambled = encryptPassword(password);
  tbx_test::writeFile(prefsFile(), "DebugMode=\"On\"\rExtraDebugInfo=\"On\"");
  PluginPrefsEx store;
  ASSERT_TRUE(store.load(true));
  // Guards the test: with logging off, the password would be missing from the log for the wrong
  // reason.
  ASSERT_NE(debugMode(), debugModeOff);
  store.setPasswordPref("Password"_uc, ucstringFromUTF8String(password));
  EXPECT_EQ(ucstringToUTF8String(store.save()), "");
  // Reads the saved password line while logging is on, so the normal parsing path is covered
  // before the damaged file.
  ASSERT_TRUE(store.load(true));
  EXPECT_EQ(store.passwordPref("Password"_uc), ucstringFromUTF8String(password));
  // A damaged file whose parse error would quote the password's line.
  tbx_test::writeFile(prefsFile(), "DebugMode=\"On\"\rPassword=\"" + scrambled +
                                       "\" $bad\rPassword{=\"" + scrambled + "\"");
  // The return value is left open for a damaged file; what matters is what the attempt writes to
  // the log.
  store.load(true);

  const std::string logs = debugLogs();
  // Finding the parse error shows that the log was written and that the damaged file did reach the
  // error path; without it the two checks below could pass on an empty log.
  EXPECT_NE(logs.find("Error Parsing Prefs"), std::string::npos) << logs;
  EXPECT_EQ(logs.find(password), std::string::npos);
  EXPECT_EQ(logs.find(scrambled), std::string::npos) << logs;
}

// Central European time: on 2026-10-25 the clocks go back from 03:00 to 02:00 (01:00 UTC).
TEST_F(PreferencesPrivacyTest, ReloadingFollowsInstantsAcrossADaylightSavingChange) {
  scratch.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ::tzset();
  PluginPrefs::setClock(fixedClock);
  // The assertion returns from the lambda only, so a failed touch is recorded but the test itself
  // carries on.
  auto touch = [&](const char *when) {
    const auto result = tbx_test::runPeer({"touch", "-d", when, prefsFile().string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
  };
  auto instant = [](const fs::path &path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return static_cast<uint32_t>(status.st_mtime);
  };

  tbx_test::writeFile(prefsFile(), "Port=1");
  // This is 00:30 UTC. The edit below is stamped 02:10 at +0100, which is 01:10 UTC: 40 minutes
  // later as an instant, yet 20 minutes earlier on the local clock. Comparing local times would
  // take the edit for an older file.
  touch("2026-10-25 02:30:00 +0200");
  PluginPrefsEx store;
  fixedNow = instant(prefsFile()) + 120;
  ASSERT_TRUE(store.load(false));
  EXPECT_EQ(store.integerPref("Port"_uc), 1);

  // Another process edits the file twenty minutes of real time later, at an earlier local hour.
  tbx_test::writeFile(prefsFile(), "Port=2");
  touch("2026-10-25 02:10:00 +0100");
  const uint32_t edited = instant(prefsFile());
  fixedNow = edited + 30;
  store.load(false);
  // Neither load's result is checked, so it stays open which of the two picks up the edit; the
  // value must be there once 61 seconds have passed.
  fixedNow = edited + 61;
  store.load(false);
  EXPECT_EQ(store.integerPref("Port"_uc), 2) << "the edit is reloaded after the minute";

  // An unchanged file is not read again: contents replaced behind the store's back, same time.
  tbx_test::writeFile(prefsFile(), "Port=3");
  touch("2026-10-25 02:10:00 +0100");
  // Contents have changed but the modification time is the one already seen, so each load must
  // report false and keep the 2, even an hour, two hours and a day on.
  for (const uint32_t later : {edited + 3600, edited + 7200, edited + 86400}) {
    fixedNow = later;
    EXPECT_FALSE(store.load(false));
  }
  EXPECT_EQ(store.integerPref("Port"_uc), 2);
}

} // namespace
