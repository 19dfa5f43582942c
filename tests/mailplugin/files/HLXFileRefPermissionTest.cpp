// Failures of the file system itself (a folder the user may not write), which carry the system's
// error text. The tests run as root in CI, so the checks run again as an unprivileged user.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include "mailplugin/files/HLXFileRefEx.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/PeerProcess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Two tests work as a pair across processes, because root is not held back by folder permissions
// and the failures would not occur. The first builds a tree as root, gives most of it to an
// unprivileged user, and starts this same program again under that user with a filter for the
// second test. This variable carries the tree's path to the child and also tells it that it was
// started on purpose. Afterwards the parent checks the child's result and that no file was
// changed.
const char *const childVariable = "TBX_FILES_READ_ONLY_CHILD";

TEST_F(FileRefTest, WriteFailuresCarryTheSystemErrorAsAnUnprivilegedUser) {
  fs::create_directories(tree() + "/closed/inner");
  fs::create_directories(tree() + "/open");
  tbx_test::writeFile(tree() + "/closed/a.txt", "alpha");
  tbx_test::writeFile(tree() + "/closed/inner/b.txt", "beta");
  tbx_test::writeFile(tree() + "/open/c.txt", "gamma");
  // Changing owners and switching to another user both need root, so any other user skips here.
  if (geteuid() != 0)
    GTEST_SKIP() << "runs as root only, where it hands the checks to an unprivileged user";
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  // lchown changes a symbolic link itself and not its target, which might lie outside the tree.
  // The iterator does not yield its starting folder, so that one is changed separately below.
  for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
    lchown(entry.path().c_str(), 65534, 65534);
  chown(scratch.root().c_str(), 65534, 65534);
  // closed/ and closed/inner/ belong to root and are open for reading only.
  for (const char *folder : {"/closed", "/closed/inner"}) {
    // This has to follow the general change of owner, which would otherwise give these folders
    // away again. The files inside still belong to the unprivileged user, but creating, deleting
    // or renaming an entry needs write permission on the folder.
    chown((tree() + folder).c_str(), 0, 0);
    chmod((tree() + folder).c_str(), 0755);
  }
  // The link is resolved here because in the new process it would name whatever program runs
  // there, setpriv at first.
  const std::string self = fs::read_symlink("/proc/self/exe");
  scratch.set(childVariable, tree());
  const tbx_test::PeerResult result =
      tbx_test::runPeer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                         "--gtest_filter=FileRefPermissionChild.*"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  // An exit code of 0 is not enough: GoogleTest also returns it when the test was skipped or the
  // filter matched nothing.
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  EXPECT_EQ(tbx_test::readFile(tree() + "/closed/a.txt"), "alpha");
  EXPECT_EQ(tbx_test::readFile(tree() + "/closed/inner/b.txt"), "beta");
  // A move that fails must leave its source in place, so c.txt is checked as well as the files in
  // the closed folder.
  EXPECT_EQ(tbx_test::readFile(tree() + "/open/c.txt"), "gamma");
}

TEST(FileRefPermissionChild, WriteFailures) {
  const char *treeFolder = getenv(childVariable);
  // In an ordinary run of all tests the variable is unset and there is no prepared tree to work
  // on.
  if (treeFolder == nullptr)
    GTEST_SKIP() << "runs inside WriteFailuresCarryTheSystemErrorAsAnUnprivilegedUser only";
  const std::string tree = treeFolder;
  // Only the start is compared, since the wording after "System Error: " comes from the system.
  auto startsWith = [](const ucstring &text, const std::string &start) {
    return utf8(text).starts_with(start);
  };
  HLXFileRefEx closed(u(tree + "/closed"));
  const ucstring newName = u("new");
  EXPECT_FALSE(closed.createDir(&newName));
  EXPECT_TRUE(startsWith(closed.errorString(), "Could not create folder: new; System Error: "))
      << utf8(closed.errorString());
  EXPECT_FALSE(closed.createFile(&newName, true));
  // This message carries no system text, so it can be compared whole.
  EXPECT_EQ(utf8(closed.errorString()), "Could not create File: new");
  HLXFileRef missingFile(u(tree + "/closed/missing.txt"));
  // With a null name the reference itself is the file to create, and the name in the message stays
  // empty.
  EXPECT_FALSE(missingFile.createFile(nullptr, true));
  EXPECT_EQ(utf8(missingFile.errorString()), "Could not create file: ");
  // Both x and y are missing, which selects the message for several folders.
  HLXFileRef deepFolder(u(tree + "/closed/x/y"));
  EXPECT_FALSE(deepFolder.createDir());
  EXPECT_TRUE(
      startsWith(deepFolder.errorString(), "Could not create multiple folders: ; System Error: "))
      << utf8(deepFolder.errorString());
  const ucstring fileName = u("a.txt");
  EXPECT_FALSE(closed.removeFile(&fileName));
  EXPECT_TRUE(startsWith(closed.errorString(), "Could not delete file: a.txt; System Error: "))
      << utf8(closed.errorString());
  const ucstring innerName = u("inner");
  EXPECT_FALSE(closed.removeDir(&innerName, true));
  EXPECT_TRUE(startsWith(closed.errorString(),
                         "Could not delete folder (possibly not empty?): closed; System Error: "))
      << utf8(closed.errorString());
  // The source lies in a folder the user may write, so each failure below comes from the target.
  HLXFileRefEx source(u(tree + "/open/c.txt"));
  HLXFileRef closedFolder(u(tree + "/closed"));
  EXPECT_FALSE(source.copyFile(closedFolder));
  EXPECT_TRUE(startsWith(source.errorString(), "Could not copy file: c.txt; System Error: "))
      << utf8(source.errorString());
  HLXFileRef closedTarget(u(tree + "/closed/d.txt"));
  EXPECT_FALSE(source.moveFile(closedTarget));
  EXPECT_TRUE(
      startsWith(source.errorString(), "Could not move file: c.txt to: d.txt; System Error: "))
      << utf8(source.errorString());
  const ucstring otherName = u("other.txt");
  EXPECT_FALSE(source.copyFile(closedFolder, nullptr, &otherName));
  EXPECT_TRUE(
      startsWith(source.errorString(), "Could not copy file: c.txt to: other.txt; System Error: "))
      << utf8(source.errorString());
  // The new name comes first and the present one second: the call asks for a.txt to become b.txt,
  // as the message confirms. renameDir takes its names in the same order.
  EXPECT_FALSE(closed.renameFile(u("b.txt"), &fileName));
  EXPECT_TRUE(
      startsWith(closed.errorString(), "Could not rename file: a.txt to: b.txt; System Error: "))
      << utf8(closed.errorString());
  EXPECT_FALSE(closed.renameDir(u("outer"), &innerName));
  EXPECT_TRUE(
      startsWith(closed.errorString(), "Could not rename folder: inner to: outer; System Error: "))
      << utf8(closed.errorString());
  // The file's own removal names no child; the system's text names the file.
  HLXFileRefEx innerTree(u(tree + "/closed/inner"));
  EXPECT_FALSE(innerTree.removeDirAndFiles(nullptr, false));
  EXPECT_TRUE(startsWith(innerTree.errorString(),
                         "Could not remove file from directory: Could not delete file: ; System "
                         "Error: "))
      << utf8(innerTree.errorString());
}

} // namespace
