// The rename that puts a file in the place of another, on a local disk and on an archive through
// archivemount, which answers such a rename with success and keeps the old file: the new file
// stands at the name and nothing else is left, or the answer is an error with the old file at its
// name and the new one at its own.
#include "tests/support/Namespaces.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/RenameReplacing.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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

// Each entry of a folder as "name=contents" ("name/" for a folder), in order of name.
std::string entriesWithContents(const fs::path &folder) {
  std::map<std::string, std::string> entries;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      entries[name + "/"] = "";
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    entries[name + "="] = bytes.str();
  }
  std::string text;
  for (const auto &[name, contents] : entries)
    text += (text.empty() ? "" : " ") + name + contents;
  return text;
}

void writeWords(const fs::path &path, const std::string &words) {
  std::ofstream(path, std::ios::binary) << words;
}

TEST(RenameReplacingTest, AFileTakesTheNameOrTheOldFileKeepsIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  if (access("/dev/fuse", F_OK) != 0)
    GTEST_SKIP() << "/dev/fuse is missing";
  if (!tbx_test::havePeer("archivemount"))
    GTEST_SKIP() << "archivemount is not installed";
  struct Case {
    const char *what;
    // Made in the disk's folder before the rename; the new file comes from `elsewhere` (another
    // disk) where set.
    bool overAFile, overAFolder, elsewhere;
    const char *expected;
  };
  const Case cases[] = {
      {"over a file", true, false, false, "0: a.txt=new"},
      {"to a free name", false, false, false, "0: a.txt=new"},
      {"over a folder", false, true, false, "Is a directory: a.txt/ new.tmp=new"},
      // The old file is put aside and back: the new one cannot come from another disk.
      {"over a file, from another disk", true, false, true, "Invalid cross-device link: a.txt=old"},
  };
  const struct {
    const char *what;
    std::string setup;
  } disks[] = {
      {"a local disk", "mount -t tmpfs tmpfs \"$MOUNT\""},
      {"an archive through archivemount",
       "tar cf \"$PLACE/disk.tar\" -T /dev/null; archivemount \"$PLACE/disk.tar\" \"$MOUNT\" "
       ">/dev/null 2>&1"},
  };
  tbx_test::ScratchEnvironment scratch;
  int number = 0;
  for (const auto &disk : disks) {
    const fs::path place = scratch.root() / ("disk" + std::to_string(number++));
    const fs::path mount = place / "mount", elsewhere = place / "elsewhere";
    fs::create_directories(mount);
    fs::create_directories(elsewhere);
    const std::string answer = tbx_test::runInNamespaces(
        CLONE_NEWNS,
        [&] {
          tbx_test::runCommand("PLACE='" + place.string() + "' MOUNT='" + mount.string() +
                               "' sh -ec '" + disk.setup + "'");
        },
        [&] {
          std::string text;
          int caseNumber = 0;
          for (const Case &item : cases) {
            const fs::path folder = mount / ("case" + std::to_string(caseNumber++));
            fs::create_directory(folder);
            const fs::path newFolder = item.elsewhere ? elsewhere : folder;
            writeWords(newFolder / "new.tmp", "new");
            if (item.overAFile)
              writeWords(folder / "a.txt", "old");
            if (item.overAFolder)
              fs::create_directory(folder / "a.txt");
            const int from = open(newFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int to = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int renamed = TBXRenameReplacing(from, "new.tmp", to, "a.txt");
            const std::string result = renamed == 0 ? "0" : std::strerror(errno);
            close(from);
            close(to);
            text +=
                std::string(item.what) + ": " + result + ": " + entriesWithContents(folder) + "\n";
            std::error_code ignored;
            fs::remove(elsewhere / "new.tmp", ignored);
          }
          umount2(mount.c_str(), MNT_DETACH);
          return text;
        });
    std::string expected;
    for (const Case &item : cases)
      expected += std::string(item.what) + ": " + item.expected + "\n";
    EXPECT_EQ(answer, expected) << disk.what;
  }
}

} // namespace
