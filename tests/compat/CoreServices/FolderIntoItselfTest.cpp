// Whether a folder copied or moved to a destination would go into itself, judged by what the
// destination's path leads to (through links, "." and ".."), not by its text: a table of
// destinations beside one folder tree, and the rebuild of a folder entry by entry, which refuses
// such a destination before it makes anything.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/FolderIntoItself.h>
#include <CoreServices/FolderRebuild.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every path below the folder, links not followed.
std::vector<std::string> pathsBelow(const fs::path &folder) {
  std::vector<std::string> paths;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    paths.push_back(entry.path().lexically_relative(folder).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class FolderIntoItselfTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = scratch_.root() / "disk";
    fs::create_directories(root_ / "A" / "B" / "C");
    tbx_test::writeFile(root_ / "A" / "B" / "inside.txt", "inside\n");
    // A folder whose name begins with the source's: its path's text starts with the source's.
    fs::create_directories(root_ / "A2");
    fs::create_directories(root_ / "X");
    // Links beside the tree, as a link outside a disk leads into it.
    fs::create_directory_symlink(root_ / "A", scratch_.root() / "toA");
    fs::create_directory_symlink(root_ / "A" / "B", scratch_.root() / "toB");
    fs::create_directory_symlink(root_ / "A", root_ / "X" / "linkToA");
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path root_;
};

TEST_F(FolderIntoItselfTest, DestinationsAreJudgedByWhatTheyLeadTo) {
  using enum TBXFolderDestination;
  struct Case {
    const char *what;
    fs::path from, to;
    TBXFolderDestination destination;
    int answer;
  };
  const fs::path top = scratch_.root();
  const Case cases[] = {
      {"inside, by its plain path", root_ / "A", root_ / "A/B/A", holdingTheName, EINVAL},
      {"inside, through a link to the folder", root_ / "A", top / "toA/B/A", holdingTheName,
       EINVAL},
      {"inside, through a link to a subfolder", root_ / "A", top / "toB/C/A", holdingTheName,
       EINVAL},
      {"inside, through ..", root_ / "A", root_ / "X/../A/B/C/../new", holdingTheName, EINVAL},
      {"inside, through .", root_ / "A", root_ / "A/./new", holdingTheName, EINVAL},
      {"into the folder itself", root_ / "A", top / "toA/new", holdingTheName, EINVAL},
      {"onto itself, copied into it", root_ / "A", root_ / "X/../A", atTheName, EINVAL},
      {"onto itself through ..", root_ / "A", root_ / "A/B/..", atTheName, EINVAL},
      {"onto itself through .. as a rename's name", root_ / "A", root_ / "A/B/..", holdingTheName,
       EINVAL},
      {"into a folder whose name begins with its own", root_ / "A", root_ / "A2/A", atTheName, 0},
      {"beside itself", root_ / "A", root_ / "X/A", atTheName, 0},
      {"renamed to its own name", root_ / "A", root_ / "A", holdingTheName, 0},
      {"a subfolder moved out of it", root_ / "A/B", root_ / "X/B", atTheName, 0},
      {"a link moved into what it leads to", root_ / "X/linkToA", root_ / "A/B/link", atTheName, 0},
      {"onto a link to itself, never followed", root_ / "A", root_ / "X/linkToA", atTheName, 0},
      {"into a folder that is missing", root_ / "A", root_ / "missing/A", atTheName, 0},
      {"a source that is missing", root_ / "missing", root_ / "A/B/new", atTheName, 0},
  };
  for (const Case &one : cases) {
    SCOPED_TRACE(one.what);
    EXPECT_EQ(TBXCheckFolderNotIntoItself(AT_FDCWD, one.from.c_str(), AT_FDCWD, one.to.c_str(),
                                          one.destination),
              one.answer);
  }
  // Relative to open folders as well.
  const int disk = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int linked = open((top / "toB").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(disk, 0);
  ASSERT_GE(linked, 0);
  EXPECT_EQ(TBXCheckFolderNotIntoItself(disk, "A", linked, "new", holdingTheName), EINVAL);
  EXPECT_EQ(TBXFolderIsOrLiesInside(linked, disk), EINVAL);
  EXPECT_EQ(TBXFolderIsOrLiesInside(disk, linked), 0);
  close(linked);
  close(disk);
}

TEST_F(FolderIntoItselfTest, ARebuildIntoItselfIsRefusedBeforeAnythingIsMade) {
  const std::vector<std::string> before = pathsBelow(root_);
  const fs::path top = scratch_.root();
  for (const fs::path &to : {top / "toA/B/A", root_ / "A/B/C/A", top / "toB/new"}) {
    SCOPED_TRACE(to.string());
    for (auto rename : {TBXRebuildFolder, TBXRenameFolder}) {
      errno = 0;
      EXPECT_EQ(rename(AT_FDCWD, (root_ / "A").c_str(), AT_FDCWD, to.c_str()), -1);
      EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
      EXPECT_EQ(pathsBelow(root_), before);
    }
  }
}

} // namespace
