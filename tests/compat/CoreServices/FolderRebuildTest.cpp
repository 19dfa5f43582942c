// A folder rebuilt at its new name entry by entry, as folders are renamed on disks that lose a
// renamed folder's contents: every entry arrives at the new name as it was, and where one cannot
// move, every entry moved before it goes back and the new name is free again. CTest runs these
// cases also through the network-share seam (rename flags refused, and links too), the ways a
// FUSE disk without them moves each file.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/FolderRebuild.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder's tree: each relative path with its file's bytes, "->target" for a link and "/" for a
// folder.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const fs::path &folder) {
  Tree tree;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      tree[relative] = "->" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[relative] = "/";
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      tree[relative] = bytes.str();
    }
  }
  return tree;
}

void make(const fs::path &folder, const Tree &tree) {
  for (const auto &[relative, content] : tree) {
    const fs::path path = folder / relative;
    if (content == "/")
      fs::create_directories(path);
    else if (content.rfind("->", 0) == 0)
      fs::create_symlink(content.substr(2), path);
    else
      std::ofstream(path, std::ios::binary) << content;
  }
}

// Sets or clears the immutable flag of a file, which no one may rename: false where the disk or
// the caller's rights allow no such flag.
bool setImmutable(const fs::path &path, bool immutable) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool done = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  if (file >= 0)
    close(file);
  return done;
}

const Tree kFolder = {{"a.txt", "a at the top\n"},
                      {"b", "/"},
                      {"b/b1.txt", "b1 one down\n"},
                      {"b/b2.txt", "b2 one down\n"},
                      {"b/deeper", "/"},
                      {"b/deeper/c.txt", "c two down\n"},
                      {"c.txt", "c at the top\n"},
                      {"empty", "/"},
                      {"link", "->a.txt"},
                      {"._a.txt", "a companion is an entry as any other\n"}};

class FolderRebuildTest : public ::testing::Test {
protected:
  void SetUp() override {
    old_ = scratch_.root() / "old";
    fs::create_directories(old_);
    make(old_, kFolder);
    chmod(old_.c_str(), 0750);
    parent_ = open(scratch_.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent_, 0);
  }
  void TearDown() override { close(parent_); }

  tbx_test::ScratchEnvironment scratch_;
  fs::path old_;
  int parent_ = -1;
};

TEST_F(FolderRebuildTest, EveryEntryArrivesAsItWasAndTheOldFolderGoes) {
  ASSERT_EQ(TBXRebuildFolder(parent_, "old", parent_, "new"), 0) << std::strerror(errno);
  EXPECT_FALSE(fs::exists(fs::symlink_status(old_)));
  EXPECT_EQ(treeOf(scratch_.root() / "new"), kFolder);
  struct stat status {};
  ASSERT_EQ(stat((scratch_.root() / "new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0750U);
  // Into another folder, by paths.
  fs::create_directories(scratch_.root() / "elsewhere");
  ASSERT_EQ(TBXRebuildFolder(AT_FDCWD, (scratch_.root() / "new").c_str(), AT_FDCWD,
                             (scratch_.root() / "elsewhere" / "again").c_str()),
            0);
  EXPECT_EQ(treeOf(scratch_.root() / "elsewhere" / "again"), kFolder);
}

TEST_F(FolderRebuildTest, FailuresLeaveEveryEntryAtTheOldName) {
  struct Case {
    const char *what;
    const char *newName;
    Tree atNewName;
    const char *stuck; // an entry that cannot move, or none
    int error;
  };
  const Case cases[] = {
      {"an item has the new name", "taken", {{"mine.txt", "someone's\n"}}, nullptr, EEXIST},
      {"a file of a subfolder cannot move", "new", {}, "b/b2.txt", EPERM},
      {"the last file cannot move", "new", {}, "c.txt", EPERM},
  };
  for (const Case &one : cases) {
    SCOPED_TRACE(one.what);
    const fs::path target = scratch_.root() / one.newName;
    if (!one.atNewName.empty()) {
      fs::create_directories(target);
      make(target, one.atNewName);
    }
    if (one.stuck != nullptr && !setImmutable(old_ / one.stuck, true))
      GTEST_SKIP() << "no immutable files here, which the failed moves need";
    errno = 0;
    EXPECT_EQ(TBXRebuildFolder(parent_, "old", parent_, one.newName), -1);
    EXPECT_EQ(errno, one.error);
    if (one.stuck != nullptr)
      setImmutable(old_ / one.stuck, false);
    EXPECT_EQ(treeOf(old_), kFolder);
    if (one.atNewName.empty())
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    else
      EXPECT_EQ(treeOf(target), one.atNewName);
  }
}

} // namespace
