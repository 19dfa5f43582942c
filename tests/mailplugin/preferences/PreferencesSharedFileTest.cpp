// Several processes, each with its own store, changing one preferences file: every change
// survives, whatever order the saves come in, and a save holds the file's lock from reading the
// file again to writing it.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferencesFileLock.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

fs::path versionFolder() {
  return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences" / "HLX" / "Mailvane Plus" / "6.0";
}

// A process with a store of its own: it loads the file, says so, and on its word from the test
// sets its key and saves.
class StoreProcess {
public:
  explicit StoreProcess(const std::string &key) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
      throw std::runtime_error("no pipes for a store process");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      PluginPrefsEx store;
      store.load(false);
      char word = 'r';
      bool told = ::write(ready[1], &word, 1) == 1 && ::read(go[0], &word, 1) == 1;
      store.setStringPref(ucstringFromUTF8String(key), ucstringFromUTF8String("set by " + key));
      const bool saved = store.save().empty();
      ::_exit(told && saved ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
  }
  StoreProcess(const StoreProcess &) = delete;
  StoreProcess &operator=(const StoreProcess &) = delete;
  ~StoreProcess() {
    ::close(ready_);
    ::close(go_);
    if (pid_ > 0 && !finished_)
      finish();
  }

  bool loaded() {
    char word = 0;
    return ::read(ready_, &word, 1) == 1;
  }
  void saveNow() {
    char word = 'g';
    if (::write(go_, &word, 1) != 1)
      ADD_FAILURE() << "the store process is gone";
  }
  // The process's exit status.
  int finish() {
    int status = -1;
    ::waitpid(pid_, &status, 0);
    finished_ = true;
    return status;
  }

private:
  pid_t pid_ = -1;
  int ready_ = -1;
  int go_ = -1;
  bool finished_ = false;
};

class PreferencesSharedFileTest : public ::testing::Test {
protected:
  void SetUp() override { PluginPrefs::setClock(nullptr); }
  void TearDown() override { PluginPrefs::setLockedSaveHook(nullptr); }

  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
};

// Every process loaded the file before any of them saved: each set in memory lacks the others'
// keys, and only reading the file again under the lock keeps them.
TEST_F(PreferencesSharedFileTest, EveryProcessKeepsTheOthersKeys) {
  const struct {
    const char *name;
    bool oneAfterAnother;
  } orders[] = {{"one after another", true}, {"all at once", false}};
  for (const auto &order : orders) {
    SCOPED_TRACE(order.name);
    {
      PluginPrefsEx first;
      first.setIntegerPref("Port"_uc, 25);
      EXPECT_EQ(ucstringToUTF8String(first.save()), "");
    }
    constexpr int kProcesses = 8;
    std::vector<std::unique_ptr<StoreProcess>> processes;
    for (int index = 0; index < kProcesses; ++index) {
      processes.push_back(std::make_unique<StoreProcess>("Key" + std::to_string(index)));
      ASSERT_TRUE(processes.back()->loaded());
    }
    for (auto &process : processes) {
      process->saveNow();
      if (order.oneAfterAnother) {
        EXPECT_EQ(process->finish(), 0);
      }
    }
    if (!order.oneAfterAnother) {
      for (auto &process : processes)
        EXPECT_EQ(process->finish(), 0);
    }

    PluginPrefsEx reader;
    ASSERT_TRUE(reader.load(true));
    EXPECT_EQ(reader.integerPref("Port"_uc, 0), 25);
    for (int index = 0; index < kProcesses; ++index) {
      const std::string key = "Key" + std::to_string(index);
      EXPECT_EQ(ucstringToUTF8String(reader.stringPref(ucstringFromUTF8String(key), "lost"_uc)),
                "set by " + key);
    }
    fs::remove(versionFolder() / "Mailvane Plus Prefs");
  }
}

// What one store changed since it read the file is applied over what another wrote meanwhile,
// within the same second: changed, added and removed keys; keys it left alone keep the other's
// values.
TEST_F(PreferencesSharedFileTest, OnlyTheStoresOwnChangesAreAppliedOverTheFile) {
  {
    PluginPrefsEx first;
    first.setIntegerPref("Port"_uc, 25);
    first.setStringPref("Subject"_uc, "old"_uc);
    first.setStringPref("Host"_uc, "mail.test"_uc);
    EXPECT_EQ(ucstringToUTF8String(first.save()), "");
  }
  PluginPrefsEx one;
  PluginPrefsEx other;
  ASSERT_TRUE(one.load(true));
  ASSERT_TRUE(other.load(true));

  other.setStringPref("Subject"_uc, "theirs"_uc);
  other.setStringPref("Extra"_uc, "added"_uc);
  EXPECT_EQ(ucstringToUTF8String(other.save()), "");

  one.setIntegerPref("Port"_uc, 587);
  one.mutableSystemPrefs().removeVariable("Host"_uc);
  EXPECT_EQ(ucstringToUTF8String(one.save()), "");
  EXPECT_EQ(one.stringPref("Subject"_uc, ucstring()), "theirs"_uc) << "read again at the save";

  PluginPrefsEx reader;
  ASSERT_TRUE(reader.load(true));
  EXPECT_EQ(reader.integerPref("Port"_uc, 0), 587);
  EXPECT_EQ(reader.stringPref("Subject"_uc, ucstring()), "theirs"_uc);
  EXPECT_EQ(reader.stringPref("Extra"_uc, ucstring()), "added"_uc);
  EXPECT_FALSE(reader.prefExists("Host"_uc));
}

// Stopped between reading the file again and writing it, a save still holds the lock: no other
// open file of the lock can take it.
TEST_F(PreferencesSharedFileTest, ASaveHoldsTheLockFromReadingToWriting) {
  PluginPrefsEx one;
  one.load(false);
  {
    PluginPrefsEx other;
    other.setStringPref("Theirs"_uc, "1"_uc);
    EXPECT_EQ(ucstringToUTF8String(other.save()), "");
  }
  one.setStringPref("Mine"_uc, "1"_uc);
  bool stopped = false;
  PluginPrefs::setLockedSaveHook([&] {
    stopped = true;
    EXPECT_TRUE(one.prefExists("Theirs"_uc)) << "the file was read again under the lock";
    const PreferencesFileLock second(versionFolder().string(), 0);
    EXPECT_FALSE(second.held());
    EXPECT_NE(second.error().find("timed out"), std::string::npos) << second.error();
  });
  EXPECT_EQ(ucstringToUTF8String(one.save()), "");
  EXPECT_TRUE(stopped);
  PluginPrefs::setLockedSaveHook(nullptr);
  const PreferencesFileLock after(versionFolder().string(), 0);
  EXPECT_TRUE(after.held()) << after.error();
}

} // namespace
