// The rename that never replaces: files, links and folders take a free name, an item at the new
// name is never replaced nor the renamed item lost, and a failure leaves nothing of its own. CTest
// runs these cases four times: on the local disk, with the network-share seam preloaded (rename
// flags refused: the link way for files, the check and rename way for folders), with links
// refused too (the check and rename way for all), and with the inode-per-name seam besides it,
// which shows each name of a file with its own inode number as sshfs does (a file moved by a link
// keeps no old name there), with TBX_EXPECT_SEAM saying which.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/RenameWithoutReplacing.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class RenameWithoutReplacingTest : public ::testing::Test {
protected:
  void SetUp() override {
    from_ = scratch_.root() / "from";
    to_ = scratch_.root() / "to";
    fs::create_directories(from_);
    fs::create_directories(to_);
    fromFolder_ = open(from_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    toFolder_ = open(to_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fromFolder_, 0);
    ASSERT_GE(toFolder_, 0);
  }
  void TearDown() override {
    close(fromFolder_);
    close(toFolder_);
  }
  int rename(const char *from, const char *to) {
    return TBXRenameWithoutReplacing(fromFolder_, from, toFolder_, to);
  }
  static ino_t inodeOf(const fs::path &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  }
  static size_t entriesIn(const fs::path &folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path from_, to_;
  int fromFolder_ = -1, toFolder_ = -1;
};

TEST_F(RenameWithoutReplacingTest, TheSeamAsked) {
  const char *expected = std::getenv("TBX_EXPECT_SEAM");
  const bool seam = expected != nullptr && std::string(expected) != "0";
  tbx_test::writeFile(from_ / "probe", "p");
  const int renamed = renameat2(fromFolder_, "probe", toFolder_, "probe", RENAME_NOREPLACE);
  if (seam)
    EXPECT_TRUE(renamed == -1 && errno == EINVAL) << "the network-share seam is not loaded";
  else
    EXPECT_EQ(renamed, 0) << std::strerror(errno);
}

TEST_F(RenameWithoutReplacingTest, FilesLinksAndFoldersTakeAFreeName) {
  tbx_test::writeFile(from_ / "file.txt", "file");
  ASSERT_EQ(symlink("/nowhere", (from_ / "link").c_str()), 0);
  tbx_test::writeFile(from_ / "folder" / "inside.txt", "inside");
  const ino_t file = inodeOf(from_ / "file.txt"), folder = inodeOf(from_ / "folder");
  for (const char *name : {"file.txt", "link", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rename(name, (std::string(name) + ".moved").c_str()), 0) << std::strerror(errno);
  }
  EXPECT_EQ(entriesIn(from_), 0u);
  EXPECT_EQ(inodeOf(to_ / "file.txt.moved"), file);
  EXPECT_EQ(tbx_test::readFile(to_ / "file.txt.moved"), "file");
  EXPECT_EQ(fs::read_symlink(to_ / "link.moved"), "/nowhere");
  EXPECT_EQ(inodeOf(to_ / "folder.moved"), folder);
  EXPECT_EQ(tbx_test::readFile(to_ / "folder.moved" / "inside.txt"), "inside");
  struct stat status {};
  ASSERT_EQ(lstat((to_ / "file.txt.moved").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
}

TEST_F(RenameWithoutReplacingTest, AnItemAtTheNewNameIsNeverReplaced) {
  // Every kind of item renamed onto every kind of item there, an empty folder among them.
  const char *kinds[] = {"file", "link", "folder", "empty folder"};
  auto make = [](const fs::path &path, const std::string &kind) {
    if (kind == "file")
      tbx_test::writeFile(path, path.string());
    else if (kind == "link")
      fs::create_symlink("/nowhere", path);
    else if (kind == "folder")
      tbx_test::writeFile(path / "inside", path.string());
    else
      fs::create_directory(path);
  };
  for (const std::string moved : kinds)
    for (const std::string there : kinds) {
      SCOPED_TRACE(moved + " onto " + there);
      fs::remove_all(from_ / "item");
      fs::remove_all(to_ / "item");
      make(from_ / "item", moved);
      make(to_ / "item", there);
      const ino_t movedItem = inodeOf(from_ / "item"), thereItem = inodeOf(to_ / "item");
      errno = 0;
      EXPECT_EQ(rename("item", "item"), -1);
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(inodeOf(from_ / "item"), movedItem);
      EXPECT_EQ(inodeOf(to_ / "item"), thereItem);
      EXPECT_EQ(entriesIn(to_), 1u);
    }
}

TEST_F(RenameWithoutReplacingTest, AFailedRenameLeavesNothingOfItsOwn) {
  // A folder cannot go into itself, and nothing is made at the new name.
  tbx_test::writeFile(from_ / "folder" / "sub" / "inside", "inside");
  const int inner = open((from_ / "folder" / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(inner, 0);
  errno = 0;
  EXPECT_EQ(TBXRenameWithoutReplacing(fromFolder_, "folder", inner, "again"), -1);
  EXPECT_EQ(errno, EINVAL);
  close(inner);
  EXPECT_FALSE(fs::exists(from_ / "folder" / "sub" / "again"));
  EXPECT_EQ(entriesIn(from_ / "folder" / "sub"), 1u);
  // A name that is not there.
  errno = 0;
  EXPECT_EQ(rename("missing", "missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(entriesIn(to_), 0u);
}

TEST_F(RenameWithoutReplacingTest, RefusedFlagsAreToldFromRefusedRenames) {
  for (int error : {EINVAL, ENOSYS, ENOTSUP})
    EXPECT_TRUE(TBXRenameFlagsRefused(error)) << error;
  for (int error : {EEXIST, EACCES, EPERM, EXDEV, ENOENT, EBUSY})
    EXPECT_FALSE(TBXRenameFlagsRefused(error)) << error;
}

} // namespace
