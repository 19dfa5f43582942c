// Deleting files and folders in process: the failure table, the confirmation alert answered by
// the AppKit stand-in's driver, hosts without a user interface, locked items and links in trees.
#include "fileplugin/operations/items/DeleteItems.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/LogFiles.h"
#include "tests/fileplugin/support/FolderSwap.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace varnel;
using tbx_host::CalculationValue;
namespace fs = std::filesystem;

using tbx_test::hfsOf;

// Replaces the whole 32-byte attribute, so any earlier type or creator is zeroed. It returns void
// because ASSERT_EQ requires that; a failure here ends only this helper, and the calling test goes
// on.
void lock(const fs::path &path) {
  unsigned char info[32] = {};
  info[25] = 0x01; // the lock in the extended Finder flags
  ASSERT_EQ(setxattr(path.c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0), 0) << path;
}

// One list shared by the log writer and the tests. The writer is a plain function that can carry
// no state, so it reaches the list through this accessor.
std::vector<std::string> &pluginLog() {
  static std::vector<std::string> lines;
  return lines;
}

void capturePluginLog(int16_t, const char *, const char *message) {
  pluginLog().emplace_back(message);
}

class DeleteItemsTest : public ::testing::Test {
protected:
  // The log lines, alert records and beep count outlive a single test, so they are cleared here.
  // The exact counts checked in the tests depend on that.
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    pluginLog().clear();
    replacePluginLogWriter(capturePluginLog);
    NSAlertResetRecords();
    NSBeepResetCount();
  }
  // The capturing writer must not stay installed for tests that come after this fixture.
  void TearDown() override { replacePluginLogWriter(nullptr); }

  // A tree with a locked file and a locked folder in it.
  fs::path makeTree(const std::string &name) {
    const fs::path top = root / name;
    tbx_test::writeFile(top / "a.txt", "a");
    tbx_test::writeFile(top / "sub" / "locked.txt", "locked");
    tbx_test::writeFile(top / "sub" / "deeper" / "b.txt", "b");
    // Locks are set last, once the contents are in place. Trees built here therefore also show
    // that deleting a whole tree gets past locked items inside it.
    lock(top / "sub" / "locked.txt");
    lock(top / "sub" / "deeper");
    return top;
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  // Initialised from environment, which must stay declared above it.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(DeleteItemsTest, FilesAndFoldersWithoutTheWholeTree) {
  tbx_test::LinkedVarnelPlugin plugin;
  // A folder holding nothing but .DS_Store counts as empty and is deleted. The same file next to
  // kept.txt does not help, and that folder is refused with -47.
  tbx_test::writeFile(root / "only store" / ".DS_Store", "");
  tbx_test::writeFile(root / "full" / "kept.txt", "");
  tbx_test::writeFile(root / "full" / ".DS_Store", "");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "empty folder");
  tbx_test::writeFile(root / "file.txt", "");
  tbx_test::writeFile(root / "locked.txt", "");
  lock(root / "locked.txt");
  tbx_test::writeFile(root / "gone.txt", "");
  struct Case {
    const char *function;
    std::vector<std::string> parameters;
    const char *expected;
  };
  // Order matters for "empty": the spelling with a carriage return is refused first, and the later
  // row with a trailing colon deletes it. The file function also accepts folders, removing an
  // empty one and answering -47 for a full one. A locked file gives -45 even with -forceDelete. A
  // missing folder gives -37, a missing file -43.
  const Case cases[] = {
      {"VnFile_DeleteFolder", {"", hfsOf(root / "only store")}, "0"},
      {"VnFile_DeleteFolder", {"", hfsOf(root / "full")}, "$$-47"},
      {"VnFile_DeleteFolder", {"", hfsOf(root / "missing")}, "$$-37"},
      {"VnFile_DeleteFolder", {"", hfsOf(root / "file.txt")}, "$$-120"},
      {"VnFile_DeleteFolder", {"", hfsOf(root / "empty") + "\r"}, "$$-4254"},
      {"VnFile_DeleteFolder", {"", ""}, "$$-50"},
      {"VnFile_DeleteFolder", {"", hfsOf(root / "empty") + ":"}, "0"},
      {"VnFile_DeleteFile", {"", hfsOf(root / "locked.txt")}, "$$-45"},
      {"VnFile_DeleteFile", {"-forceDelete", hfsOf(root / "locked.txt")}, "$$-45"},
      {"VnFile_DeleteFile", {"", hfsOf(root / "full")}, "$$-47"},
      {"VnFile_DeleteFile", {"", hfsOf(root / "empty folder")}, "0"},
      {"VnFile_DeleteFile", {"", hfsOf(root / "missing.txt")}, "$$-43"},
      {"VnFile_DeleteFile", {"-forceDelete", hfsOf(root / "gone.txt")}, "0"},
      {"VnFile_DeleteFile", {"", hfsOf(root / "file.txt")}, "0"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call(item.function, item.parameters), item.expected)
        << item.function << " " << item.parameters[0] << " " << item.parameters[1];
  EXPECT_FALSE(fs::exists(root / "only store"));
  EXPECT_TRUE(fs::exists(root / "full" / "kept.txt"));
  EXPECT_TRUE(fs::exists(root / "locked.txt"));
  EXPECT_FALSE(fs::exists(root / "empty"));
  EXPECT_FALSE(fs::exists(root / "empty folder"));
  EXPECT_FALSE(fs::exists(root / "gone.txt"));
  EXPECT_FALSE(fs::exists(root / "file.txt"));
  // No row asks for the whole tree, so none may have raised the confirmation alert.
  EXPECT_TRUE(NSAlertShownAlerts().empty());
}

TEST_F(DeleteItemsTest, TheWholeTreeGoesOnlyAfterTheUserSaysOK) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path tree = makeTree("Project \"X\"");
  // The replies are used up in order, one per alert. The first button is Cancel and the second is
  // OK, as the button titles checked below confirm, so the first call is refused and the second
  // goes through.
  NSAlertScriptResponses({NSAlertFirstButtonReturn, NSAlertSecondButtonReturn});
  const std::vector<std::string> parameters{"-deleteAllSubFoldersAndAllContents", hfsOf(tree)};
  // Cancelling gives -1 and must leave even the deepest file in place. The identical call then
  // deletes the tree, so only the user's reply makes the difference.
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder", parameters), "$$-1");
  EXPECT_TRUE(fs::exists(tree / "sub" / "deeper" / "b.txt"));
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder", parameters), "0");
  EXPECT_FALSE(fs::exists(tree));
  const std::vector<NSAlertRecord> shown = NSAlertShownAlerts();
  ASSERT_EQ(shown.size(), 2u);
  // The folder's own quotation marks appear unescaped inside the quoted name, which is why two
  // pairs of quotes meet around X.
  EXPECT_EQ(shown[0].messageText,
            "Do you really want to delete the folder \"Project \"X\"\" and its contents? All its "
            "files and subdirectories will be deleted. This can not be undone.");
  EXPECT_EQ(shown[0].buttonTitles, (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_EQ(shown[0].style, NSAlertStyleCritical);
  // The sound comes before each alert.
  EXPECT_EQ(NSBeepCount(), 2u);

  // The step with its check box on always asks; "noWarning" never does.
  const fs::path second = makeTree("second");
  NSAlertScriptResponses({NSAlertSecondButtonReturn});
  // The third value is the check box: 1 asks for the whole tree, as the long switch does for the
  // function.
  const tbx_host::CalculationOutcome step = plugin.harness().performStep(
      "Delete Folder", {CalculationValue::text(""), CalculationValue::text(hfsOf(second)),
                        CalculationValue::number(1)});
  EXPECT_EQ(step.value.asText(), "0");
  EXPECT_FALSE(fs::exists(second));
  // Alert records add up within a test: two from the function calls above and one from this step.
  EXPECT_EQ(NSAlertShownAlerts().size(), 3u);
  for (const char *switches : {"-deleteAllSubFoldersAndAllContents noWarning",
                               "-deleteAllSubFoldersAndAllContents -noWarning"}) {
    // Built anew in each pass, because the pass before has deleted it. The switch has to work with
    // and without its leading hyphen.
    const fs::path quiet = makeTree("quiet");
    EXPECT_EQ(plugin.call("VnFile_DeleteFolder", {switches, hfsOf(quiet)}), "0") << switches;
    EXPECT_FALSE(fs::exists(quiet)) << switches;
  }
  // The count is still three, so neither quiet deletion asked the user.
  EXPECT_EQ(NSAlertShownAlerts().size(), 3u);
  // Without its check box the step deletes only an empty folder.
  const fs::path kept = makeTree("kept");
  const tbx_host::CalculationOutcome plain = plugin.harness().performStep(
      "Delete Folder", {CalculationValue::text(""), CalculationValue::text(hfsOf(kept)),
                        CalculationValue::number(0)});
  EXPECT_EQ(plain.value.asText(), "$$-47");
  EXPECT_TRUE(fs::exists(kept / "a.txt"));
}

TEST_F(DeleteItemsTest, AHostWithoutAUserInterfaceRefusesAndLogs) {
  // With these constructor arguments the plugin finds no user interface to ask through. The other
  // tests use the default host and do get alerts.
  tbx_test::LinkedVarnelPlugin plugin(57, 3);
  const fs::path tree = makeTree("server");
  // When the question cannot be asked, the answer is a refusal with -4251 and not a silent
  // deletion.
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder", {"-deleteAllSubFoldersAndAllContents", hfsOf(tree)}),
            "$$-4251");
  EXPECT_TRUE(fs::exists(tree / "sub" / "locked.txt"));
  const std::string warning =
      ": no GUI, so could not show security dialog to ask if folder and all its contents should "
      "be deleted. The folder was NOT deleted.\nPlease ask Varnel Systems how to disable this "
      "dialog.";
  // Searches within each line, since the warning begins with a colon and other text may stand
  // before it. Exactly one captured line may hold it.
  const auto warnings = std::count_if(pluginLog().begin(), pluginLog().end(), [&](auto &line) {
    return line.find(warning) != std::string::npos;
  });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(NSAlertShownAlerts().empty());
  // The sound belongs to the alert, so a host that shows none must not beep either.
  EXPECT_EQ(NSBeepCount(), 0u);
  // With noWarning there is nothing to ask, so the same host deletes the same tree.
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder",
                        {"-deleteAllSubFoldersAndAllContents noWarning", hfsOf(tree)}),
            "0");
  EXPECT_FALSE(fs::exists(tree));
}

TEST_F(DeleteItemsTest, ALinkInADeletedTreeGoesAsALink) {
  tbx_test::writeFile(root / "outside" / "precious.txt", "keep me");
  const fs::path tree = makeTree("with link");
  // One link leads to a folder and one to a file, both outside the tree. Following either during
  // the deletion would destroy precious.txt.
  fs::create_directory_symlink(root / "outside", tree / "sub" / "link to outside");
  fs::create_symlink(root / "outside" / "precious.txt", tree / "file link");
  tbx_test::LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder",
                        {"-deleteAllSubFoldersAndAllContents noWarning", hfsOf(tree)}),
            "0");
  // symlink_status looks at the path itself without following it, so even a dangling link left at
  // that place would count as still existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(tbx_test::readFile(root / "outside" / "precious.txt"), "keep me");
}

TEST_F(DeleteItemsTest, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  // The victim's files have the same names, "file 0" to "file 19", as those written into the
  // tree's sub folder below. A deletion that went by path through the swapped link would therefore
  // hit real files.
  for (int file = 0; file < 20; ++file)
    tbx_test::writeFile(root / "victim" / ("file " + std::to_string(file)), "mine");
  // Taken before the deletion, so the comparison at the end shows any change in the victim folder
  // and not just a missing file.
  const std::string victimBefore = tbx_test::describeTree(root / "victim");
  const fs::path tree = makeTree("shared project");
  for (int file = 0; file < 20; ++file)
    tbx_test::writeFile(tree / "sub" / ("file " + std::to_string(file)), "shared");
  tbx_test::LinkedVarnelPlugin plugin;
  // Has to be alive during the call, since the exchange happens while the walk runs. It moves sub
  // aside and leaves a link to the victim in its place.
  tbx_test::FolderSwapDuringWalk swap(tree / "sub", root / "moved aside", root / "victim");
  // The walk stops with -43 once the folder it expected is no longer there, so the tree is not
  // reported as deleted.
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder",
                        {"-deleteAllSubFoldersAndAllContents noWarning", hfsOf(tree)}),
            "$$-43");
  // Without a swap the checks below would prove nothing, so the test stops here if it did not
  // happen.
  ASSERT_TRUE(swap.swapped());
  EXPECT_EQ(tbx_test::describeTree(root / "victim"), victimBefore);
  // The link itself is still there as well: the deletion neither followed it nor removed it.
  EXPECT_TRUE(fs::is_symlink(tree / "sub"));
}

TEST_F(DeleteItemsTest, ATreeTwoThousandLevelsDeepGoesWhole) {
  // Made relative to each new folder, as an archive's deep entries would be.
  const fs::path tree = root / "deep";
  fs::create_directory(tree);
  int folder = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // Each level adds "/d", so the deepest folder's path is 4000 characters longer than the tree's
  // own, close to or beyond the usual 4096-byte limit on one path. Working from the open parent
  // folder keeps every name passed to the system at one character.
  for (int level = 0; level < 2000; ++level) {
    ASSERT_EQ(mkdirat(folder, "d", 0755), 0) << level;
    const int deeper = openat(folder, "d", O_RDONLY | O_DIRECTORY);
    // The parent is closed as soon as its child is open, so one descriptor is carried from level
    // to level and not two thousand.
    close(folder);
    folder = deeper;
    ASSERT_GE(folder, 0) << level;
  }
  // A file at the very bottom means the deletion must reach the last level before it can remove
  // any folder.
  const int file = openat(folder, "bottom.txt", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(folder);
  tbx_test::LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_DeleteFolder",
                        {"-deleteAllSubFoldersAndAllContents noWarning", hfsOf(tree)}),
            "0");
  // Success must mean that the top folder is gone too, which is possible only after every level
  // below it has been emptied.
  EXPECT_FALSE(fs::exists(tree));
}

} // namespace
