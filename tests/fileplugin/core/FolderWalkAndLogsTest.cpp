// The folder walk on a fixture with a resource fork, a hidden file, a link and an unreadable
// folder, and the log files climbed to from the host's bundle.
#include "fileplugin/core/FolderWalk.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PathParameterRecord.h"

#include "tests/fileplugin/core/HostTextSupport.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace varnel;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;
namespace fs = std::filesystem;

constexpr FolderWalkOptions kFolderSizeOptions{true, true, true, true, true, true, true};

// Measures a folder through a path record and also checks that a walk for sizes writes nothing to
// the listing it is given.
uint64_t folderSize(const fs::path &folder, int32_t *status) {
  FileSpecRecord record;
  std::string path = folder.string();
  record.posixPathText = path.data();
  auto listing = makeText(u"untouched");
  uint64_t total = 0;
  *status = getFolderSizeOfSpec(&record, kFolderSizeOptions, *listing, &total);
  // The record only borrows the string's buffer. The string is destroyed before the record, so the
  // pointer is cleared first.
  record.posixPathText = nullptr;
  EXPECT_EQ(unitsOf(*listing), u"untouched");
  return total;
}

class FolderWalkTest : public ::testing::Test {
protected:
  tbx_test::ScratchEnvironment environment;
  // Depends on environment being declared, and so built, before it. The canonical form removes
  // links from the temporary path.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(FolderWalkTest, CountsFilesResourceForksHiddenFilesAndLinksThemselves) {
  const fs::path folder = root / "fixture";
  tbx_test::writeFile(folder / "ten.txt", "0123456789");
  tbx_test::writeFile(folder / ".hidden", "abc");
  if (setxattr((folder / "ten.txt").c_str(), "user.com.apple.ResourceFork", "forks", 5, 0) != 0)
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  int32_t status = -1;
  // Ten bytes, three in the hidden file and five in the resource fork make 18. The status starts
  // at -1 so that the 0 must come from the walk.
  EXPECT_EQ(folderSize(folder, &status), 18u);
  EXPECT_EQ(status, 0);

  fs::create_directories(folder / "sub" / "deeper");
  tbx_test::writeFile(folder / "sub" / "deeper" / "two", "22");
  fs::create_symlink("/etc/hostname-that-is-long-enough", folder / "link");
  // A link counts as the length of its target's path, here 33 bytes, and the target need not
  // exist. The total becomes 18 + 2 + 33 = 53; the folders themselves add nothing, as the empty
  // one confirms.
  const uint64_t linkSize = fs::path("/etc/hostname-that-is-long-enough").string().size();
  EXPECT_EQ(folderSize(folder, &status), 18u + 2u + linkSize);

  fs::create_directories(root / "empty");
  EXPECT_EQ(folderSize(root / "empty", &status), 0u);
  EXPECT_EQ(status, 0);
}

// More folders than wait for the adder's threads at once, so that every way a folder's sizes are
// added (a worker, the walk itself when too many wait, the walk at the end) is taken; each walk
// must add up to what a walk of the tree by other means finds.
TEST_F(FolderWalkTest, ManyFoldersAddUpToTheSizesOfAllTheirFiles) {
  const fs::path folder = root / "many";
  uint64_t expected = 0;
  bool haveForks = true;
  for (int group = 0; group < 4; ++group)
    for (int inner = 0; inner < 15; ++inner) {
      const fs::path leaf = folder / ("group " + std::to_string(group)) / std::to_string(inner);
      for (int file = 0; file < 12; ++file) {
        const std::string name = (file == 0 ? ".hidden " : "file ") + std::to_string(file);
        // The sizes run from 0 to 479 bytes and vary by group, folder and file, so that a folder
        // left out or added twice is unlikely to go unnoticed.
        const std::string contents(static_cast<std::size_t>(group * 100 + inner * 12 + file), 'x');
        tbx_test::writeFile(leaf / name, contents);
        expected += contents.size();
      }
      // After the first refusal no more forks are tried, and expected grows only for forks that
      // were really written. The test therefore still holds on a file system without extended
      // attributes.
      if (haveForks && setxattr((leaf / "file 3").c_str(), "user.com.apple.ResourceFork",
                                "fork of seven", 7, 0) == 0)
        expected += 7;
      else
        haveForks = false;
      // The link leads back to the folder it lies in, so a walk that followed it would go round in
      // circles. It counts as its target's length: "../12" gives 3 + 2 = 5.
      fs::create_symlink("../" + std::to_string(inner), leaf / "link");
      expected += 3 + std::to_string(inner).size();
    }
  // Which thread adds which folder can change from run to run, so one correct total would prove
  // little; the walk is repeated.
  for (int walk = 0; walk < 8; ++walk) {
    int32_t status = -1;
    EXPECT_EQ(folderSize(folder, &status), expected) << "walk " << walk;
    EXPECT_EQ(status, 0);
  }
}

TEST_F(FolderWalkTest, ListsRelativePathsInListMode) {
  const fs::path folder = root / "list";
  tbx_test::writeFile(folder / "a.txt", "a");
  tbx_test::writeFile(folder / "sub" / "b.txt", "b");
  tbx_test::writeFile(folder / ".hidden", "h");
  FolderWalkOptions options;
  options.includeFiles = true;
  options.recurse = true;
  // The walk takes the path as a string it may change, and the check after it requires the string
  // to be back as it was. The size passed along marks where the relative paths begin.
  std::string base = folder.string();
  auto listing = makeText(u"");
  uint64_t total = 0;
  EXPECT_EQ(walkFolder(base, base.size(), "", options, *listing, &total), 0);
  EXPECT_EQ(base, folder.string());
  std::u16string text = unitsOf(*listing);
  // Entries end in CR. The test searches for them one by one because the order in which a folder
  // is read is not fixed.
  EXPECT_NE(text.find(u"a.txt\r"), std::u16string::npos);
  EXPECT_NE(text.find(u"sub/b.txt\r"), std::u16string::npos);
  EXPECT_EQ(text.find(u".hidden"), std::u16string::npos);
}

// Permission bits do not stop root, so the walk is repeated in a child process running as user
// 65534.
TEST_F(FolderWalkTest, UnreadableSubfolderIsSkippedForAnUnprivilegedUser) {
  if (!tbx_test::havePeer("setpriv"))
    GTEST_SKIP() << "setpriv is not installed";
  const std::string testProgram = fs::read_symlink("/proc/self/exe").string();
  const fs::path folder = root / "perm";
  tbx_test::writeFile(folder / "one", "1");
  tbx_test::writeFile(folder / "closed" / "hidden-from-nobody", "0123456789");
  // The other user must be able to pass through the folders above the fixture, so these are opened
  // as well.
  fs::permissions(root, fs::perms::all);
  fs::permissions(environment.root(), fs::perms::all);
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder / "one", fs::perms::all);
  fs::permissions(folder / "closed", fs::perms::all);
  // The test program walks the folder again as nobody, through the case below.
  auto walkAsNobody = [&] {
    return tbx_test::runPeer({"env", "TBX_WALK_FOLDER=" + folder.string(), "setpriv",
                              "--reuid=65534", "--regid=65534", "--clear-groups", testProgram,
                              "--gtest_filter=FolderWalkTest.WalkNamedByEnvironment"});
  };
  fs::permissions(folder / "closed" / "hidden-from-nobody", fs::perms::all);
  // The first run is the control: with the folder open the total is 1 + 10 = 11. With it closed
  // just the 1 remains and the status is still 0, so the difference can come only from the skipped
  // folder.
  const auto asNobody = walkAsNobody();
  fs::permissions(folder / "closed", fs::perms::none);
  const auto closedRun = walkAsNobody();
  // Opened again so that the scratch folder can be removed afterwards.
  fs::permissions(folder / "closed", fs::perms::all);
  EXPECT_NE(asNobody.output.find("total 11 status 0"), std::string::npos) << asNobody.output;
  EXPECT_NE(closedRun.output.find("total 1 status 0"), std::string::npos) << closedRun.output;
}

// Runs in the child process started by the test above and is skipped in a normal run. It asserts
// no total itself.
TEST_F(FolderWalkTest, WalkNamedByEnvironment) {
  const char *folder = std::getenv("TBX_WALK_FOLDER");
  if (!folder)
    GTEST_SKIP() << "run by UnreadableSubfolderIsSkippedForAnUnprivilegedUser";
  int32_t status = -1;
  const uint64_t total = folderSize(folder, &status);
  // The parent searches the child's output for this exact wording, so the format and the parent's
  // expected texts must change together.
  std::printf("total %llu status %d\n", static_cast<unsigned long long>(total), status);
}

TEST_F(FolderWalkTest, FirstPlainFilePassesOverFoldersAndHiddenFiles) {
  fs::create_directories(root / "drop" / "only-folder");
  std::string path = (root / "drop").string();
  std::string name = "unchanged";
  EXPECT_EQ(findRegularFileInFolder(path, &name, true), -43);
  // The path is changed by the call, even when no file is found: it gains a trailing slash. That
  // is why it is assigned anew before each later call.
  EXPECT_EQ(path, (root / "drop").string() + "/");
  tbx_test::writeFile(root / "drop" / ".DS_Store", "x");
  path = (root / "drop").string();
  EXPECT_EQ(findRegularFileInFolder(path, &name, true), -43);
  tbx_test::writeFile(root / "drop" / "photo.jpg", "x");
  path = (root / "drop").string();
  EXPECT_EQ(findRegularFileInFolder(path, &name, true), 0);
  EXPECT_EQ(name, "photo.jpg");
  path = (root / "missing").string();
  // A missing folder gives the same -43 as a folder without a plain file, so callers cannot tell
  // the two apart.
  EXPECT_EQ(findRegularFileInFolder(path, &name, true), -43);
}

class LogFilesTest : public ::testing::Test {
protected:
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.root());
};

TEST_F(LogFilesTest, LinesGoBesideTheHostWithTimeStampTagAndCutMessages) {
  // The log is expected under "a", three levels above the bundle: from Host.app to c, then b, then
  // a. The test creates no Logs folder, so the writer has to make it.
  const fs::path bundle = root / "a" / "b" / "c" / "Host.app";
  fs::create_directories(bundle);
  environment.set("TBX_HOST_BUNDLE", bundle.string());
  writePluginLog(59, kServerLog, "Varnel File Plug-In", *makeText(u"Plug-in started."));
  std::u16string longMessage(999, u'x');
  longMessage += u"\u00E9tail beyond the limit";
  writePluginLog(59, kServerLog, "Varnel File Plug-In", *makeText(longMessage));
  const fs::path log = root / "a" / "Logs" / "Varnel Logs" / "Varnel Plugin TbHub.log";
  ASSERT_TRUE(fs::exists(log));
  const std::string contents = tbx_test::readFile(log);
  const std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[Varnel File Plug-In\] Plug-in started\.\n)");
  EXPECT_TRUE(std::regex_search(contents, line)) << contents;
  // 999 "x" and the two bytes of "é" do not fit 1,000 bytes: the character goes whole.
  EXPECT_NE(contents.find("] " + std::string(999, 'x') + "\n"), std::string::npos);
  // Exactly two line ends: the cut message takes one line, and its tail does not spill into
  // another.
  EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 2);
}

TEST(LogTimestamp, NeedsTwentyOneBytes) {
  tbx::DateTimeUniquePtr timestamp;
  // The arguments are month, day and year, so this is 5 March.
  timestamp->SetNormalizedDate(3, 5, 2024);
  timestamp->SetNormalizedTime(14, 7, 9);
  // The stamp has 19 characters and would fit here with its terminator, yet the function asks for
  // 21 bytes and leaves a smaller buffer as it was.
  char small[20] = "untouched";
  formatLogTimestamp(*timestamp, small, sizeof small);
  EXPECT_STREQ(small, "untouched");
  char exact[21];
  formatLogTimestamp(*timestamp, exact, sizeof exact);
  EXPECT_STREQ(exact, "2024-03-05 14:07:09");
}

} // namespace
