// Copying folder trees that hold links, with both engines: links stay links, nothing is more open
// than its source, and a folder swapped for a link while the copy runs takes nothing from outside
// the tree and leaves no partial copy behind.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "tests/fileplugin/support/FolderSwap.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using tbx_test::hfsOf;

class FolderTreeCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    tbx_test::writeFile(root / "outside" / "secret.txt", "not for the copy");
    tbx_test::writeFile(source / "a.txt", "a");
    fs::permissions(source / "a.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    tbx_test::writeFile(source / "sub" / "b.txt", "b");
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path source = root / "source";
};

const char *const kEngines[] = {"", "-UseCarbonCopy"};

TEST_F(FolderTreeCopyTest, LinksAreCopiedAsLinksByBothEngines) {
  fs::create_symlink("a.txt", source / "to a file");
  fs::create_symlink(root / "outside" / "secret.txt", source / "to a file outside");
  fs::create_directory_symlink(root / "outside", source / "to a folder outside");
  fs::create_symlink("nowhere", source / "dangling");
  fs::create_directory_symlink("..", source / "sub" / "up");
  const std::string expected = tbx_test::describeTree(source);
  tbx_test::LinkedVarnelPlugin plugin;
  for (const char *engine : kEngines) {
    const fs::path copy = root / (std::string("copy") + engine);
    EXPECT_EQ(plugin.call("VnFile_CopyFolder", {engine, hfsOf(source), hfsOf(copy)}), "0")
        << engine;
    EXPECT_EQ(tbx_test::describeTree(copy), expected) << engine;
    EXPECT_EQ(fs::status(copy / "a.txt").permissions(), fs::status(source / "a.txt").permissions())
        << engine;
  }
}

TEST_F(FolderTreeCopyTest, AFolderSwappedForALinkDuringTheCopyIsNotFollowed) {
  tbx_test::LinkedVarnelPlugin plugin;
  for (const char *engine : kEngines) {
    const fs::path copy = root / (std::string("copy") + engine);
    const fs::path aside = root / (std::string("aside") + engine);
    tbx_test::FolderSwapDuringWalk swap(source / "sub", aside, root / "outside");
    EXPECT_NE(plugin.call("VnFile_CopyFolder", {engine, hfsOf(source), hfsOf(copy)}), "0")
        << engine;
    ASSERT_TRUE(swap.swapped()) << engine;
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << engine;
    fs::remove(source / "sub");
    fs::rename(aside, source / "sub");
  }
}

} // namespace
