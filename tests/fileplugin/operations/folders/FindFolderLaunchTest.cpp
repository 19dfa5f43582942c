// VnFile_FindFolder over the XDG folders of a scratch home, and opening and revealing through the
// in-process Finder: the events it records, the desktop opener (a recording script) and the
// Finder brought to the front, Launch Services when the Finder reports failure.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/folders/FindFolder.h"
#include "fileplugin/operations/folders/LaunchReveal.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::callDirectly;
using tbx_test::hfsOf;

// Each test gets a scratch folder with a recording script as desktop opener. The Finder's running
// state, its prepared answer and its recorded events belong to the process and not to the fixture,
// so they are reset before each test, and the settings again afterwards.
class FindFolderLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    // The opener writes its argument count and first argument, one line a call.
    opener = root / "opener";
    // Logging the argument count shows that a path with blanks arrives as one argument: the record
    // then starts with "1|". The log is named after the script, "opener.log".
    tbx_test::writeFile(opener, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$0.log\"\n");
    chmod(opener.c_str(), 0755);
    environment.set("TBX_DESKTOP_OPENER", opener.string());
    TBXFinderSetRunning(true);
    TBXFinderAnswerOpenAndReveal(noErr);
    TBXClearFinderEvents();
    TBXClearFrontProcessRequests();
  }
  // Runs even if a test stopped early with the Finder switched off or set to fail, so the next
  // test in the process is not affected.
  void TearDown() override {
    TBXFinderSetRunning(true);
    TBXFinderAnswerOpenAndReveal(noErr);
  }
  // Returns the calls since the last look and deletes the log, so each check judges only newer
  // calls. No log means that the opener did not run, and gives an empty list.
  std::vector<std::string> openerCalls() {
    std::vector<std::string> lines;
    std::string log =
        fs::exists(opener.string() + ".log") ? tbx_test::readFile(opener.string() + ".log") : "";
    fs::remove(opener.string() + ".log");
    for (std::size_t start = 0; start < log.size();) {
      // The script ends each record with a newline, so the search always finds one.
      const std::size_t end = log.find('\n', start);
      lines.push_back(log.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path opener;
};

// A word selects the folder, and the answer is its HFS path with a final colon. Words that name no
// folder and folders that do not exist both give -1, which the trash shows by being asked for
// twice, before and after it is created.
TEST_F(FindFolderLaunchTest, FindFolderByWord) {
  tbx_test::LinkedVarnelPlugin plugin;
  // The plug-in's own scratch environment names the user's folders.
  const fs::path home = plugin.scratch().home();
  fs::create_directories(home / "Desktop");
  struct Case {
    const char *words;
    std::string expected;
  };
  // The additional word "System" moves the answer from the user's preferences to a folder of the
  // root volume. Asking for an FSSpec is refused with -4266 even though the folder itself is
  // known.
  const std::vector<Case> cases = {
      {"preferences", hfsOf(home / ".config") + ":"},
      {"System Preferences", "Macintosh HD:usr:"},
      {"desktop", hfsOf(home / "Desktop") + ":"},
      {"startup", "Macintosh HD:"},
      {"root", "Macintosh HD:"},
      {"temporary", hfsOf(plugin.scratch().temporary()) + ":"},
      {"trash", "$$-1"}, // no trash yet
      {"shutdown", "$$-1"},
      {"extensions", "$$-1"},
      {"nothing known", "$$-1"},
      {"temporary -ReturnFSSpec", "$$-4266"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call("VnFile_FindFolder", {item.words}), item.expected) << item.words;
  fs::create_directories(home / ".local/share/Trash/files");
  EXPECT_EQ(plugin.call("VnFile_FindFolder", {"trash"}),
            hfsOf(home / ".local/share/Trash/files") + ":");
  EXPECT_EQ(callDirectly(findFolderImpl, 4221, {}), "$$-50");
}

// Runs functions and script steps over a file, a folder and an application and follows each
// through the Finder's event, the opener's argument and the request to bring the Finder forward.
TEST_F(FindFolderLaunchTest, OpenAndRevealGoThroughTheFinder) {
  tbx_test::LinkedVarnelPlugin plugin;
  // Blanks, quotes and a command substitution in the name would split or run if the path were
  // pasted into a shell command. The opener has to log it whole, as a single argument.
  const fs::path file = root / "a b $(touch pwned) 'q'.txt";
  tbx_test::writeFile(file, "x");
  fs::create_directories(root / "folder");
  // An application is a folder on disk, but it is opened as a program, so its cases expect no
  // request to bring the Finder forward.
  fs::create_directories(root / "Tool.app");
  const AEEventID open = kAEOpenDocuments, reveal = kAEMakeObjectsVisible;
  // The item is what the event names and opened is what the opener receives. They differ for a
  // reveal, where the event names the item but the folder around it is opened. Front is true where
  // the Finder ends up showing a folder.
  struct Case {
    const char *name; // function, or step when it holds a blank
    fs::path item;
    AEEventID event;
    fs::path opened;
    bool front;
  };
  const Case cases[] = {
      {"VnFile_Launch", file, open, file, false},
      {"VnFile_Launch", root / "folder", open, root / "folder", true},
      {"VnFile_Launch", root / "Tool.app", open, root / "Tool.app", false},
      {"Launch File", file, open, file, false},
      {"Launch Application", root / "Tool.app", open, root / "Tool.app", false},
      {"Open Folder", root / "folder", open, root / "folder", true},
      {"VnFile_Reveal", file, reveal, root, true},
      {"Reveal File", file, reveal, root, true},
      {"Reveal Folder", root / "folder", reveal, root, true},
  };
  for (const Case &item : cases) {
    // Events and front requests accumulate, so each round starts empty; otherwise the counts of
    // one would hold only for the first case.
    TBXClearFinderEvents();
    TBXClearFrontProcessRequests();
    const std::string name = item.name;
    const std::string answer =
        name.find(' ') == std::string::npos
            ? plugin.call(name, {"", hfsOf(item.item)})
            : plugin.harness()
                  .performStep(name, {tbx_host::CalculationValue::text(""),
                                      tbx_host::CalculationValue::text(hfsOf(item.item))})
                  .value.asText();
    EXPECT_EQ(answer, "0") << name;
    const auto events = TBXCopyFinderEvents();
    // ASSERT stops the test here if the list is empty, before its first element is read.
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_EQ(events[0].eventID, item.event) << name;
    EXPECT_EQ(events[0].eventClass, item.event == open ? kCoreEventClass : kAEMiscStandards);
    EXPECT_EQ(events[0].itemPath, item.item.string()) << name;
    EXPECT_EQ(openerCalls(), std::vector<std::string>{"1|" + item.opened.string()}) << name;
    EXPECT_EQ(TBXCopyFrontProcessRequests().size(), item.front ? 1u : 0u) << name;
  }
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

// Only the Finder's general failure leads on to Launch Services; other errors are returned as they
// are. The later calls run with a failing opener, a stopped Finder, and missing items or
// parameters.
TEST_F(FindFolderLaunchTest, FailuresAndLaunchServices) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path file = root / "doc.txt";
  tbx_test::writeFile(file, "x");
  // A Finder reporting failure: Launch Services opens the item itself, also for a reveal.
  TBXFinderAnswerOpenAndReveal(errAEEventFailed);
  EXPECT_EQ(plugin.call("VnFile_Launch", {"", hfsOf(file)}), "0");
  EXPECT_EQ(plugin.call("VnFile_Reveal", {"", hfsOf(file)}), "0");
  // Even the reveal opens the file itself here and not its folder, unlike a reveal that the Finder
  // carries out.
  EXPECT_EQ(openerCalls(), (std::vector<std::string>{"1|" + file.string(), "1|" + file.string()}));
  // Counts both calls together, as nothing is cleared between them; launching a file makes no such
  // request in the test above.
  EXPECT_EQ(TBXCopyFrontProcessRequests().size(), 1u);
  // Another error of the Finder is the answer.
  TBXFinderAnswerOpenAndReveal(-43);
  EXPECT_EQ(plugin.call("VnFile_Launch", {"", hfsOf(file)}), "$$-43");
  TBXFinderAnswerOpenAndReveal(noErr);
  // An opener that fails makes the Finder's event fail, and Launch Services fails as well.
  environment.set("TBX_DESKTOP_OPENER", "/bin/false");
  EXPECT_EQ(plugin.call("VnFile_Launch", {"", hfsOf(file)}), "$$-10810");
  environment.set("TBX_DESKTOP_OPENER", opener.string());
  // Without a running Finder a reveal fails with -600 and does not fall back to Launch Services.
  TBXFinderSetRunning(false);
  EXPECT_EQ(plugin.call("VnFile_Reveal", {"", hfsOf(file)}), "$$-600");
  TBXFinderSetRunning(true);
  EXPECT_EQ(plugin.call("VnFile_Launch", {"", hfsOf(root / "missing.txt")}), "$$-43");
  EXPECT_EQ(plugin.call("VnFile_Launch", {"", ""}), "$$-50");
  EXPECT_EQ(callDirectly(launchRevealImpl, 4252, {""}), "$$-50");
  // The log was last emptied after the two fallback calls, so this covers everything since: none
  // of the failing calls may have started the recording opener.
  EXPECT_TRUE(openerCalls().empty());
}

} // namespace
