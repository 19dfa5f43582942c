// Alias files through bookmark data: created and resolved for files and folders, refused over an
// existing item, resolved after the target went away, refused for folders, plain files and files
// an unprivileged user cannot read.
#include "fileplugin/operations/items/Aliases.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/items/ExistenceAndSizes.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::callDirectly;
using tbx_test::hfsOf;

// Fixture for the alias tests. Each test gets its own scratch folder and builds its own plugin, so
// the aliases of one test cannot meet those of another.
class AliasesTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  tbx_test::ScratchEnvironment environment{"UTC"};
  // Declared after environment because members are initialised in that order and this one reads
  // the temporary folder from it. The canonical form has no symbolic links, so a resolved alias
  // can be compared with the target's path as plain text.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(AliasesTest, CreatedAliasesResolveToTheirTargets) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path file = root / "Report é.txt";
  const fs::path folder = root / "Projects";
  tbx_test::writeFile(file, "contents");
  fs::create_directories(folder);
  struct Case {
    fs::path target;
    fs::path alias;
  };
  // The same three checks run for a file and for a folder. The accented file name also takes
  // non-ASCII text through creation and resolution.
  const Case cases[] = {{file, root / "file alias"}, {folder, root / "folder alias"}};
  for (const Case &item : cases) {
    EXPECT_EQ(plugin.call("VnFile_CreateAlias", {"", hfsOf(item.target), hfsOf(item.alias)}), "0");
    EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(item.alias)}), hfsOf(item.target));
    EXPECT_EQ(plugin.call("VnFile_GetTypeOfItem", {"-AddIsAlias", hfsOf(item.alias)}),
              "file (alias)");
  }
  // The step does what the function does.
  const fs::path stepAlias = root / "step alias";
  // The step takes its values in the function's order: switches, target, alias. Its result is then
  // resolved through the function, which ties the two routes together.
  EXPECT_EQ(plugin.harness()
                .performStep("Create Alias", {tbx_host::CalculationValue::text(""),
                                              tbx_host::CalculationValue::text(hfsOf(file)),
                                              tbx_host::CalculationValue::text(hfsOf(stepAlias))})
                .value.asText(),
            "0");
  EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(stepAlias)}), hfsOf(file));
  // No temporary file is left beside the aliases.
  for (const auto &entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().rfind(".tbxbookmark", 0), std::string::npos);
}

TEST_F(AliasesTest, RefusalsAndLostTargets) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path file = root / "target.txt";
  const fs::path taken = root / "taken.txt";
  const fs::path alias = root / "alias";
  tbx_test::writeFile(file, "contents");
  tbx_test::writeFile(taken, "keep me");
  // An item already standing at the alias path gives -48, and the next line checks that its
  // contents were not overwritten.
  EXPECT_EQ(plugin.call("VnFile_CreateAlias", {"", hfsOf(file), hfsOf(taken)}), "$$-48");
  EXPECT_EQ(tbx_test::readFile(taken), "keep me");
  // A missing target gives -43, and no half-made alias may stay behind at the free path.
  EXPECT_EQ(plugin.call("VnFile_CreateAlias", {"", hfsOf(root / "missing"), hfsOf(alias)}),
            "$$-43");
  EXPECT_FALSE(fs::exists(alias));
  // Both direct calls are one parameter short: creation lacks the alias path, resolution lacks any
  // path. Each must answer -50.
  EXPECT_EQ(callDirectly(createAliasImpl, 4306, {"", hfsOf(file)}), "$$-50");
  EXPECT_EQ(callDirectly(resolveAliasImpl, 4316, {""}), "$$-50");

  // Asserted rather than expected, because the lost-target checks below mean nothing without a
  // working alias.
  ASSERT_EQ(plugin.call("VnFile_CreateAlias", {"", hfsOf(file), hfsOf(alias)}), "0");
  fs::remove(file);
  EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(alias)}), "$$-4286");
  const std::string lastKnown =
      plugin.call("VnFile_ResolveAlias", {"-ReturnLastKnownPath", hfsOf(alias)});
  // Only the leading part is compared, as long as the target's path, so the answer may carry
  // further text after it.
  EXPECT_EQ(lastKnown.substr(0, hfsOf(file).size()), hfsOf(file));
  // The three refusals stay distinguishable: a folder gives -1302, an ordinary file -4287, and a
  // path with nothing there -43.
  EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(root)}), "$$-1302");
  EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(taken)}), "$$-4287");
  EXPECT_EQ(plugin.call("VnFile_ResolveAlias", {"", hfsOf(root / "missing")}), "$$-43");
}

// A child that has given up root's rights resolves an alias only root may read.
TEST_F(AliasesTest, AnAliasThatCannotBeReadIsNotResolved) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path file = root / "target.txt";
  const fs::path alias = root / "private alias";
  tbx_test::writeFile(file, "contents");
  ASSERT_EQ(plugin.call("VnFile_CreateAlias", {"", hfsOf(file), hfsOf(alias)}), "0");
  // Mode 0600 leaves reading to the owner alone. The folders are opened below so that the child
  // fails on the alias itself and not on the way to it.
  chmod(alias.c_str(), 0600);
  // The scratch folders (private to root when made) become passable for the child.
  for (const fs::path &folder : {environment.root(), root})
    chmod(folder.c_str(), 0755);
  int answer[2];
  // The child's answer comes back through a pipe, since a failed expectation recorded in the
  // child's memory would never reach the parent's test run.
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(answer[0]);
    // The group ids go first, because a process that has given up root's user id may no longer
    // change them. Setting real, effective and saved ids together leaves none to switch back to.
    // The test has to start as root, otherwise the child exits with 2.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    const std::string text = callDirectly(resolveAliasImpl, 4316, {"", hfsOf(alias)});
    const ssize_t written = write(answer[1], text.data(), text.size());
    // _exit skips the destructors and exit handlers copied from the parent, so the child cannot
    // clean up scratch files the parent still uses. Status 3 marks an incomplete write.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  // The parent must close its own writing end, or the read loop below would never see the end of
  // the data and would hang.
  close(answer[1]);
  std::string text;
  char buffer[256];
  for (ssize_t count; (count = read(answer[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(count));
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The text counts only if the child dropped its rights and wrote the whole answer, so its exit
  // status is checked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "$$-4286");
}

} // namespace
