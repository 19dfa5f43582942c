// A private work folder: made private and empty, also in a set-group-id folder, reached only
// through its descriptor, removed whole while its name leads to it, removed where it was moved
// when someone renamed it away (putting another folder or nothing under its name), and kept with
// its contents when the caller asks; and a folder just made, taken only while its name leads to it.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/WorkFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class WorkFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    parentPath_ = scratch_.root() / "shared";
    fs::create_directories(parentPath_);
    parent_ = open(parentPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent_, 0);
    ASSERT_EQ(work_.make(parent_, ".export."), 0);
  }
  void TearDown() override { close(parent_); }

  // Fills the work folder through its held path: a file, and a folder that keeps its owner out.
  void fillWorkFolder() {
    tbx_test::writeFile(work_.path("movie.mov"), "exported");
    ASSERT_EQ(mkdir(work_.path("inner").c_str(), 0700), 0);
    tbx_test::writeFile(work_.path("inner/part"), "part");
    ASSERT_EQ(chmod(work_.path("inner").c_str(), 0500), 0);
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path parentPath_;
  int parent_ = -1;
  TBXWorkFolder work_;
};

TEST_F(WorkFolderTest, IsMadePrivateAndEmptyAndRemovedWholeWhileItsNameLeadsToIt) {
  const fs::path made = parentPath_ / work_.name();
  EXPECT_TRUE(work_.name().starts_with(".export."));
  EXPECT_EQ(work_.name().size(), std::string(".export.").size() + 6);
  struct stat status {};
  ASSERT_EQ(lstat(made.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  fillWorkFolder();
  EXPECT_EQ(tbx_test::readFile(made / "movie.mov"), "exported");

  EXPECT_EQ(work_.remove(), 0);
  EXPECT_FALSE(work_.made());
  EXPECT_TRUE(fs::is_empty(parentPath_));
}

// Another user renamed the work folder away and put a folder of the caller's under its name: that
// folder keeps everything, and the work folder with what it held is removed where it now is.
TEST_F(WorkFolderTest, AFolderPutUnderItsNameIsLeftAndTheMovedOneIsRemoved) {
  fillWorkFolder();
  const fs::path keep = parentPath_ / "keep";
  tbx_test::writeFile(keep / "movie.mov", "the caller's other movie");
  ASSERT_EQ(rename((parentPath_ / work_.name()).c_str(), (parentPath_ / "moved").c_str()), 0);
  ASSERT_EQ(rename(keep.c_str(), (parentPath_ / work_.name()).c_str()), 0);
  const std::string name = work_.name();

  EXPECT_EQ(work_.remove(), ESTALE);
  EXPECT_EQ(tbx_test::readFile(parentPath_ / name / "movie.mov"), "the caller's other movie");
  EXPECT_FALSE(fs::exists(parentPath_ / "moved"));
}

// Renamed away into another folder with nothing put under its name, the work folder goes from
// where it went.
TEST_F(WorkFolderTest, AFolderRenamedAwayIsRemovedWhereItWent) {
  fillWorkFolder();
  fs::create_directory(parentPath_ / "elsewhere");
  ASSERT_EQ(
      rename((parentPath_ / work_.name()).c_str(), (parentPath_ / "elsewhere" / "moved").c_str()),
      0);
  EXPECT_EQ(work_.remove(), ESTALE);
  EXPECT_TRUE(fs::is_empty(parentPath_ / "elsewhere"));
}

// In a team's folder (set-group-ID, so that what is made in it gets the team's group) a new
// folder inherits that bit: it is made private all the same, and taken.
TEST_F(WorkFolderTest, IsMadeInAFolderWhoseGroupItsFoldersInherit) {
  const fs::path team = parentPath_ / "team";
  fs::create_directories(team);
  ASSERT_EQ(chmod(team.c_str(), 02775), 0);
  const int teamFolder = open(team.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(teamFolder, 0);
  TBXWorkFolder inTeam;
  EXPECT_EQ(inTeam.make(teamFolder, ".work."), 0);
  struct stat status {};
  ASSERT_EQ(lstat((team / inTeam.name()).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(inTeam.remove(), 0);
  EXPECT_TRUE(fs::is_empty(team));
  close(teamFolder);
}

TEST_F(WorkFolderTest, KeepLeavesTheFolderWithItsContents) {
  fillWorkFolder();
  const fs::path made = parentPath_ / work_.name();
  work_.keep();
  EXPECT_FALSE(work_.made());
  EXPECT_EQ(work_.remove(), 0);
  EXPECT_EQ(tbx_test::readFile(made / "movie.mov"), "exported");
  EXPECT_EQ(tbx_test::readFile(made / "inner" / "part"), "part");
  chmod((made / "inner").c_str(), 0700);
}

class FolderJustMadeTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(parentPath_);
    chmod(parentPath_.c_str(), 02775);
    parent_ = open(parentPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent_, 0);
  }
  void TearDown() override { close(parent_); }

  tbx_test::ScratchEnvironment scratch_;
  fs::path parentPath_ = scratch_.root() / "team";
  int parent_ = -1;
};

// Made in a team's set-group-id folder; between the making and the opening, the name is left alone
// or given to something else.
TEST_F(FolderJustMadeTest, IsTakenOnlyWhileItsNameLeadsToIt) {
  struct Case {
    const char *what;
    std::function<void(const fs::path &)> meanwhile;
    bool taken;
  };
  auto away = [](const fs::path &made) { fs::rename(made, made.string() + " away"); };
  const Case cases[] = {
      {"nothing", [](const fs::path &) {}, true},
      {"a folder with a file",
       [&](const fs::path &made) {
         away(made);
         tbx_test::writeFile(made / "file.txt", "someone's");
       },
       false},
      {"a wider folder",
       [&](const fs::path &made) {
         away(made);
         fs::create_directory(made);
         chmod(made.c_str(), 0755);
       },
       false},
      {"a link to a folder",
       [&](const fs::path &made) {
         away(made);
         fs::create_directory_symlink(parentPath_, made);
       },
       false},
      {"a file",
       [&](const fs::path &made) {
         away(made);
         tbx_test::writeFile(made, "someone's");
       },
       false},
      {"nothing at all", away, false},
  };
  for (const Case &item : cases) {
    const std::string name = std::string("made for ") + item.what;
    ASSERT_EQ(mkdirat(parent_, name.c_str(), 0700), 0) << item.what;
    item.meanwhile(parentPath_ / name);
    struct stat status {};
    errno = 0;
    const int made = TBXOpenFolderJustMade(parent_, name.c_str(), 0700, &status);
    EXPECT_EQ(made >= 0, item.taken) << item.what;
    if (made >= 0)
      close(made);
    else
      EXPECT_EQ(errno, EEXIST) << item.what;
  }
}

// On a share whose FUSE client lets go of a removed file only some time later, showing it meanwhile
// under another name in its folder (libfuse's ".fuse_hidden…", as sshfs does under load), through
// the seam that keeps every file removed below the test's folder so and the seam that shows ext4
// as an NFS share, whose kind a file made in the new folder teaches (preloaded by the test
// FolderJustMadeOnADiskThatLetsGoLate; without them it skips): the folder just made is taken,
// though the disk's probe left an entry in it.
TEST(FolderJustMadeOnADiskThatLetsGoLate, IsTakenThoughTheProbeLeftAnEntryBehind) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path parentPath = scratch.root() / "share";
  fs::create_directories(parentPath);
  setenv("TBX_SEAM_LATE_RELEASE_UNDER", parentPath.c_str(), 1);
  tbx_test::writeFile(parentPath / "probe", "p");
  unlink((parentPath / "probe").c_str());
  struct statfs disk {};
  const bool seams = statfs(parentPath.c_str(), &disk) == 0 && disk.f_type == 0x6969 &&
                     fs::exists(parentPath / ".fuse_hidden0000000000000001");
  if (!seams) {
    unsetenv("TBX_SEAM_LATE_RELEASE_UNDER");
    GTEST_SKIP() << "the seams of a late-releasing share are not loaded";
  }
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(parent, 0);
  ASSERT_EQ(mkdirat(parent, "made", 0700), 0);
  struct stat status {};
  const int made = TBXOpenFolderJustMade(parent, "made", 0700, &status);
  EXPECT_GE(made, 0) << std::strerror(errno);
  // The probe was made in it, and the disk still shows what it removed there.
  EXPECT_FALSE(fs::is_empty(parentPath / "made"));
  if (made >= 0)
    close(made);
  close(parent);
  unsetenv("TBX_SEAM_LATE_RELEASE_UNDER");
}

} // namespace
