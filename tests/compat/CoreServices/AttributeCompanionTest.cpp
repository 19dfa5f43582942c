// The companion "._name" in which an item keeps its Finder information, resource fork and
// attributes on a disk without extended attributes: written whole and read back, removed when it
// would hold nothing, and never written through a link someone put under its name. (The disks
// that need it are tried end to end, on exFAT.)
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/AttributeCompanion.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(AttributeCompanion, IsWrittenWholeReadBackAndRemovedWhenItHoldsNothing) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(TBXCompanionName("notes.txt"), "._notes.txt");
  EXPECT_EQ(TBXCompanionName("/disk/folder/notes.txt"), "/disk/folder/._notes.txt");

  TBXAppleDoubleContents missing;
  EXPECT_EQ(TBXReadCompanion(folder, "notes.txt", &missing), ENOENT);

  TBXAppleDoubleContents contents;
  contents.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  contents.resourceFork = std::string(5000, 'r');
  contents.attributes = {{"com.example.note", "kept"}};
  ASSERT_EQ(TBXWriteCompanion(folder, "notes.txt", contents), 0);
  TBXAppleDoubleContents back;
  ASSERT_EQ(TBXReadCompanion(folder, "notes.txt", &back), 0);
  EXPECT_EQ(back.finderInfo, contents.finderInfo);
  EXPECT_EQ(back.resourceFork, contents.resourceFork);
  EXPECT_EQ(back.attributes, contents.attributes);

  // Written again smaller, nothing of the larger one stays.
  contents.resourceFork.reset();
  contents.attributes.clear();
  ASSERT_EQ(TBXWriteCompanion(folder, "notes.txt", contents), 0);
  ASSERT_EQ(TBXReadCompanion(folder, "notes.txt", &back), 0);
  EXPECT_EQ(back.resourceFork.value_or(""), "");
  EXPECT_TRUE(back.attributes.empty());
  EXPECT_EQ(fs::file_size(scratch.root() / "._notes.txt"), 82u);

  // Finder information of zeros and nothing else: no companion.
  contents.finderInfo = std::string(32, '\0');
  ASSERT_EQ(TBXWriteCompanion(folder, "notes.txt", contents), 0);
  EXPECT_FALSE(fs::exists(scratch.root() / "._notes.txt"));
  EXPECT_EQ(TBXRemoveCompanion(folder, "notes.txt"), 0);

  // A file that is no AppleDouble file is no companion.
  tbx_test::writeFile(scratch.root() / "._other.txt", "just a file");
  EXPECT_EQ(TBXReadCompanion(folder, "other.txt", &back), ENOENT);
  close(folder);
}

TEST(AttributeCompanion, ALinkUnderItsNameIsNeitherFollowedNorRemoved) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path elsewhere = scratch.root() / "elsewhere";
  tbx_test::writeFile(elsewhere, "someone's file");
  fs::create_symlink(elsewhere, scratch.root() / "._notes.txt");
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents contents;
  contents.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  EXPECT_EQ(TBXWriteCompanion(folder, "notes.txt", contents), EEXIST);
  TBXAppleDoubleContents back;
  EXPECT_EQ(TBXReadCompanion(folder, "notes.txt", &back), ENOENT);
  EXPECT_EQ(TBXRemoveCompanion(folder, "notes.txt"), 0);
  close(folder);
  EXPECT_EQ(tbx_test::readFile(elsewhere), "someone's file");
  EXPECT_TRUE(fs::is_symlink(scratch.root() / "._notes.txt"));
}

} // namespace
