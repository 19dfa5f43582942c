// NSFileManager: existence, creation, removal with its delegate, copies and moves that never
// replace, copies that another user cannot redirect or turn against the caller's folders,
// attributes and listings.
#include <CoreServices/FileNameText.h>
#include <CoreServices/FolderWalk.h>
#include <Foundation/Foundation.h>

#include "tests/support/FullDisk.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using tbx_test::readFile;
using tbx_test::writeFile;

namespace {

// Runs the file manager on real files in a scratch folder and checks both its answers and what is
// left on disk afterwards. Paths go in through path(), calls go through the one default manager,
// and errors are read as text by describe() or as an errno by underlyingErrno(). Delegates and the
// new-item hook are used to change the disk in the middle of an operation, which makes races
// repeatable. Both outlast a single call, so a test that sets one clears it again before the
// objects it refers to go.
NSRef<CFStringRef> path(const fs::path &item) {
  return NSString::stringWithUTF8String(item.c_str());
}

// The tests set a delegate through one call and remove items through another, so each call has to
// give the same object. The reference is dropped on return: the plain pointer relies on the
// manager being held elsewhere.
NSFileManager *manager() {
  return NSFileManager::defaultManager().get();
}

// Gives empty text when there is no error, so it can be streamed into a failure message whether or
// not the call set one.
std::string describe(const NSRef<CFErrorRef> &error) {
  return error ? NSString::UTF8String(NSError::localizedDescription(error.get()).get()) : "";
}

// Cocoa codes are broad, so the tests look at the error wrapped inside for the exact cause. The
// copied user info is owned here and released on return; the error found in it is only borrowed,
// so its code is read before that. With no underlying error the answer is 0.
NSInteger underlyingErrno(const NSRef<CFErrorRef> &error) {
  NSRef<CFDictionaryRef> info = NSRef<CFDictionaryRef>::adopt(CFErrorCopyUserInfo(error.get()));
  auto underlying = static_cast<CFErrorRef>(CFDictionaryGetValue(info.get(), NSUnderlyingErrorKey));
  return underlying ? CFErrorGetCode(underlying) : 0;
}

class NSFileManagerTest : public ::testing::Test {
protected:
  tbx_test::ScratchEnvironment scratch;
  // The tests work one level below the scratch folder, which leaves room beside "work" for things
  // an operation must not reach, such as "outside".
  fs::path root = scratch.root() / "work";
  void SetUp() override { fs::create_directories(root); }
};

TEST_F(NSFileManagerTest, TellsFilesFromFoldersAndFollowsLinksOnlyForExistence) {
  writeFile(root / "file", "x");
  fs::create_directory(root / "folder");
  fs::create_directory_symlink(root / "folder", root / "link");
  fs::create_symlink(root / "gone", root / "dangling");
  BOOL isDirectory = NO;
  EXPECT_TRUE(manager()->fileExistsAtPath(path(root / "file").get(), &isDirectory));
  EXPECT_FALSE(isDirectory);
  // Existence is asked of the link's target: a link to a folder counts as a folder, and one whose
  // target is gone counts as nothing.
  EXPECT_TRUE(manager()->fileExistsAtPath(path(root / "link").get(), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_FALSE(manager()->fileExistsAtPath(path(root / "dangling").get()));
  NSRef<CFDictionaryRef> attributes =
      manager()->attributesOfItemAtPath(path(root / "link").get(), nullptr);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(CFEqual(NSDictionary::fileType(attributes.get()), NSFileTypeSymbolicLink))
      << "attributes describe the link itself";
}

TEST_F(NSFileManagerTest, CreatesAFileOnlyWhereNothingExists) {
  NSRef<CFDataRef> contents = NSData::dataWithBytes("hello", 5);
  EXPECT_TRUE(manager()->createFileAtPath(path(root / "new").get(), contents.get(), nullptr));
  EXPECT_EQ(readFile(root / "new"), "hello");
  NSRef<CFDataRef> empty = NSData::data();
  EXPECT_FALSE(manager()->createFileAtPath(path(root / "new").get(), empty.get(), nullptr));
  EXPECT_EQ(readFile(root / "new"), "hello") << "an existing file is left untouched";
  // The parent folder is not made on the way, so the call fails.
  EXPECT_FALSE(manager()->createFileAtPath(path(root / "missing/new").get(), empty.get(), nullptr));
}

// A new file that cannot take all its contents goes, but only while its name still leads to it:
// a file of the caller's that another user put under its name as it appeared stays.
TEST_F(NSFileManagerTest, ANewFileThatFailsLeavesTheFilePutUnderItsName) {
  const fs::path disk = root / "disk";
  // The first callback fills the disk's starting state, the second does the work there and returns
  // its findings as text, which is compared after the call.
  const std::string answer = tbx_test::runOnFullExt2Disk(
      root / "disk.img", disk, [&] { writeFile(disk / "callers.txt", "the caller's own"); },
      [&] {
        // The hook runs once the new file exists but before its contents are in. Moving the new
        // file aside and the caller's file into its place means that a clean-up by name alone
        // would delete the caller's file. The name comes here as the full path, unlike in the copy
        // tests below, where it is the last part only.
        TBXSetNewItemHook([&](int, const char *name) {
          if (name != (disk / "new.txt").string())
            return;
          fs::rename(disk / "new.txt", disk / "moved.txt");
          fs::rename(disk / "callers.txt", disk / "new.txt");
        });
        // 64 KiB is more than the full disk can take, so the file is created and then fails while
        // it is written.
        const std::string bytes(64 * 1024, 'n');
        NSRef<CFDataRef> contents = NSData::dataWithBytes(bytes.data(), bytes.size());
        const BOOL made =
            manager()->createFileAtPath(path(disk / "new.txt").get(), contents.get(), nullptr);
        TBXSetNewItemHook({});
        return std::string(made ? "made" : "refused") + "; new.txt: " + readFile(disk / "new.txt");
      });
  // The prefix is six characters long, so substr(6) leaves just the reason.
  if (answer.rfind("skip: ", 0) == 0)
    GTEST_SKIP() << answer.substr(6);
  EXPECT_EQ(answer, "refused; new.txt: the caller's own");
}

TEST_F(NSFileManagerTest, CreatesFoldersWithTheirParents) {
  NSRef<CFErrorRef> error;
  EXPECT_TRUE(manager()->createDirectoryAtPath(path(root / "a/b/c").get(), YES, nullptr, &error));
  EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
  EXPECT_TRUE(manager()->createDirectoryAtPath(path(root / "a/b/c").get(), YES, nullptr, &error))
      << "an existing folder is fine with parents";
  // Without parents the same existing folder is an error.
  EXPECT_FALSE(manager()->createDirectoryAtPath(path(root / "a/b/c").get(), NO, nullptr, &error));
  EXPECT_EQ(NSError::code(error.get()), NSFileWriteFileExistsError);
  writeFile(root / "plain", "");
  EXPECT_FALSE(
      manager()->createDirectoryAtPath(path(root / "plain/sub").get(), YES, nullptr, &error));
  // "plain" is a file, so nothing can be made below it, and the cause underneath says so.
  EXPECT_EQ(underlyingErrno(error), kMacErrnoENOTDIR);
}

// Answers like the e-mail plug-in's folder removal: the folder itself, and a ".DS_Store" that is
// the only entry of its folder.
class OnlyEmptyFolders : public NSFileManagerDelegate {
public:
  explicit OnlyEmptyFolders(std::string folder) : folder_(std::move(folder)) {}
  // Decides in three steps: the folder itself may go, any name but ".DS_Store" may not, and a
  // ".DS_Store" may go only if its folder lists exactly one entry. The listing is read from disk
  // at the moment of the question, through the manager that is busy removing. A listing that fails
  // counts as a refusal.
  BOOL fileManagerShouldRemoveItemAtPath(NSFileManager *fileManager, CFStringRef item) override {
    // Noted before any answer is given, so refused items are in the list too.
    asked.push_back(NSString::UTF8String(item));
    NSRef<CFStringRef> folder = NSString::stringWithUTF8String(folder_.c_str());
    if (NSString::isEqualToString(item, folder.get()))
      return YES;
    if (NSString::UTF8String(NSString::lastPathComponent(item).get()) != ".DS_Store")
      return NO;
    NSRef<CFStringRef> parent = NSString::stringByDeletingLastPathComponent(item);
    NSRef<CFArrayRef> entries = fileManager->contentsOfDirectoryAtPath(parent.get(), nullptr);
    return entries && NSArray::count(entries.get()) == 1;
  }
  std::vector<std::string> asked;

private:
  std::string folder_;
};

TEST_F(NSFileManagerTest, RemovalAsksTheDelegateForEveryItemAndFailsWhereItIsRefused) {
  fs::create_directories(root / "keep");
  writeFile(root / "keep/.DS_Store", "");
  writeFile(root / "keep/document", "data");
  OnlyEmptyFolders refuser((root / "keep").string());
  manager()->setDelegate(&refuser);
  NSRef<CFErrorRef> error;
  EXPECT_FALSE(manager()->removeItemAtPath(path(root / "keep").get(), &error));
  // The delegate is a local object and the manager outlives it, so it is taken off before the
  // checks.
  manager()->setDelegate(nullptr);
  EXPECT_EQ(refuser.asked.front(), (root / "keep").string()) << "the folder is asked first";
  // The folder, the ".DS_Store" and the document. The order of the last two is left open.
  EXPECT_EQ(refuser.asked.size(), 3u);
  EXPECT_TRUE(fs::exists(root / "keep/document"));
  EXPECT_TRUE(fs::exists(root / "keep/.DS_Store")) << "not alone, so refused";
  // Both children were refused, so the folder could not go. The number is the Mac's: ENOTEMPTY is
  // 66 there and 39 on Linux, so a raw Linux errno would not match.
  EXPECT_EQ(underlyingErrno(error), kMacErrnoENOTEMPTY);
  EXPECT_NE(describe(error).find("keep"), std::string::npos) << describe(error);

  fs::create_directories(root / "empty");
  writeFile(root / "empty/.DS_Store", "");
  // Here ".DS_Store" is the only entry, so the count is 1, the delegate agrees, and the emptied
  // folder follows.
  OnlyEmptyFolders accepter((root / "empty").string());
  manager()->setDelegate(&accepter);
  EXPECT_TRUE(manager()->removeItemAtPath(path(root / "empty").get(), &error));
  manager()->setDelegate(nullptr);
  EXPECT_FALSE(fs::exists(root / "empty"));
}

class RefuseEverything : public NSFileManagerDelegate {
public:
  BOOL fileManagerShouldRemoveItemAtPath(NSFileManager *, CFStringRef) override { return NO; }
};

TEST_F(NSFileManagerTest, ARefusedItemItselfIsKeptAndTheRemovalAnswersYes) {
  writeFile(root / "kept", "x");
  RefuseEverything refuser;
  manager()->setDelegate(&refuser);
  // Refusing the very item that was named counts as success with nothing done. In the test above a
  // refusal below the named folder made the call fail, since the folder then stayed full.
  EXPECT_TRUE(manager()->removeItemAtPath(path(root / "kept").get(), nullptr));
  manager()->setDelegate(nullptr);
  EXPECT_EQ(readFile(root / "kept"), "x");
}

TEST_F(NSFileManagerTest, RemovalNeverFollowsALinkOutOfTheTree) {
  fs::path outside = scratch.root() / "outside";
  fs::create_directories(outside / "deep");
  writeFile(outside / "deep/precious", "keep me");
  fs::create_directories(root / "tree/sub");
  writeFile(root / "tree/sub/file", "x");
  // One link leads to a folder and one to a file, at different depths. Both must go as links, or
  // "precious" would be lost through one of them.
  fs::create_directory_symlink(outside, root / "tree/linked");
  fs::create_symlink(outside / "deep/precious", root / "tree/sub/file-link");
  NSRef<CFErrorRef> error;
  EXPECT_TRUE(manager()->removeItemAtPath(path(root / "tree").get(), &error)) << describe(error);
  EXPECT_FALSE(fs::exists(root / "tree"));
  EXPECT_EQ(readFile(outside / "deep/precious"), "keep me");
  // A link given as the item itself is removed, not what it points to.
  fs::create_directory_symlink(outside, root / "top-link");
  EXPECT_TRUE(manager()->removeItemAtPath(path(root / "top-link").get(), &error));
  EXPECT_EQ(readFile(outside / "deep/precious"), "keep me");
}

// Swaps a sub-folder for a link to the outside the moment the removal asks about it.
class SwapperDelegate : public NSFileManagerDelegate {
public:
  SwapperDelegate(fs::path target, fs::path outside)
      : target_(std::move(target)), outside_(std::move(outside)) {}
  // The question is the last moment before the item is removed. By answering YES after the swap,
  // the delegate lets the removal go on with a path that was a folder when it was found and is a
  // link now.
  BOOL fileManagerShouldRemoveItemAtPath(NSFileManager *, CFStringRef item) override {
    if (NSString::UTF8String(item) == target_.string()) {
      fs::remove_all(target_);
      fs::create_directory_symlink(outside_, target_);
    }
    return YES;
  }

private:
  fs::path target_, outside_;
};

TEST_F(NSFileManagerTest, AFolderSwappedForALinkDuringRemovalIsRemovedAsALink) {
  fs::path outside = scratch.root() / "outside";
  fs::create_directories(outside);
  writeFile(outside / "precious", "keep me");
  fs::create_directories(root / "tree/sub");
  writeFile(root / "tree/sub/file", "x");
  // A removal that trusted what it saw before asking would enter "tree/sub" as a folder, arrive in
  // "outside" and delete "precious" there.
  SwapperDelegate swapper(root / "tree/sub", outside);
  manager()->setDelegate(&swapper);
  NSRef<CFErrorRef> error;
  EXPECT_TRUE(manager()->removeItemAtPath(path(root / "tree").get(), &error)) << describe(error);
  manager()->setDelegate(nullptr);
  EXPECT_EQ(readFile(outside / "precious"), "keep me");
  EXPECT_FALSE(fs::exists(root / "tree"));
}

TEST_F(NSFileManagerTest, CopiesTreesWithoutReplacingAnything) {
  fs::create_directories(root / "source/inner");
  writeFile(root / "source/inner/a.txt", "alpha");
  // The link's text is relative. The copy must carry it over as it stands, neither resolved to the
  // file nor turned into a full path back to the source.
  fs::create_symlink("inner/a.txt", root / "source/relative-link");
  // Read and write for the owner alone, which a file made with the common umask of 022 would not
  // have, so the check below shows that the mode was copied.
  fs::permissions(root / "source/inner/a.txt", fs::perms::owner_read | fs::perms::owner_write);
  NSRef<CFErrorRef> error;
  EXPECT_TRUE(
      manager()->copyItemAtPath(path(root / "source").get(), path(root / "copy").get(), &error))
      << describe(error);
  EXPECT_EQ(readFile(root / "copy/inner/a.txt"), "alpha");
  EXPECT_EQ(fs::read_symlink(root / "copy/relative-link"), "inner/a.txt");
  EXPECT_EQ(fs::status(root / "copy/inner/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  writeFile(root / "existing", "mine");
  // Here the target is there before the call: the copy must be refused as a whole and the old
  // contents kept.
  EXPECT_FALSE(manager()->copyItemAtPath(path(root / "source/inner/a.txt").get(),
                                         path(root / "existing").get(), &error));
  EXPECT_EQ(NSError::code(error.get()), NSFileWriteFileExistsError);
  EXPECT_EQ(readFile(root / "existing"), "mine");
  EXPECT_NE(describe(error).find("already exists"), std::string::npos);
}

// A folder copied or moved into itself, named through a link that leads into it, would make copies
// inside copies without end: both are refused at once, with nothing made or moved.
TEST_F(NSFileManagerTest, AFolderGoesIntoItselfNeitherByCopyNorByMove) {
  fs::create_directories(root / "folder/inner");
  writeFile(root / "folder/inner/a.txt", "alpha");
  fs::create_directory_symlink(root / "folder", scratch.root() / "toFolder");
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    NSRef<CFErrorRef> error;
    const NSRef<CFStringRef> source = path(root / "folder");
    // This is "folder/inner/again" by another route. The text of the target does not begin with
    // the source's path, so comparing the two strings would not show that one lies in the other.
    const NSRef<CFStringRef> target = path(scratch.root() / "toFolder/inner/again");
    EXPECT_FALSE(move ? manager()->moveItemAtPath(source.get(), target.get(), &error)
                      : manager()->copyItemAtPath(source.get(), target.get(), &error));
    EXPECT_EQ(underlyingErrno(error), EINVAL) << describe(error);
    // symlink_status looks at the name itself, so even a link with no target left there would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "folder/inner/again")));
    EXPECT_EQ(readFile(root / "folder/inner/a.txt"), "alpha");
  }
}

// Another member of a team renames the new copy of a folder away in their shared folder (no sticky
// bit) as it is opened, and puts a folder in its place: the caller's own folder, which a failing
// copy then must not remove, or one of theirs, which must not receive the copy.
TEST_F(NSFileManagerTest, AnotherUserCannotTurnACopyIntoAFolderOfTheirChoice) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  constexpr uid_t kOtherUser = 65534;
  const fs::path team = root / "team";
  fs::create_directories(team);
  // The other user needs to pass through both folders to reach the team folder.
  for (const fs::path &folder : {scratch.root(), root})
    chmod(folder.c_str(), 0755);
  // Write permission for everyone, without the sticky bit, lets any user rename entries they do
  // not own.
  chmod(team.c_str(), 0777);
  const fs::path copy = team / "copy", keep = team / "keep", moved = team / "moved away";
  fs::create_directories(root / "source");
  writeFile(root / "source/a.txt", "the caller's text");
  chmod((root / "source/a.txt").c_str(), 0644);
  struct Row {
    const char *what;
    bool failing;  // the source holds a FIFO, which no copy takes, after the file
    bool theirOwn; // their own folder comes in, else the caller's
  };
  const Row rows[] = {{"a failing copy, the caller's folder swapped in", true, false},
                      {"a copy, their own folder swapped in", false, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Clears what the row before left behind: the copy, the one moved away, and the FIFO, which
    // the second row must not have.
    fs::remove_all(copy);
    fs::remove_all(moved);
    fs::remove(root / "source/pipe");
    if (row.failing) {
      ASSERT_EQ(mkfifo((root / "source/pipe").c_str(), 0600), 0);
    }
    // The caller's folder has a file at its top and another in a read-only subfolder, so the
    // checks show whether a clean-up reached either level.
    fs::create_directories(keep / "read only");
    writeFile(keep / "precious.txt", "keep me");
    writeFile(keep / "read only/inner.txt", "keep me too");
    chmod((keep / "read only").c_str(), 0500);
    bool swapped = false;
    TBXSetNewItemHook([&](int, const char *name) {
      // The hook runs for each new item, but the swap is made once, when the top folder of the
      // copy appears.
      if (swapped || std::string(name) != "copy")
        return;
      swapped = true;
      // The swap runs under the other user's id, so it succeeds only where the folder's
      // permissions allow it. The number returned tells which step failed: 1 for moving the copy
      // away, 2 for putting the caller's folder in, 3 for making their own.
      const int answer = tbx_test::runAsUser(kOtherUser, {kOtherUser}, [&](std::string &) {
        if (rename(copy.c_str(), moved.c_str()) != 0)
          return 1;
        if (!row.theirOwn)
          return rename(keep.c_str(), copy.c_str()) == 0 ? 0 : 2;
        // mkdir takes the umask off the mode, so chmod is needed to open the folder to everyone.
        return mkdir(copy.c_str(), 0777) == 0 && chmod(copy.c_str(), 0777) == 0 ? 0 : 3;
      });
      EXPECT_EQ(answer, 0) << "the other user's swap";
    });
    NSRef<CFErrorRef> error;
    // Both rows must fail. In the second the source can be copied without trouble, so the failure
    // can come only from the swapped folder.
    EXPECT_FALSE(manager()->copyItemAtPath(path(root / "source").get(), path(copy).get(), &error));
    // The hook holds references to locals of this pass, so it goes before they do.
    TBXSetNewItemHook(nullptr);
    EXPECT_TRUE(swapped);
    if (row.theirOwn) {
      EXPECT_TRUE(fs::is_empty(copy)) << "the copy went into their folder";
    } else {
      EXPECT_EQ(readFile(copy / "precious.txt"), "keep me");
      EXPECT_EQ(readFile(copy / "read only/inner.txt"), "keep me too");
      // The read-only folder gets its write permission back so that its contents can be deleted,
      // and the caller's folder returns to its own name for the clean-up shared by both rows.
      chmod((copy / "read only").c_str(), 0700);
      fs::rename(copy, keep);
    }
    chmod((keep / "read only").c_str(), 0700);
    fs::remove_all(keep);
  }
}

// A copy renamed away while it is filled, with an item of the caller's put under its name, is no
// copy: the call fails with the target's path, the caller's item stays as it was, and the copy,
// wherever it was put, holds nothing (a file is emptied, a folder taken away).
TEST_F(NSFileManagerTest, ACopyRenamedAwayWhileFilledFailsAndHoldsNothing) {
  const fs::path team = root / "team";
  fs::create_directories(root / "source folder");
  writeFile(root / "source folder/a.txt", "the copied text");
  writeFile(root / "source file.txt", "the copied text");
  const struct {
    const char *what;
    fs::path source;
    // For a file this is the copy itself, caught after it is made and before it is filled. For a
    // folder it is the file inside, so the swap comes when the folder is already in use.
    const char *madeLast; // the item whose making the other user waits for
  } rows[] = {{"a file", root / "source file.txt", "copy"},
              {"a folder", root / "source folder", "a.txt"}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(team);
    fs::create_directories(team / "keep");
    writeFile(team / "keep/precious.txt", "keep me");
    const fs::path copy = team / "copy", moved = team / "moved away";
    bool swapped = false;
    TBXSetNewItemHook([&](int, const char *name) {
      if (swapped || std::string(name) != row.madeLast)
        return;
      swapped = true;
      // The test plays the other user itself with plain renames, so it needs neither a second user
      // id nor special rights.
      fs::rename(copy, moved);
      fs::rename(team / "keep", copy);
    });
    NSRef<CFErrorRef> error;
    EXPECT_FALSE(manager()->copyItemAtPath(path(row.source).get(), path(copy).get(), &error));
    TBXSetNewItemHook(nullptr);
    ASSERT_TRUE(swapped);
    // Something does stand at the target's name, but it is not the copy, so the call reports that
    // the copy is not there.
    EXPECT_EQ(underlyingErrno(error), kMacErrnoENOENT);
    // The message must name the target the caller gave, not "a.txt" or the name the copy was moved
    // to.
    EXPECT_NE(describe(error).find("\u201Ccopy\u201D"), std::string::npos) << describe(error);
    EXPECT_EQ(readFile(copy / "precious.txt"), "keep me");
    // One entry, "precious.txt", is all the folder held before the swap.
    EXPECT_EQ(std::distance(fs::directory_iterator(copy), fs::directory_iterator()), 1)
        << "the caller's folder received something of the copy";
    // Two ends are allowed: nothing at the new place, or a regular file of zero bytes. A folder
    // left there fails the check, even an empty one.
    EXPECT_TRUE(!fs::exists(moved) || (fs::is_regular_file(moved) && fs::file_size(moved) == 0))
        << "the copy renamed away kept what was copied";
  }
}

TEST_F(NSFileManagerTest, MovesNeverReplaceATargetThatExistsOrAppearsAfterTheCheck) {
  writeFile(root / "source", "new");
  NSRef<CFStringRef> source = path(root / "source");
  NSRef<CFStringRef> target = path(root / "target");
  // The caller checked: nothing there. Then something appears before the move.
  EXPECT_FALSE(manager()->fileExistsAtPath(target.get()));
  writeFile(root / "target", "appeared");
  NSRef<CFErrorRef> error;
  // The earlier answer that nothing was there is out of date by now, so the move itself has to
  // notice the target and leave both files as they were.
  EXPECT_FALSE(manager()->moveItemAtPath(source.get(), target.get(), &error));
  EXPECT_EQ(NSError::code(error.get()), NSFileWriteFileExistsError);
  EXPECT_EQ(readFile(root / "target"), "appeared");
  EXPECT_EQ(readFile(root / "source"), "new");
  fs::remove(root / "target");
  EXPECT_TRUE(manager()->moveItemAtPath(source.get(), target.get(), &error));
  EXPECT_EQ(readFile(root / "target"), "new");
  EXPECT_FALSE(fs::exists(root / "source"));
  // Now the source is gone and the target exists. The error asked for is the one about the source.
  EXPECT_FALSE(manager()->moveItemAtPath(source.get(), target.get(), &error));
  EXPECT_EQ(underlyingErrno(error), kMacErrnoENOENT);
}

TEST_F(NSFileManagerTest, MovesAcrossFileSystemsCopyThenRemoveAndStillNeverReplace) {
  fs::path other = "/dev/shm";
  struct stat here {
  }, there{};
  // With equal device numbers a plain rename would do, and the path through copy and removal would
  // not be tried. The test is also skipped if the other file system cannot be examined or written
  // to.
  if (stat(root.c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev || access(other.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  // The process id keeps runs that happen at the same time out of each other's folder.
  fs::path foreign = other / ("nsfilemanager-test-" + std::to_string(getpid()));
  fs::create_directories(foreign);
  fs::create_directories(root / "folder/sub");
  writeFile(root / "folder/sub/file", "content");
  NSRef<CFErrorRef> error;
  // A file stands where the folder should go. The move must fail before the source is touched,
  // since removing the source is only right after a complete copy.
  writeFile(foreign / "folder", "already there");
  EXPECT_FALSE(manager()->moveItemAtPath(path(root / "folder").get(),
                                         path(foreign / "folder").get(), &error));
  EXPECT_EQ(NSError::code(error.get()), NSFileWriteFileExistsError);
  EXPECT_EQ(readFile(foreign / "folder"), "already there");
  EXPECT_TRUE(fs::exists(root / "folder/sub/file"));
  fs::remove(foreign / "folder");
  EXPECT_TRUE(manager()->moveItemAtPath(path(root / "folder").get(), path(foreign / "folder").get(),
                                        &error))
      << describe(error);
  EXPECT_EQ(readFile(foreign / "folder/sub/file"), "content");
  EXPECT_FALSE(fs::exists(root / "folder"));
  // This folder lies outside the scratch folder, so the test removes it itself.
  fs::remove_all(foreign);
}

TEST_F(NSFileManagerTest, ListsFoldersAndReadsTheResourcesOfTheirItems) {
  writeFile(root / "b.txt", "12345");
  fs::create_directory(root / "a-folder");
  writeFile(root / ".hidden", "");
  // The listing by path takes no options and includes the hidden file, hence three names. The
  // listing by URL below skips it and gives two.
  NSRef<CFArrayRef> names = manager()->contentsOfDirectoryAtPath(path(root).get(), nullptr);
  ASSERT_TRUE(names);
  ASSERT_EQ(NSArray::count(names.get()), 3u);
  EXPECT_EQ(NSString::UTF8String(static_cast<CFStringRef>(NSArray::objectAtIndex(names.get(), 0))),
            ".hidden");

  NSRef<CFURLRef> folder = NSURL::fileURLWithPath(path(root).get());
  NSRef<CFArrayRef> keys = NSArray::arrayWithObjects({NSURLIsDirectoryKey, NSURLFileSizeKey});
  NSRef<CFArrayRef> items = manager()->contentsOfDirectoryAtURL(
      folder.get(), keys.get(), NSDirectoryEnumerationSkipsHiddenFiles, nullptr);
  ASSERT_EQ(NSArray::count(items.get()), 2u);
  auto first = static_cast<CFURLRef>(NSArray::objectAtIndex(items.get(), 0));
  auto second = static_cast<CFURLRef>(NSArray::objectAtIndex(items.get(), 1));
  NSRef<CFTypeRef> value;
  NSRef<CFErrorRef> error;
  // The items come in the file system's order: the folder is looked at first either way.
  ASSERT_TRUE(NSURL::getResourceValue(first, &value, NSURLNameKey, &error));
  if (NSString::UTF8String(static_cast<CFStringRef>(value.get())) != std::string("a-folder"))
    std::swap(first, second);
  ASSERT_TRUE(NSURL::getResourceValue(first, &value, NSURLNameKey, &error));
  EXPECT_EQ(NSString::UTF8String(static_cast<CFStringRef>(value.get())), "a-folder");
  ASSERT_TRUE(NSURL::getResourceValue(first, &value, NSURLIsDirectoryKey, &error));
  EXPECT_TRUE(NSNumber::boolValue(value.get()));
  ASSERT_TRUE(NSURL::getResourceValue(first, &value, NSURLFileSizeKey, &error));
  // The call succeeds with no value. It also has to clear the variable, which still held the
  // answer to the question before.
  EXPECT_FALSE(value) << "folders have no size";
  ASSERT_TRUE(NSURL::getResourceValue(second, &value, NSURLFileSizeKey, &error));
  EXPECT_EQ(NSNumber::longLongValue(value.get()), 5);
  ASSERT_TRUE(NSURL::getResourceValue(second, &value, NSURLContentModificationDateKey, &error));
  struct stat status {};
  stat((root / "b.txt").c_str(), &status);
  // The file system keeps nanoseconds, but a double near 1.7e9 seconds moves in steps of about
  // 2.4e-7, so the two agree only within a tolerance.
  EXPECT_NEAR(NSDate::timeIntervalSince1970(static_cast<CFDateRef>(value.get())),
              static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9, 1e-5);

  fs::remove(root / "b.txt");
  // The name could be read off the URL, yet the lookup fails: a resource value belongs to an
  // existing item, even if the same URL answered a moment ago.
  EXPECT_FALSE(NSURL::getResourceValue(second, &value, NSURLNameKey, &error));
  EXPECT_EQ(NSError::code(error.get()), NSFileReadNoSuchFileError);
  EXPECT_FALSE(manager()->contentsOfDirectoryAtPath(path(root / "missing").get(), &error));
}

TEST_F(NSFileManagerTest, NamesThatAreNotUtf8AreShownInMacRomanAndFoundByThatText) {
  // "caf\x8E" is "café" in Mac Roman; "\xC3\xA9t\xC3\xA9" is UTF-8 and stays as it is.
  fs::create_directory(root / "dossier \x80");
  // Byte 0x80 is "Ä" in Mac Roman, which is "\xC3\x84" in UTF-8. The folder is made under the raw
  // byte and asked for by the shown text further down.
  writeFile(root / "dossier \x80" / "caf\x8E", "mac roman");
  writeFile(root / "dossier \x80" / "\xC3\xA9t\xC3\xA9", "utf-8");
  NSRef<CFArrayRef> names =
      manager()->contentsOfDirectoryAtPath(path(root / "dossier \xC3\x84").get(), nullptr);
  ASSERT_TRUE(names);
  ASSERT_EQ(NSArray::count(names.get()), 2u);
  EXPECT_EQ(NSString::UTF8String(static_cast<CFStringRef>(NSArray::objectAtIndex(names.get(), 0))),
            "caf\xC3\xA9");
  EXPECT_EQ(NSString::UTF8String(static_cast<CFStringRef>(NSArray::objectAtIndex(names.get(), 1))),
            "\xC3\xA9t\xC3\xA9");
  // Neither part of this path exists on disk in these bytes, so both the folder and the file have
  // to be found by their shown text.
  const fs::path shown = root / "dossier \xC3\x84" / "caf\xC3\xA9";
  BOOL isDirectory = YES;
  EXPECT_TRUE(manager()->fileExistsAtPath(path(shown).get(), &isDirectory));
  EXPECT_FALSE(isDirectory);
  NSRef<CFErrorRef> error;
  NSRef<CFDictionaryRef> attributes = manager()->attributesOfItemAtPath(path(shown).get(), &error);
  ASSERT_TRUE(attributes) << describe(error);
  // "mac roman" has nine bytes and "utf-8" five, so the size tells that the right file was found.
  EXPECT_EQ(NSNumber::longLongValue(CFDictionaryGetValue(attributes.get(), NSFileSize)), 9);
  EXPECT_TRUE(manager()->removeItemAtPath(path(shown).get(), &error)) << describe(error);
  EXPECT_FALSE(fs::exists(root / "dossier \x80" / "caf\x8E"));
  // A name that exists in neither form is the text's own UTF-8, so a new item gets it.
  EXPECT_TRUE(manager()->createFileAtPath(path(shown).get(), nullptr, nullptr));
  // The two parts of the path are settled separately: the folder is still found under its raw
  // byte, while the new file gets the UTF-8 name.
  EXPECT_TRUE(fs::exists(root / "dossier \x80" / "caf\xC3\xA9"));
  // The conversion goes part by part. "a\xFF" is not valid UTF-8, so its last byte is read as Mac
  // Roman, a caron, "\xCB\x87" in UTF-8; the part that is already UTF-8 passes unchanged.
  EXPECT_EQ(TBXTextOfFileSystemPath("/a\xFF/b/\xC3\xA9"), "/a\xCB\x87/b/\xC3\xA9");
}

TEST_F(NSFileManagerTest, AKeptCreationDateTakesPrecedenceOverTheBirthTime) {
  writeFile(root / "dated", "x");
  // Counted in seconds from the start of 2001. The quarter second has an exact binary form, so it
  // can come back unchanged. The file was born just now, so a date in 2004 can come only from the
  // one that was set.
  const CFAbsoluteTime chosen = 100000000.25; // 2004-03-03
  int failure = CFFileSetCreationDate(AT_FDCWD, (root / "dated").c_str(), true, chosen);
  if (failure == ENOTSUP)
    GTEST_SKIP() << "the scratch file system keeps no user attributes";
  ASSERT_EQ(failure, 0);
  NSRef<CFDictionaryRef> attributes =
      manager()->attributesOfItemAtPath(path(root / "dated").get(), nullptr);
  ASSERT_TRUE(NSDictionary::fileCreationDate(attributes.get()));
  EXPECT_DOUBLE_EQ(CFDateGetAbsoluteTime(NSDictionary::fileCreationDate(attributes.get())), chosen);
  NSRef<CFURLRef> url = NSURL::fileURLWithPath(path(root / "dated").get());
  NSRef<CFTypeRef> value;
  ASSERT_TRUE(NSURL::getResourceValue(url.get(), &value, NSURLCreationDateKey, nullptr));
  EXPECT_DOUBLE_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value.get())), chosen);
  // Copies keep it.
  ASSERT_TRUE(
      manager()->copyItemAtPath(path(root / "dated").get(), path(root / "copy").get(), nullptr));
  CFAbsoluteTime copied = 0;
  // Read straight from the copy rather than through the manager, to show that the date is kept
  // with the new file.
  EXPECT_EQ(CFFileGetCreationDate(AT_FDCWD, (root / "copy").c_str(), true, &copied), 0);
  EXPECT_DOUBLE_EQ(copied, chosen);
}

TEST_F(NSFileManagerTest, VolumesAreTheRootAndTheMountsAUserSees) {
  // A mount table with a case for each choice: the root, two kernel or session mounts that are to
  // be left out, and three disks in usual places. Spaces are written in octal in such a table, so
  // "USB\040STICK" must come out as "USB STICK".
  writeFile(scratch.root() / "mountinfo",
            "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "23 22 0:21 / /proc rw - proc proc rw\n"
            "30 22 8:17 / /media/me/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
            "31 22 8:33 / /mnt/backup rw - ext4 /dev/sdc1 rw\n"
            "32 22 0:40 / /run/user/0 rw - tmpfs tmpfs rw\n"
            "33 22 8:49 / /run/media/me/Photos rw - exfat /dev/sdd1 rw\n");
  // Puts the table above in place of the machine's own mounts, so the list does not depend on
  // where the test runs.
  scratch.set("TBX_MOUNTINFO", (scratch.root() / "mountinfo").string());
  NSRef<CFArrayRef> volumes =
      manager()->mountedVolumeURLsIncludingResourceValuesForKeys(nullptr, 0);
  std::vector<std::string> found;
  for (NSUInteger i = 0; i < NSArray::count(volumes.get()); ++i) {
    auto url = static_cast<CFURLRef>(NSArray::objectAtIndex(volumes.get(), i));
    NSRef<CFTypeRef> name, mountPoint;
    ASSERT_TRUE(NSURL::getResourceValue(url, &mountPoint, NSURLPathKey, nullptr));
    // The result is not checked, because the mount folders in the table need not exist on this
    // machine. A name that could not be read shows as "?", and only the root's entry is compared
    // by name.
    NSURL::getResourceValue(url, &name, NSURLVolumeNameKey, nullptr);
    found.push_back(NSString::UTF8String(static_cast<CFStringRef>(mountPoint.get())) + "=" +
                    (name ? NSString::UTF8String(static_cast<CFStringRef>(name.get())) : "?"));
  }
  ASSERT_GE(found.size(), 1u);
  EXPECT_EQ(found[0], "/=Macintosh HD");
  std::vector<std::string> paths;
  for (NSUInteger i = 0; i < NSArray::count(volumes.get()); ++i)
    paths.push_back(NSString::UTF8String(
        NSURL::path(static_cast<CFURLRef>(NSArray::objectAtIndex(volumes.get(), i))).get()));
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "/media/me/USB STICK", "/mnt/backup",
                                             "/run/media/me/Photos"}));
  EXPECT_EQ(NSString::UTF8String(manager()->displayNameAtPath(CFSTR("/")).get()), "Macintosh HD");
  scratch.set("TBX_ROOT_VOLUME_NAME", "Boot");
  // The new name shows at once, so the variable is read again for each question and not remembered
  // from the call before.
  EXPECT_EQ(NSString::UTF8String(manager()->displayNameAtPath(CFSTR("/")).get()), "Boot");
  NSRef<CFURLRef> rootURL = NSURL::fileURLWithPath(CFSTR("/"));
  NSRef<CFTypeRef> rootName;
  ASSERT_TRUE(NSURL::getResourceValue(rootURL.get(), &rootName, NSURLNameKey, nullptr));
  EXPECT_EQ(NSString::UTF8String(static_cast<CFStringRef>(rootName.get())), "Boot");
  // The slash at the end is not part of the name, which is the last part of the path.
  EXPECT_EQ(NSString::UTF8String(manager()->displayNameAtPath(CFSTR("/media/me/USB STICK/")).get()),
            "USB STICK");
  EXPECT_EQ(NSString::UTF8String(manager()->displayNameAtPath(CFSTR("/home/x/file.txt")).get()),
            "file.txt");
}

} // namespace

namespace {

// Runs a check as an unprivileged user (nobody) when the tests run as root, else directly; the
// check's answer comes back as the exit status.
bool runUnprivileged(const std::function<bool()> &check) {
  // Permission bits do not hold root back, so as root the check has to run in a child process that
  // gives up its rights. A change of user in this process could not be undone for the tests that
  // follow.
  if (geteuid() != 0)
    return check();
  pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // groups.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    // _exit leaves at once, without the exit handlers and buffered output that the child inherited
    // from the test program. A failed expectation in the child would not reach the parent, so the
    // check reports by its return value alone.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An end by a signal, or status 2 from a failed change of user, counts as false just like a
  // failed check.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(NSFileManagerTest, APermissionFailureIsReportedAndRemovesNothing) {
  fs::create_directories(root / "locked");
  writeFile(root / "locked/file", "stays");
  // Everyone may look, nobody but the owner may change.
  fs::permissions(scratch.root(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // Others may pass through this folder but not list it, which is enough to reach "locked" by its
  // full path.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // No one has write permission here, the owner included, so the removal is refused even when the
  // tests run as an ordinary user and the check runs directly. Reading stays allowed, so the
  // removal can find the file and fails only on deleting it.
  fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  NSRef<CFStringRef> folder = path(root / "locked");
  bool refusedAsNoPermission = runUnprivileged([&] {
    NSRef<CFErrorRef> error;
    bool removed = manager()->removeItemAtPath(folder.get(), &error);
    // Both levels must agree: the Cocoa code names a write without permission, and the error
    // underneath gives the cause as EACCES.
    return !removed && NSError::code(error.get()) == NSFileWriteNoPermissionError &&
           underlyingErrno(error) == kMacErrnoEACCES;
  });
  // Write permission comes back before the expectations, so the folder can be cleared whatever
  // they find.
  fs::permissions(root / "locked", fs::perms::owner_all);
  EXPECT_TRUE(refusedAsNoPermission);
  EXPECT_EQ(readFile(root / "locked/file"), "stays");
}

} // namespace
