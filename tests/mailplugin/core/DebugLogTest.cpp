// The debug log: header block and header line, columns, escapes, indentation, one file per
// thread, file names and modes, the session column, the system-log copy and folder fallbacks.
#include "mailplugin/core/Debug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Cuts the text at each carriage return and drops the returns. "a\rb\r" gives a and b; "a\rb"
// gives only a and fails the check, because the unfinished b is left over. Empty text gives no
// lines and passes.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with a carriage return";
  return lines;
}

// Unlike splitLines, this keeps what follows the last separator, so a line with four tabs gives
// five columns. Empty columns are kept, and an empty line gives one empty column.
std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1)
    result.push_back(line.substr(start, end - start));
  result.push_back(line.substr(start));
  return result;
}

class DebugLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(scratch.home() / "Desktop");
    // Only the path is set here. The folder itself is left to the logger, so that its absence can
    // prove that nothing was written.
    folder = scratch.home() / "Desktop" / "Mailvane Plus Debug Logs";
    // A host at extension version 55: no session column.
    pluginConfigInit(55, 1, u("Tabrix 14.0v2"));
  }
  void TearDown() override {
    // Logging goes off first, because setExtraDebugInfo writes a line of its own while logging is
    // on. These settings are process-wide and would otherwise carry over into the next test.
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    setExtraDebugInfo(false);
    setUseSystemLog(false);
    pluginConfigShutdown();
    // SessionColumnOnNewerHosts points this at a local variable, which is gone by the time
    // TearDown runs.
    gTBX_ExternCallPtr = nullptr;
  }
  // The name appears in the header block and also forms the folder name, "Mailvane Plus Debug
  // Logs". A different name therefore means a different folder.
  void turnOn() { setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0")); }

  // Answers an empty list when the folder does not exist. The paths are sorted because a directory
  // iterator gives no fixed order.
  std::vector<fs::path> logFiles() const {
    std::vector<fs::path> files;
    if (fs::exists(folder))
      for (const auto &entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // Reads the file afresh at each call, so call it after the last line has been logged. A wrong
  // number of files is recorded as a failure without ending the test, and with no file the answer
  // is empty.
  std::vector<std::string> onlyFileLines() const {
    const auto files = logFiles();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::vector<std::string>() : splitLines(tbx_test::readFile(files[0]));
  }

  // As a member, the environment is set up before SetUp and outlives TearDown, so logging in a
  // test finds the scratch home and not the real one.
  tbx_test::ScratchEnvironment scratch{"UTC"};
  fs::path folder;
};

TEST_F(DebugLogTest, NothingIsWrittenWhileOff) {
  debugOutput(__FILE__, __LINE__, "not written");
  EXPECT_EQ(debugMode(), debugModeOff);
  EXPECT_FALSE(fs::exists(folder));
  // The folder name may be known before anything is logged, so a name is accepted as long as no
  // such folder exists.
  EXPECT_TRUE(debugLogFolderName().empty() || !fs::exists(utf8(debugLogFolderName())));
}

TEST_F(DebugLogTest, HeaderBlockAndColumns) {
  turnOn();
  debugOutput("/some/where/Source.cpp", 42, "hello");
  const auto files = logFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                               std::regex(R"(\d{4}_\d{2}_\d{2}-\d{2}_\d{2}_\d{2}-\d+\.txt)")));
  struct stat status;
  ASSERT_EQ(stat(files[0].c_str(), &status), 0);
  // The mask removes the file type bits. What remains must be 0600: the owner may read and write,
  // group and others have no access.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(utf8(debugLogFolderName()), folder.string());

  const auto lines = onlyFileLines();
  // Ten lines are the column names, eight lines about the program and its host, and the one
  // message logged above.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "ThreadID\tTimestamp\tFile\tLineNumber\tMessage");
  const std::vector<std::string> messages = {"Mailvane Plus v.6.0.0", "HLX Core v.6.0.0"};
  for (size_t index = 0; index < messages.size(); ++index) {
    const auto columns = fields(lines[1 + index]);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[2], "HLX_Debug");
    EXPECT_EQ(columns[3], "0");
    EXPECT_EQ(columns[4], messages[index]);
  }
  EXPECT_TRUE(fields(lines[3])[4].starts_with("File DateTime Stamp: "));
  EXPECT_EQ(fields(lines[5])[4], "Tabrix API Version: 55");
  EXPECT_EQ(fields(lines[6])[4], "Tabrix Product: 1");
  EXPECT_EQ(fields(lines[7])[4], "Tabrix Version Str: Tabrix 14.0v2");
  EXPECT_EQ(fields(lines[8])[4], "Architecture: 64-bit");

  const auto columns = fields(lines[9]);
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[0], std::to_string(static_cast<unsigned long long>(pthread_self())));
  EXPECT_TRUE(std::regex_match(columns[1], std::regex(R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2})")));
  // The directory part of the given path is dropped.
  EXPECT_EQ(columns[2], "Source.cpp");
  EXPECT_EQ(columns[3], "42");
  EXPECT_EQ(columns[4], "hello");
}

TEST_F(DebugLogTest, ExtraInfoAddsMillisecondsAndFlagLines) {
  turnOn();
  setExtraDebugInfo(true);
  debugOutput(__FILE__, 1, "x");
  setExtraDebugInfo(false);
  const auto lines = onlyFileLines();
  ASSERT_GE(lines.size(), 3u);
  // Counted from the end: the line written by switching on, the message, and the line written by
  // switching off. Counting this way does not depend on the length of the header block.
  const auto enabled = fields(lines[lines.size() - 3]);
  EXPECT_EQ(enabled[4], "Extra Debug Info enabled.");
  EXPECT_TRUE(std::regex_match(fields(lines[lines.size() - 2])[1],
                               std::regex(R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}\.\d{3})")));
  EXPECT_EQ(fields(lines.back())[4], "Extra Debug Info disabled.");
}

TEST_F(DebugLogTest, MessagesAreCleaned) {
  turnOn();
  // The length 9 is given because the text contains a zero byte, at which a plain literal would
  // end. Tab becomes `, line feed a blank, carriage return ~ and zero a dot, so a message can
  // break neither the columns nor the lines.
  debugOutput(__FILE__, 7, std::string("a\tb\nc\rd\0e", 9));
  // The wide overload has to replace the tab in the same way.
  debugOutput(__FILE__, 8, u("wide\tline"));
  const auto lines = onlyFileLines();
  EXPECT_EQ(fields(lines[lines.size() - 2])[4], "a`b c~d.e");
  EXPECT_EQ(fields(lines.back())[4], "wide`line");
}

// Called from within another traced scope to give a second level. The length 6 carries the zero
// byte and the x after it, which the log shows as "body.x".
void inner() {
  FunctionDebug trace(__FILE__, __LINE__, "inner");
  trace.output(__LINE__, std::string("body\0x", 6));
}

TEST_F(DebugLogTest, IndentationFollowsNesting) {
  turnOn();
  {
    FunctionDebug outer(__FILE__, __LINE__, "outer");
    outer.output(__LINE__, u("before"));
    inner();
  }
  const auto lines = onlyFileLines();
  std::vector<std::string> messages;
  // The last six lines are the ones from the two scopes: enter, body, enter, body, leave, leave.
  for (size_t index = lines.size() - 6; index < lines.size(); ++index)
    messages.push_back(fields(lines[index])[4]);
  // At depth d the enter and leave marks follow the colon after 1 + d blanks and the body text
  // after 2 + d. So outer has one and two, inner two and three.
  EXPECT_EQ(messages, (std::vector<std::string>{"outer: ==>>", "outer:  before", "inner:  ==>>",
                                                "inner:   body.x", "inner:  <<==", "outer: <<=="}));
  // The line written on leaving comes from the end of the scope, where no source line is given, so
  // the column holds 0.
  EXPECT_EQ(fields(lines.back())[3], "0");
}

TEST_F(DebugLogTest, IndentationIsCappedAtFifty) {
  turnOn();
  std::vector<std::unique_ptr<FunctionDebug>> scopes;
  for (int level = 0; level < 60; ++level)
    scopes.push_back(std::make_unique<FunctionDebug>(__FILE__, __LINE__, "f"));
  // Plain debugOutput indents only where the text has the <<INDENT>> marker, which is replaced by
  // blanks for the current depth: 50 here, although 60 scopes are open.
  debugOutput(__FILE__, 1, "<<INDENT>>deep");
  scopes.clear();
  debugOutput(__FILE__, 1, "<<INDENT>>shallow");
  const auto lines = onlyFileLines();
  // After the deep line come 60 leave lines and the shallow one. The last index is size - 1, so
  // the deep line is at size - 1 - 61, which is size - 2 - 60.
  EXPECT_EQ(fields(lines[lines.size() - 2 - 60])[4], std::string(50, ' ') + "deep");
  // Once all 60 scopes have ended the marker yields no blanks, so the cap must not upset the way
  // back to depth zero.
  EXPECT_EQ(fields(lines.back())[4], "shallow");
}

TEST_F(DebugLogTest, EachThreadWritesItsOwnFile) {
  turnOn();
  debugOutput(__FILE__, 1, "main");
  // The join makes sure that the second thread has finished its line before the folder is listed.
  std::thread([] { debugOutput(__FILE__, 2, "other"); }).join();
  const auto files = logFiles();
  ASSERT_EQ(files.size(), 2u);
  for (const fs::path &file : files) {
    const auto lines = splitLines(tbx_test::readFile(file));
    EXPECT_EQ(lines[0], "ThreadID\tTimestamp\tFile\tLineNumber\tMessage") << file;
  }
}

TEST_F(DebugLogTest, DeletedFileStartsAgainWithHeader) {
  turnOn();
  debugOutput(__FILE__, 1, "first");
  // The list is complete before the first removal, so deleting does not disturb a running
  // directory iteration.
  for (const fs::path &file : logFiles())
    fs::remove(file);
  debugOutput(__FILE__, 2, "second");
  const auto lines = onlyFileLines();
  // The new file has the column names and the message only; the lines about program and host are
  // not repeated.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ThreadID\tTimestamp\tFile\tLineNumber\tMessage");
  EXPECT_EQ(fields(lines[1])[4], "second");
}

TEST_F(DebugLogTest, CallStackLinesCarryTheirOwnFileName) {
  turnOn();
  logCallStack();
  const auto lines = onlyFileLines();
  size_t frames = 0;
  for (const std::string &line : lines) {
    const auto columns = fields(line);
    // The header lines share the file, so only lines with "callstack" in the file column are
    // counted as frames.
    if (columns.size() == 5 && columns[2] == "callstack") {
      ++frames;
      EXPECT_EQ(columns[3], "0");
      EXPECT_FALSE(columns[4].empty());
    }
  }
  EXPECT_GE(frames, 2u);
}

// Stands in for the host's callback and answers an error number, which must show up in the session
// column.
int16_t failingEnvironment(tbx::ExprEnv *) {
  return 5;
}

TEST_F(DebugLogTest, SessionColumnOnNewerHosts) {
  // SetUp has configured version 55, so that configuration is taken down before version 57, which
  // has the session column, is set.
  pluginConfigShutdown();
  pluginConfigInit(57, 1, u("Tabrix Pro 16.0.1"));
  // The braces zero the whole block, and the one callback this test relies on is filled in next.
  TbExternCallBlock block{};
  block.currentEnvironment = failingEnvironment;
  gTBX_ExternCallPtr = &block;
  turnOn();
  debugOutput(__FILE__, 3, "with session");
  const auto lines = onlyFileLines();
  EXPECT_EQ(lines[0], "ThreadID\tTbSessionID\tTimestamp\tFile\tLineNumber\tMessage");
  const auto columns = fields(lines.back());
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[1], "Undefined (5)");
  // The same header line as in HeaderBlockAndColumns, with its message in column 5 and not 4,
  // because the session column comes second.
  EXPECT_EQ(fields(lines[7])[5], "Tabrix Version Str: Tabrix Pro 16.0.1");
}

// The application name names the folder while another thread may set it: a thread logging while
// the mode is switched back and forth must see one name or the other, whole (a data race without
// the guard, as ThreadSanitizer shows).
TEST_F(DebugLogTest, SwitchingTheModeWhileAnotherThreadLogs) {
  turnOn();
  std::atomic<bool> done{false};
  std::thread logger([&] {
    while (!done)
      debugOutput(__FILE__, 1, "while switching");
  });
  // Even rounds set the longer name and odd rounds the shorter, so each call changes the name
  // under the logging thread.
  for (int round = 0; round < 200; ++round)
    setDebugMode(debugModeOn, u(round % 2 ? "Mailvane Plus" : "Mailvane Plus Other"), u("6.0.0"),
                 u("6.0.0"));
  turnOn();
  done = true;
  logger.join();
  // A folder may be missing, since the logging thread need not have written while that name was
  // set.
  for (const char *name : {"Mailvane Plus Debug Logs", "Mailvane Plus Other Debug Logs"}) {
    if (!fs::exists(scratch.home() / "Desktop" / name))
      continue;
    for (const auto &entry : fs::directory_iterator(scratch.home() / "Desktop" / name)) {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // file begins with the column names. splitLines also reports a last line that was cut short.
      EXPECT_EQ(splitLines(tbx_test::readFile(entry.path())).front().rfind("ThreadID\t", 0), 0u);
    }
  }
}

TEST_F(DebugLogTest, SystemLogGetsACopyWithoutMarkers) {
  turnOn();
  setUseSystemLog(true);
  ::testing::internal::CaptureStderr();
  debugOutput("/x/Mirror.cpp", 12, "<<INDENT>>mirrored\ttext");
  const std::string copied = ::testing::internal::GetCapturedStderr();
  // The copy has the form "file: line: message", with the directory dropped and the tab replaced
  // as in the file.
  EXPECT_NE(copied.find("Mirror.cpp: 12: mirrored`text"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("<<INDENT>>"), std::string::npos);
  EXPECT_EQ(fields(onlyFileLines().back())[4], "mirrored`text");
}

// Runs DebugLogFallbackChild as the unprivileged user 65534 (for whom "/" is not writable) with
// the scratch environment; answers the folder the child logged to, empty when it found none.
std::string logFolderOfUnprivilegedChild(const fs::path &report) {
  // A report left by the previous case would otherwise pass for the answer of a child that wrote
  // none.
  fs::remove(report);
  setenv("TBX_DEBUG_LOG_FALLBACK_CHILD", report.c_str(), 1);
  const std::string self = fs::read_symlink("/proc/self/exe");
  // The child is this same test program, limited by the filter to the one child test. Its output
  // is discarded, so the report file and the exit status are all that comes back.
  const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                              "' --gtest_filter=DebugLogFallbackChild.* >/dev/null 2>&1";
  const int status = system(command.c_str());
  // Cleared at once, because the variable makes the child test run and FolderFallbacks skip.
  unsetenv("TBX_DEBUG_LOG_FALLBACK_CHILD");
  EXPECT_EQ(status, 0);
  return fs::exists(report) ? tbx_test::readFile(report) : "<no report>";
}

void chownTree(const fs::path &root) {
  chown(root.c_str(), 65534, 65534);
  // lchown changes a link itself and not what it points to, and the iterator does not follow links
  // to directories either, so nothing outside the tree is touched.
  for (const auto &entry : fs::recursive_directory_iterator(root))
    lchown(entry.path().c_str(), 65534, 65534);
}

// The folder candidates in order, each made unusable in turn, and folders that another local
// user could have planted (open to everyone, a link to their own folder, owned by them): those
// are passed over like folders that cannot be made, and receive nothing.
TEST_F(DebugLogTest, FolderFallbacks) {
  if (getenv("TBX_DEBUG_LOG_FALLBACK_CHILD") != nullptr)
    GTEST_SKIP() << "runs as the parent only";
  // Root is also needed to give files to other users while the cases are prepared.
  if (getuid() != 0)
    GTEST_SKIP() << "needs root to drop to an unprivileged user";
  // The child has to reach its scratch home and write its report under this root as another user.
  fs::permissions(scratch.root(), fs::perms::all);
  const fs::path report = scratch.root() / "child-report";
  const fs::path desktopFolder = scratch.home() / "Desktop/Mailvane Plus Debug Logs";
  const fs::path preferencesFolder =
      scratch.home() / ".config/Preferences/HLX/Mailvane Plus/6.0/Mailvane Plus Debug Logs";
  const fs::path temporaryFolder = scratch.temporary() / "Mailvane Plus Debug Logs";
  const fs::path attackerFolder = scratch.root() / "attacker";
  struct Case {
    std::string name;
    std::function<void()> prepare;
    // The folder the child should report; empty means that no candidate may be used.
    std::string expected;
  };
  auto blockDesktop = [&] {
    // A regular file at this path makes it impossible to create a folder beneath it.
    tbx_test::writeFile(scratch.home() / "Desktop", "a file where the folder would be");
  };
  auto blockPreferences = [&] {
    // The loop creates .config as a directory before each case, so it has to go before a file can
    // take its place.
    fs::remove_all(scratch.home() / ".config");
    tbx_test::writeFile(scratch.home() / ".config", "a file");
  };
  auto plantOpenFolder = [&](const fs::path &folder) {
    fs::create_directories(folder);
    // The folder goes to the child's own user, so its open permissions are the only reason left to
    // pass over it.
    chownTree(scratch.root());
    fs::permissions(folder, fs::perms::all);
  };
  auto plantLink = [&](const fs::path &folder) {
    fs::create_directories(attackerFolder);
    fs::create_directories(folder.parent_path());
    // The target is made writable for everyone and the link belongs to the child's user, so
    // logging through it would work; only its being a link rules it out.
    fs::create_directory_symlink(attackerFolder, folder);
    chownTree(scratch.root());
    fs::permissions(attackerFolder, fs::perms::all);
  };
  const std::vector<Case> cases = {
      {"desktop", blockDesktop, preferencesFolder.string()},
      {"desktop and preferences",
       [&] {
         blockDesktop();
         blockPreferences();
       },
       temporaryFolder.string()},
      // A log folder that belongs to someone else takes no files: pass over it.
      {"desktop folder of another user",
       [&] {
         fs::create_directories(desktopFolder);
         chownTree(scratch.root());
         // This must follow chownTree, which would otherwise hand the folder back to the child's
         // user and make it acceptable.
         chown(desktopFolder.c_str(), 0, 0);
         fs::permissions(desktopFolder, fs::perms::owner_all);
       },
       preferencesFolder.string()},
      {"desktop folder open to everyone", [&] { plantOpenFolder(desktopFolder); },
       preferencesFolder.string()},
      {"desktop folder writable by the group",
       [&] {
         fs::create_directories(desktopFolder);
         chownTree(scratch.root());
         fs::permissions(desktopFolder, fs::perms::owner_all | fs::perms::group_all);
       },
       preferencesFolder.string()},
      {"desktop folder a link", [&] { plantLink(desktopFolder); }, preferencesFolder.string()},
      {"temporary folder open to everyone",
       [&] {
         blockDesktop();
         blockPreferences();
         plantOpenFolder(temporaryFolder);
       },
       ""},
      {"temporary folder a link",
       [&] {
         blockDesktop();
         blockPreferences();
         plantLink(temporaryFolder);
       },
       ""},
  };
  for (const Case &test : cases) {
    // Each case starts from the same state. The paths are removed whole, because an earlier case
    // may have left a file or a link where a folder belongs.
    fs::remove_all(scratch.home() / "Desktop");
    fs::remove_all(scratch.home() / ".config");
    fs::remove_all(temporaryFolder);
    fs::remove_all(attackerFolder);
    fs::create_directories(scratch.home() / ".config");
    fs::create_directories(scratch.temporary());
    // The directories were just made by root, and the child can create its log folders only in
    // directories it owns.
    chownTree(scratch.root());
    test.prepare(); // leaves the owners it needs
    EXPECT_EQ(logFolderOfUnprivilegedChild(report), test.expected) << test.name;
    if (!test.expected.empty()) {
      EXPECT_TRUE(fs::exists(test.expected)) << test.name;
      fs::remove_all(test.expected);
    }
    EXPECT_TRUE(!fs::exists(attackerFolder) || fs::is_empty(attackerFolder)) << test.name;
    // A folder that was passed over must have stayed empty. The link case is left out here because
    // is_directory follows links; the check above covers its target.
    if (fs::is_directory(desktopFolder) && !fs::is_symlink(desktopFolder)) {
      EXPECT_TRUE(fs::is_empty(desktopFolder)) << test.name;
    }
  }
}

TEST(DebugLogFallbackChild, WritesOneLine) {
  const char *report = getenv("TBX_DEBUG_LOG_FALLBACK_CHILD");
  // In an ordinary run of all tests the variable is not set and this test does nothing.
  if (report == nullptr)
    GTEST_SKIP() << "runs inside FolderFallbacks only";
  setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0"));
  debugOutput(__FILE__, 1, "fallback");
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  // The folder name is still available after logging has been switched off, and it is empty when
  // no folder was usable.
  tbx_test::writeFile(report, utf8(debugLogFolderName()));
}

} // namespace
