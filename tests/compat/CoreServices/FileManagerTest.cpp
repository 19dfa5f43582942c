// The File Manager stand-in on real temporary trees: references, catalogue information, forks in
// extended attributes, the locked state, creation dates and volumes, and companions "._name" on a
// disk without extended attributes.
#include "tests/support/ScratchEnvironment.h"

#include <CoreFoundation/CFFileCreationDate.h>
#include <CoreFoundation/CFVolumes.h>
#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/CoreServices.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/RenameWithoutReplacing.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Makes the reference for a path that must already exist. The check is an EXPECT because an ASSERT
// can't stand in a function that returns a value: a failure is recorded together with the path,
// and the caller goes on with whatever the call left in the zeroed reference.
FSRef refOf(const fs::path &path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr)
      << path;
  return ref;
}

// Answers an empty string on any error, so a comparison with an expected path fails cleanly
// instead of reading a buffer that was never filled.
std::string pathOf(const FSRef &ref) {
  UInt8 buffer[4096];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
    return {};
  return reinterpret_cast<const char *>(buffer);
}

// Whether attributes work depends on the file system under the folder, so this sets a real one on
// a throwaway file. The file is removed before returning, which keeps it out of the trees that the
// tests build and inspect afterwards.
bool attributesSupported(const fs::path &folder) {
  fs::path probe = folder / ".xattr-probe";
  tbx_test::writeFile(probe, "");
  const bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

// The members are initialised in the order they stand, and root reads the environment, so
// environment must stay first. The temporary folder's path is made canonical because the tests
// compare it as text with paths that come back from references, and those have their links
// resolved.
class FileManagerTest : public ::testing::Test {
protected:
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
};

// A reference made through a link answers with the real path. Once the file at that path has been
// replaced by another, the old reference must stop being valid rather than quietly stand for the
// newcomer.
TEST_F(FileManagerTest, ReferencesFollowTheCanonicalPathAndNoticeReplacedItems) {
  fs::create_directories(root / "folder");
  tbx_test::writeFile(root / "folder" / "file.txt", "abc");
  fs::create_symlink(root / "folder", root / "link");
  FSRef ref{};
  // Starts as true so that the false expected below can only have been written by the call.
  Boolean isDirectory = true;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>((root / "link/file.txt").c_str()), &ref,
                          &isDirectory),
            noErr);
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(pathOf(ref), (root / "folder/file.txt").string());
  EXPECT_EQ(FSIsFSRefValid(&ref), noErr);

  // Eight bytes can't hold the path, whose ending "/folder/file.txt" alone takes sixteen
  // characters. The item still exists here, so the answer concerns the length; after the
  // replacement below the same buffer gives fnfErr, so a missing item is reported ahead of a short
  // buffer.
  UInt8 tiny[8];
  EXPECT_EQ(FSRefMakePath(&ref, tiny, sizeof tiny), pathTooLongErr);

  fs::remove(root / "folder" / "file.txt");
  // Made between the removal and the new file.txt: where the file system gives a freed inode
  // number to the next new file, other.txt takes it and file.txt comes back with a different one.
  // The test after this one covers the case where the number is the same.
  tbx_test::writeFile(root / "folder" / "other.txt", "x");
  tbx_test::writeFile(root / "folder" / "file.txt", "new item, same name");
  EXPECT_EQ(FSIsFSRefValid(&ref), fnfErr);
  EXPECT_EQ(FSRefMakePath(&ref, tiny, sizeof tiny), fnfErr);

  // A reference of zeros never named an item, and that is a different answer from an item that has
  // gone: errFSBadFSRef, not fnfErr.
  FSRef zero{};
  EXPECT_EQ(FSIsFSRefValid(&zero), errFSBadFSRef);
  EXPECT_EQ(
      FSPathMakeRef(reinterpret_cast<const UInt8 *>((root / "missing").c_str()), &ref, nullptr),
      fnfErr);
}

// Path and inode number both match the original here, so a reference that compared nothing else
// would take the replacement for its item.
TEST_F(FileManagerTest, AnItemThatTakesOverTheInodeNumberIsNotTheOriginal) {
  const fs::path file = root / "reused.txt";
  tbx_test::writeFile(file, "original");
  // Taken once, from the first file, and deliberately not renewed in the loop below.
  const FSRef ref = refOf(file);
  struct stat original {};
  ASSERT_EQ(lstat(file.c_str(), &original), 0);
  // The file system hands a freed inode number to the next new file, but not always at once:
  // replace the file until that happens.
  bool reused = false;
  // The limit of 200 attempts keeps the test finite on file systems that don't hand inode numbers
  // out again.
  for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
    fs::remove(file);
    tbx_test::writeFile(file, "replacement");
    struct stat current {};
    ASSERT_EQ(lstat(file.c_str(), &current), 0);
    reused = current.st_ino == original.st_ino;
  }
  // With a different inode number the final check would pass for the reason the previous test
  // already covers, so the test skips rather than claim a result.
  if (!reused)
    GTEST_SKIP() << "the file system never reused the inode number";
  EXPECT_EQ(FSIsFSRefValid(&ref), fnfErr);
}

// A slash can't be part of a name on disk and a colon can't be part of a File Manager name, so the
// two are exchanged on the way in and out. The test checks both directions, then the end of the
// parent chain at the root folder.
TEST_F(FileManagerTest, NamesSwapColonAndSlashAndParentsClimbToTheVolumeRoot) {
  fs::create_directories(root / "a:b");
  FSRef folder = refOf(root / "a:b");
  FSCatalogInfo info{};
  HFSUniStr255 name{};
  FSRef parent{};
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags | kFSCatInfoNodeID, &info, &name, nullptr,
                             &parent),
            noErr);
  EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
  // The length counts UTF-16 units and sets the end of the string; nothing here relies on a
  // terminator.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name.unicode), name.length), u"a/b");
  EXPECT_EQ(pathOf(parent), root.string());

  // Combines a slash to exchange, a space and a letter outside ASCII. Folder "a:b" and file "x:y
  // é.txt" on disk correspond to "a/b" and "x/y é.txt" in the File Manager.
  const std::u16string childName = u"x/y é.txt";
  FSRef child{};
  ASSERT_EQ(FSCreateFileUnicode(&folder, childName.size(),
                                reinterpret_cast<const UniChar *>(childName.data()), 0, nullptr,
                                &child, nullptr),
            noErr);
  EXPECT_EQ(pathOf(child), (root / "a:b" / "x:y é.txt").string());
  // The same name a second time is refused, and the file already there is not opened or emptied in
  // its place. The lookup that follows still finds an item equal to child.
  EXPECT_EQ(FSCreateFileUnicode(&folder, childName.size(),
                                reinterpret_cast<const UniChar *>(childName.data()), 0, nullptr,
                                &child, nullptr),
            dupFNErr);
  FSRef found{};
  EXPECT_EQ(FSMakeFSRefUnicode(&folder, childName.size(),
                               reinterpret_cast<const UniChar *>(childName.data()),
                               kTextEncodingUnknown, &found),
            noErr);
  EXPECT_EQ(FSCompareFSRefs(&found, &child), noErr);
  const std::u16string missing = u"nothing";
  EXPECT_EQ(FSMakeFSRefUnicode(&folder, missing.size(),
                               reinterpret_cast<const UniChar *>(missing.data()),
                               kTextEncodingUnknown, &found),
            fnfErr);

  // The root folder has the fixed numbers 2 for itself and 1 for its parent, and it lies on volume
  // -100, the first one. Its name is that of the volume, which this test leaves unset; the volume
  // list test sets another through TBX_ROOT_VOLUME_NAME.
  FSRef top = refOf("/");
  ASSERT_EQ(FSGetCatalogInfo(&top, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoVolume,
                             &info, &name, nullptr, &parent),
            noErr);
  EXPECT_EQ(info.nodeID, 2u);
  EXPECT_EQ(info.parentDirID, 1u);
  EXPECT_EQ(info.volume, -100);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name.unicode), name.length),
            u"Macintosh HD");
  // parent still held the valid reference to root from the first call, so this also shows that the
  // call overwrites it with an invalid one when there is no parent to give.
  EXPECT_EQ(FSIsFSRefValid(&parent), errFSBadFSRef);
}

// Locks a file through its node flags, tries the ways of changing it, then unlocks it and repeats
// the rename and the deletion, which now succeed. Without the second half a call that failed for
// some other reason could pass for the lock.
TEST_F(FileManagerTest, CreateRenameAndDeleteHonourTheLockedState) {
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  FSRef folder = refOf(root);
  const std::u16string name = u"locked.txt";
  FSRef file{};
  ASSERT_EQ(FSCreateFileUnicode(&folder, name.size(),
                                reinterpret_cast<const UniChar *>(name.data()), 0, nullptr, &file,
                                nullptr),
            noErr);
  FSCatalogInfo info{};
  // The rest of info stays zero and is not applied, because the bitmap passed with it selects the
  // node flags alone.
  info.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoNodeFlags, &info), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
  // Compares the whole value, not just the locked bit: a plain file must report no other flag.
  EXPECT_EQ(info.nodeFlags, kFSNodeLockedMask);

  EXPECT_EQ(FSDeleteObject(&file), fLckdErr);
  const std::u16string newName = u"renamed.txt";
  EXPECT_EQ(FSRenameUnicode(&file, newName.size(),
                            reinterpret_cast<const UniChar *>(newName.data()), kTextEncodingUnknown,
                            nullptr),
            fLckdErr);
  FSIORefNum fork = 0;
  // The lock refuses a fork opened for writing at the open itself, while reading stays possible. A
  // write on the fork opened for reading then fails on the fork's own permission, with wrPermErr.
  EXPECT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &fork), permErr);
  ASSERT_EQ(FSOpenFork(&file, 0, nullptr, fsRdPerm, &fork), noErr);
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 1, "x", nullptr), wrPermErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // The value is of no importance, as the change must be refused. Dates are refused on a locked
  // file while the node flags are accepted further down; otherwise there would be no way to unlock
  // it.
  info.contentModDate = UTCDateTime{0, 1, 0};
  EXPECT_EQ(FSSetCatalogInfo(&file, kFSCatInfoContentMod, &info), fLckdErr);
  EXPECT_TRUE(fs::exists(root / "locked.txt"));

  info.nodeFlags = 0;
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoNodeFlags, &info), noErr);
  // The rename hands out a reference for the new name, and the deletion below uses that one rather
  // than the reference made under the old name.
  FSRef renamed{};
  ASSERT_EQ(FSRenameUnicode(&file, newName.size(),
                            reinterpret_cast<const UniChar *>(newName.data()), kTextEncodingUnknown,
                            &renamed),
            noErr);
  EXPECT_EQ(FSDeleteObject(&renamed), noErr);
  EXPECT_FALSE(fs::exists(root / "renamed.txt"));

  // A folder that still holds something is not deleted with its contents: fBsyErr.
  fs::create_directories(root / "full" / "inner");
  FSRef full = refOf(root / "full");
  EXPECT_EQ(FSDeleteObject(&full), fBsyErr);
}

// While a hold exists, work on the folder's reference reaches the folder itself. The test moves
// the folder away, puts a link to another folder at its old path and creates items again; they
// must appear in the moved folder.
TEST_F(FileManagerTest, AHeldFolderTakesNewItemsEvenWhenItsNameNowLeadsElsewhere) {
  fs::create_directories(root / "held");
  fs::create_directories(root / "outside");
  FSRef folder = refOf(root / "held");
  const std::u16string fileName = u"made.txt";
  const std::u16string folderName = u"made folder";
  // Tries a file and a folder with the same outcome expected of both, which is why one code can
  // stand for the pair. The references are optional: later calls pass null for them.
  const auto createBoth = [&](FSRef *file, FSRef *made) {
    const OSErr fileError = FSCreateFileUnicode(&folder, fileName.size(),
                                                reinterpret_cast<const UniChar *>(fileName.data()),
                                                0, nullptr, file, nullptr);
    const OSErr folderError = FSCreateDirectoryUnicode(
        &folder, folderName.size(), reinterpret_cast<const UniChar *>(folderName.data()), 0,
        nullptr, made, nullptr, nullptr);
    EXPECT_EQ(fileError, folderError);
    return fileError;
  };

  TBXFolderHold hold = nullptr;
  ASSERT_EQ(TBXHoldFolder(&folder, &hold), noErr);
  FSRef file{};
  FSRef made{};
  ASSERT_EQ(createBoth(&file, &made), noErr);
  EXPECT_EQ(pathOf(file), (root / "held" / "made.txt").string());
  // From here the path "held" is a link to outside, and the held folder is reachable by name only
  // as "moved".
  fs::rename(root / "held", root / "moved");
  fs::create_directory_symlink(root / "outside", root / "held");
  // Both items must go before the second round: if they stayed in the held folder, creating the
  // same names would end in dupFNErr. That the deletions work at all shows that items made under
  // the hold are still reached after the move.
  EXPECT_EQ(FSDeleteObject(&file), noErr);
  EXPECT_EQ(FSDeleteObject(&made), noErr);
  ASSERT_EQ(createBoth(nullptr, nullptr), noErr);
  // Ends the protection on purpose, so that the same calls can be seen to fail below.
  TBXReleaseFolder(hold);
  EXPECT_TRUE(fs::exists(root / "moved" / "made.txt"));
  EXPECT_TRUE(fs::is_directory(root / "moved" / "made folder"));
  EXPECT_TRUE(fs::is_empty(root / "outside")) << "nothing went through the link";

  // Without the hold the reference names what stands at its path now: a link, not the folder.
  EXPECT_EQ(createBoth(nullptr, nullptr), fnfErr);
  EXPECT_TRUE(fs::is_empty(root / "outside"));
  // hold still has the value of the released hold, so the null expected afterwards shows that a
  // refused call clears it.
  FSRef movedFile = refOf(root / "moved" / "made.txt");
  EXPECT_EQ(TBXHoldFolder(&movedFile, &hold), errFSNotAFolder);
  EXPECT_EQ(hold, nullptr);
}

// What the item at a path is, as far as a new item's information would change it: its kind, mode,
// modification second and Finder information attribute.
std::string describeItem(const fs::path &path) {
  // lstat and lgetxattr both look at the item itself, so a link is described as a link and not as
  // what it leads to. The mode is printed in decimal: a file with mode 0640 starts with "file
  // 416".
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0)
    return "nothing";
  char finder[32] = {};
  const ssize_t size = lgetxattr(path.c_str(), "user.com.apple.FinderInfo", finder, sizeof finder);
  // Eight bytes are enough to tell items apart here: they are the type and the creator, such as
  // "TEXTttxt".
  return (S_ISDIR(status.st_mode) ? "folder " : "file ") + std::to_string(status.st_mode & 07777) +
         " " + std::to_string(status.st_mtime) + " " +
         (size > 0 ? std::string(finder, 8) : "no Finder information");
}

// Fills the extended attribute space of an item, in ever smaller attributes, so that the next
// attribute set on it fails; false where its file system did not fill up.
bool fillAttributes(const fs::path &path) {
  // Runs on across the sizes so that each attribute gets a name of its own; a repeated name would
  // replace an earlier value instead of using more room.
  int count = 0;
  bool full = false;
  // When 1000 bytes no longer fit, 100 may, and so on down to a single byte. Stopping after the
  // first size would leave gaps in which a small attribute could still be stored.
  for (const size_t size : {1000, 100, 10, 1}) {
    const std::string value(size, 'x');
    for (int tries = 0; tries < 1000; ++tries) {
      const std::string name = "user.fill" + std::to_string(count++);
      if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        // These two errors mean that there is no more room, for the disk or for the item. Another
        // error says nothing about room, so the item can't be counted as full.
        if (errno != ENOSPC && errno != E2BIG)
          return false;
        full = true;
        break;
      }
    }
  }
  return full;
}

// In a folder others may change, another user may rename a new item away as it appears and put an
// item of the caller's under its name. That item gets none of the new item's information, and when
// giving the information fails, it is not removed.
TEST_F(FileManagerTest, AnItemPutUnderTheNameOfANewOneGetsNothingAndLosesNothing) {
  // The new item's Finder information is given as an attribute, and the failing row needs
  // attributes to run out.
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  const std::u16string newName = u"new";
  FSCatalogInfo info{};
  FileInfo finder{0x54455854 /* TEXT */, 0x74747874 /* ttxt */, 0, {0, 0}, 0};
  // The first 16 bytes of the Finder information are the FileInfo record; the type and creator in
  // it are what describeItem shows later.
  std::memcpy(info.finderInfo, &finder, 16);
  info.permissions.mode = 0640;
  // Seconds since the start of 1904. The Unix count starts 2082844800 seconds later, so the file
  // is expected to carry 3000000000 - 2082844800 = 917155200.
  info.contentModDate = UTCDateTime{0, 3000000000u, 0};
  const FSCatalogInfoBitmap which =
      kFSCatInfoFinderInfo | kFSCatInfoPermissions | kFSCatInfoContentMod;
  // For a file the information still reaches the item that was created, wherever its name has
  // gone, so the creation succeeds. A folder whose name leads to something else is answered with
  // dupFNErr. In the failing row the full item gives dskFulErr.
  const struct {
    const char *what;
    bool folder;
    bool failing;
    OSErr answer;
  } rows[] = {
      {"a file", false, false, noErr},
      {"a file whose information cannot be given", false, true, dskFulErr},
      {"a folder", true, false, dupFNErr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // Clears away "new" and "moved" from the row before, which would otherwise get in the way of
    // the creation and the renames.
    fs::remove_all(root / "shared");
    fs::create_directories(root / "shared");
    const fs::path callers = root / "shared" / "callers";
    tbx_test::writeFile(row.folder ? callers / "inside" : callers, "the caller's own");
    // Both modes differ from the 0640 meant for the new item, so information that landed on the
    // caller's item would show in its description.
    chmod(callers.c_str(), row.folder ? 0700 : 0600);
    // Taken under the old name and compared later under "new": a rename leaves kind, mode,
    // modification time and Finder information as they were.
    const std::string before = describeItem(callers);
    FSRef folder = refOf(root / "shared");
    bool swapped = false, filled = false;
    // Runs inside the creation call, at the moment the new item has its name but not yet its
    // information. It acts once, and on the name "new" alone, so that other items made along the
    // way don't set off a second exchange.
    TBXSetNewItemHook([&](int, const char *name) {
      if (std::string(name) != "new" || swapped)
        return;
      swapped = true;
      fs::rename(root / "shared" / "new", root / "shared" / "moved");
      fs::rename(callers, root / "shared" / "new");
      // Both full: where the information goes, it cannot be given.
      if (row.failing)
        filled =
            fillAttributes(root / "shared" / "moved") && fillAttributes(root / "shared" / "new");
    });
    FSRef made{};
    const UniChar *name = reinterpret_cast<const UniChar *>(newName.data());
    const OSErr answer = row.folder ? FSCreateDirectoryUnicode(&folder, newName.size(), name, which,
                                                               &info, &made, nullptr, nullptr)
                                    : FSCreateFileUnicode(&folder, newName.size(), name, which,
                                                          &info, &made, nullptr);
    // The hook refers to variables of this round of the loop, so it has to be taken out before
    // they go out of scope.
    TBXSetNewItemHook({});
    // Without the exchange the checks below would pass without having tested anything.
    ASSERT_TRUE(swapped);
    if (row.failing && !filled)
      GTEST_SKIP() << "the file system never ran out of room for attributes";
    // Holds for all rows, whatever the answer was. The filler attributes of the failing row don't
    // show, because the description reads the Finder information alone.
    EXPECT_EQ(describeItem(root / "shared" / "new"), before);
    EXPECT_EQ(answer, row.answer);
    // Reached in the plain file row: the created item, now called "moved", has everything asked
    // for, with mode 0640 printed as 416.
    if (answer == noErr) {
      EXPECT_EQ(describeItem(root / "shared" / "moved"),
                "file 416 " + std::to_string(3000000000L - 2082844800L) + " TEXTttxt");
    }
  }
}

// The information of a held folder goes through its descriptor, and an open resource fork is
// written through its item: another user who exchanges the name with a folder or file of the
// caller's meanwhile gets the change onto nothing of the caller's.
TEST_F(FileManagerTest, ChangesReachTheHeldItemWhateverItsNameLeadsToNow) {
  // The checks read the Finder information and resource fork attributes directly, so they mean
  // nothing where attributes can't be stored.
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  fs::create_directories(root / "shared" / "private");
  chmod((root / "shared" / "private").c_str(), 0700);
  tbx_test::writeFile(root / "shared" / "notes.txt", "the caller's notes");
  // Both descriptions are taken before any exchange; afterwards the same items stand under the
  // other names and must still match.
  const std::string privateBefore = describeItem(root / "shared" / "private");
  const std::string notesBefore = describeItem(root / "shared" / "notes.txt");
  FSRef shared = refOf(root / "shared");
  const std::u16string copyName = u"copy";
  FSCatalogInfo info{};
  info.permissions.mode = 0700;
  FSRef copy{};
  TBXFolderHold hold = nullptr;
  // Creates the folder and takes the hold in one call, which leaves the caller no moment in
  // between where the name could be exchanged before the hold exists.
  ASSERT_EQ(TBXCreateHeldDirectoryUnicode(&shared, copyName.size(),
                                          reinterpret_cast<const UniChar *>(copyName.data()),
                                          kFSCatInfoPermissions, &info, &copy, &hold),
            noErr);
  // RENAME_EXCHANGE swaps two existing names in one step. From now on "copy" is the caller's
  // private folder and "private" is the new, held one.
  ASSERT_EQ(renameat2(AT_FDCWD, (root / "shared" / "copy").c_str(), AT_FDCWD,
                      (root / "shared" / "private").c_str(), RENAME_EXCHANGE),
            0);
  // Differs from the 0700 that both folders have, so it shows which of them the change reached.
  info.permissions.mode = 0755;
  // The permissions carry the owner and group along with the mode. Giving the process's own ids
  // keeps the request from asking for a foreign owner.
  info.permissions.userID = geteuid();
  info.permissions.groupID = getegid();
  EXPECT_EQ(FSSetCatalogInfo(&copy, kFSCatInfoPermissions, &info), noErr);
  TBXReleaseFolder(hold);
  EXPECT_EQ(describeItem(root / "shared" / "copy"), privateBefore);
  struct stat moved {};
  ASSERT_EQ(lstat((root / "shared" / "private").c_str(), &moved), 0);
  EXPECT_EQ(moved.st_mode & 07777, 0755u) << "the held folder itself got its mode";

  FSRef file{};
  const std::u16string fileName = u"made.txt";
  ASSERT_EQ(FSCreateFileUnicode(&shared, fileName.size(),
                                reinterpret_cast<const UniChar *>(fileName.data()), 0, nullptr,
                                &file, nullptr),
            noErr);
  HFSUniStr255 resourceFork{};
  FSGetResourceForkName(&resourceFork);
  ASSERT_EQ(FSCreateFork(&file, resourceFork.length, resourceFork.unicode), noErr);
  FSIORefNum fork = 0;
  // The fork is opened before the exchange and written after it, so the write has to follow the
  // opened item and not its name.
  ASSERT_EQ(FSOpenFork(&file, resourceFork.length, resourceFork.unicode, fsRdWrPerm, &fork), noErr);
  ASSERT_EQ(renameat2(AT_FDCWD, (root / "shared" / "made.txt").c_str(), AT_FDCWD,
                      (root / "shared" / "notes.txt").c_str(), RENAME_EXCHANGE),
            0);
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 4, "rsrc", nullptr), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(describeItem(root / "shared" / "made.txt"), notesBefore);
  // With no buffer and size 0 the call answers the attribute's size, or a negative number when
  // there is none. The caller's notes must have none, while the created file, now under
  // "notes.txt", has the 4 bytes of "rsrc".
  EXPECT_LT(
      lgetxattr((root / "shared" / "made.txt").c_str(), "user.com.apple.ResourceFork", nullptr, 0),
      0)
      << "the caller's notes were given the resource fork";
  EXPECT_EQ(tbx_test::readFile(root / "shared" / "made.txt"), "the caller's notes");
  EXPECT_EQ(
      lgetxattr((root / "shared" / "notes.txt").c_str(), "user.com.apple.ResourceFork", nullptr, 0),
      4);
  // By its reference, the file is gone from its name: nothing more is changed by name.
  EXPECT_EQ(FSSetCatalogInfo(&file, kFSCatInfoPermissions, &info), fnfErr);
  // Forks opened earlier follow their item, but a deletion starts from the reference. Its name now
  // leads to the caller's notes, so it is refused as not found instead of deleting a fork there.
  EXPECT_EQ(FSDeleteFork(&file, resourceFork.length, resourceFork.unicode), fnfErr);
}

// Follows one file through both views: what goes in through the File Manager is read back as raw
// attributes, and again through the catalogue.
TEST_F(FileManagerTest, ForksAndFinderInformationLiveInExtendedAttributes) {
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  tbx_test::writeFile(root / "doc", "data fork");
  FSRef file = refOf(root / "doc");

  HFSUniStr255 resourceName{};
  FSGetResourceForkName(&resourceName);
  FSIORefNum fork = 0;
  // The file has no resource fork yet and none is created first. Opening it for writing is enough,
  // and it starts out empty.
  ASSERT_EQ(FSOpenFork(&file, resourceName.length, resourceName.unicode, fsRdWrPerm, &fork), noErr);
  SInt64 size = -1;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 0);
  ByteCount written = 0;
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, 5, "RSRC!", &written), noErr);
  EXPECT_EQ(written, 5u);
  char buffer[16] = {};
  ByteCount got = 0;
  // Asks for 10 bytes from offset 1 of a fork of 5. The 4 that exist are delivered and counted,
  // and eofErr reports the shortfall, so a caller has to look at the count even when there is an
  // error.
  EXPECT_EQ(FSReadFork(fork, fsFromStart, 1, 10, buffer, &got), eofErr);
  EXPECT_EQ(std::string(buffer, got), "SRC!");
  EXPECT_EQ(FSCloseFork(fork), noErr);
  char stored[16] = {};
  // The attribute holds the fork's bytes and nothing else: 5 written, 5 stored, no header.
  EXPECT_EQ(getxattr((root / "doc").c_str(), "user.com.apple.ResourceFork", stored, sizeof stored),
            5);
  EXPECT_EQ(std::string(stored, 5), "RSRC!");
  // The write above already brought the fork into being, so creating it now finds it there.
  EXPECT_EQ(FSCreateResourceFork(&file, resourceName.length, resourceName.unicode, 0),
            errFSForkExists);

  FSCatalogInfo info{};
  FileInfo finder{
      0x54455854 /* TEXT */, 0x74747874 /* ttxt */, kIsAlias | kHasBeenInited, {3, 4}, 0};
  std::memcpy(info.finderInfo, &finder, 16);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info), noErr);
  UInt8 raw[32] = {};
  // The stored record is 32 bytes even though 16 were filled in: the second half is the extended
  // Finder information, left at zero here.
  ASSERT_EQ(getxattr((root / "doc").c_str(), "user.com.apple.FinderInfo", raw, sizeof raw), 32);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 8), "TEXTttxt");
  // The flags are 0x8000 for an alias plus 0x0100 for inited, together 0x8100. The attribute keeps
  // numbers with the high byte first, so byte 8 is 0x81 and byte 9 is 0x00; stored in a
  // little-endian processor's order they would be reversed.
  EXPECT_EQ(raw[8], 0x81);
  EXPECT_EQ(raw[9], 0x00);
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&file,
                             kFSCatInfoFinderInfo | kFSCatInfoRsrcSizes | kFSCatInfoDataSizes,
                             &back, nullptr, nullptr, nullptr),
            noErr);
  // Reading turns the fields back into the processor's order, so the record equals the one that
  // was set and not the stored bytes.
  EXPECT_EQ(std::memcmp(back.finderInfo, info.finderInfo, 16), 0);
  // 5 bytes of "RSRC!" and 9 of "data fork": the catalogue reports the two forks separately.
  EXPECT_EQ(back.rsrcLogicalSize, 5u);
  EXPECT_EQ(back.dataLogicalSize, 9u);

  EXPECT_EQ(FSDeleteFork(&file, resourceName.length, resourceName.unicode), noErr);
  EXPECT_EQ(FSDeleteFork(&file, resourceName.length, resourceName.unicode), errFSForkNotFound);
}

// Where the item keeps its Finder information in its own attribute, a "._name" beside it is no
// companion of its (a file carried over from another disk, say): a change of the item's mode, made
// at its creation or later, leaves that file as it is.
TEST_F(FileManagerTest, ADotUnderscoreFileBesideAnItemWithAttributesIsNoCompanion) {
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  TBXAppleDoubleContents contents;
  // 8 bytes of type and creator and 24 zeros make up the full 32 bytes of Finder information, so
  // the file beside the item is a well-formed AppleDouble file and can't be passed over for its
  // format.
  contents.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  const std::string appleDouble = TBXWriteAppleDouble(contents);
  FSRef folder = refOf(root);
  FSCatalogInfo info{};
  std::memcpy(info.finderInfo, "TEXTttxt", 8);
  info.permissions.mode = S_IFREG | 0600;
  info.permissions.userID = geteuid();
  info.permissions.groupID = getegid();
  const FSCatalogInfoBitmap which = kFSCatInfoFinderInfo | kFSCatInfoPermissions;
  // "made" receives its information in the creating call and "changed" in a later one, because
  // these are two ways in which a companion could be touched.
  for (const std::string name : {"made", "changed"}) {
    SCOPED_TRACE(name);
    const fs::path beside = root / ("._" + name);
    tbx_test::writeFile(beside, appleDouble);
    // Different from the 0600 given to the item, so a mode carried over to this file would be
    // noticed.
    chmod(beside.c_str(), 0644);
    struct stat before {};
    ASSERT_EQ(stat(beside.c_str(), &before), 0);
    FSRef item{};
    if (name == "made") {
      const std::u16string unicode(name.begin(), name.end());
      ASSERT_EQ(FSCreateFileUnicode(&folder, unicode.size(),
                                    reinterpret_cast<const UniChar *>(unicode.data()), which, &info,
                                    &item, nullptr),
                noErr);
    } else {
      tbx_test::writeFile(root / name, "x");
      item = refOf(root / name);
      ASSERT_EQ(FSSetCatalogInfo(&item, which, &info), noErr);
    }
    struct stat after {};
    ASSERT_EQ(stat(beside.c_str(), &after), 0);
    // The same inode number shows that the file was not replaced by a rewritten copy; mode and
    // contents are checked as well, since those can change in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    EXPECT_EQ(tbx_test::readFile(beside), appleDouble);
    struct stat made {};
    ASSERT_EQ(stat((root / name).c_str(), &made), 0);
    // The item itself did take the new mode, so the file beside it wasn't spared merely because
    // nothing happened.
    EXPECT_EQ(made.st_mode & 07777, 0600u);
  }
}

// Uses one fork of 10 bytes throughout, and the steps depend on each other: the position and size
// left by one call are what the next starts from.
TEST_F(FileManagerTest, DataForkReadsWritesAndPositions) {
  tbx_test::writeFile(root / "data", "0123456789");
  FSRef file = refOf(root / "data");
  FSIORefNum fork = 0;
  ASSERT_EQ(FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &fork), noErr);
  // Three before the end of 10 bytes is position 7. The read of 8 bytes from the mark therefore
  // gets "789" and eofErr.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, -3), noErr);
  char buffer[8] = {};
  ByteCount got = 0;
  EXPECT_EQ(FSReadFork(fork, fsAtMark, 0, 8, buffer, &got), eofErr);
  EXPECT_EQ(std::string(buffer, got), "789");
  // The two ends give different errors: before the start is posErr, and 11 in a fork of 10 bytes
  // is eofErr. The fork is not made longer by moving the mark; that takes FSSetForkSize or a
  // write.
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, -1), posErr);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 11), eofErr);
  // Growing from 10 to 12 adds two zero bytes. The write at the end then puts "ab" at 12 and 13,
  // leaving both size and mark at 14.
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 12), noErr);
  ASSERT_EQ(FSWriteFork(fork, fsFromLEOF, 0, 2, "ab", nullptr), noErr);
  SInt64 size = 0, position = 0;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(FSGetForkPosition(fork, &position), noErr);
  EXPECT_EQ(position, 14);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // A closed fork's number is no longer valid, and closing it again is reported rather than
  // ignored.
  EXPECT_EQ(FSCloseFork(fork), rfNumErr);
  // The length is given explicitly because the text contains zero bytes, at which a plain literal
  // would end after 10 characters.
  EXPECT_EQ(tbx_test::readFile(root / "data"), std::string("0123456789\0\0ab", 14));

  FSRef folder = refOf(root);
  // A folder has no data fork, so even opening it for reading is refused.
  EXPECT_EQ(FSOpenFork(&folder, 0, nullptr, fsRdPerm, &fork), notAFileErr);
}

// Writes the date through one interface and reads it through the other, which works only if both
// agree on where it is kept and on the conversion between their starting points, 1904 and 2001.
TEST_F(FileManagerTest, CreationDateSetThroughTheCatalogueIsTheOneCoreFoundationReads) {
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  tbx_test::writeFile(root / "dated", "");
  FSRef file = refOf(root / "dated");
  FSCatalogInfo info{};
  // 2001-01-02 00:00:00 UTC
  ASSERT_EQ(UCConvertCFAbsoluteTimeToUTCDateTime(86400.0, &info.createDate), noErr);
  ASSERT_EQ(FSSetCatalogInfo(&file, kFSCatInfoCreateDate, &info), noErr);
  CFAbsoluteTime created = 0;
  // This function reports success as 0 in the manner of system calls, not as an OSErr, and gives
  // the date in seconds since 2001.
  ASSERT_EQ(CFFileGetCreationDate(AT_FDCWD, (root / "dated").c_str(), false, &created), 0);
  EXPECT_DOUBLE_EQ(created, 86400.0);
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoCreateDate, &back, nullptr, nullptr, nullptr), noErr);
  // The date records are packed: their fields are copied out before comparing.
  const UInt32 readBack = back.createDate.lowSeconds, written = info.createDate.lowSeconds;
  // The low half is enough: 2001 begins 3061152000 seconds after 1904, and one day more gives
  // 3061238400, which still fits in 32 unsigned bits.
  EXPECT_EQ(readBack, written);
}

// Replaces the system's mount table with a small file, so that the numbers and names expected
// don't depend on the machine running the test.
TEST_F(FileManagerTest, VolumesComeFromTheVisibleVolumeList) {
  environment.set("TBX_ROOT_VOLUME_NAME", "Boot Disk");
  // The mount table writes a space in a path as the octal escape \040, so the second volume's
  // folder, and with it its name, is "Data Two".
  tbx_test::writeFile(root / "mountinfo",
                      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                      "40 22 8:17 / /media/user/Data\\040Two rw - ext4 /dev/sdb1 rw\n");
  environment.set("TBX_MOUNTINFO", (root / "mountinfo").string());
  HFSUniStr255 name{};
  FSVolumeInfoParam block{};
  // The index counts from 1 while the volume numbers count down from -100, so index 2 is volume
  // -101. Two volumes are listed, which makes index 3 the first to answer nsvErr.
  block.volumeIndex = 2;
  block.volumeName = &name;
  EXPECT_EQ(PBGetVolumeInfoSync(&block), noErr);
  EXPECT_EQ(block.ioVRefNum, -101);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name.unicode), name.length), u"Data Two");
  block.volumeIndex = 3;
  EXPECT_EQ(PBGetVolumeInfoSync(&block), nsvErr);
  FSRef rootFolder{};
  // Looks the volume up by number instead of index. The name comes from the variable set at the
  // top, and the root folder is the real "/".
  ASSERT_EQ(FSGetVolumeInfo(-100, 0, nullptr, kFSVolInfoNone, nullptr, &name, &rootFolder), noErr);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name.unicode), name.length), u"Boot Disk");
  EXPECT_EQ(pathOf(rootFolder), "/");
  FSVolumeRefNum volume = 0;
  SInt32 folderId = 0;
  EXPECT_EQ(FindFolder(kOnSystemDisk, kVolumeRootFolderType, kDontCreateFolder, &volume, &folderId),
            noErr);
  EXPECT_EQ(volume, -100);
  // The same number that the catalogue gives as the root folder's node ID.
  EXPECT_EQ(folderId, 2);
}

// The file-system type follows the optional fields of a mount line; network types have a server.
TEST_F(FileManagerTest, NetworkVolumesHaveAServerAddress) {
  // The lines have one, two and no optional fields before the lone hyphen, so a type read from a
  // fixed column would come out wrong for some of them.
  tbx_test::writeFile(root / "mountinfo",
                      "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
                      "40 22 0:50 / /mnt/share rw shared:7 master:2 - nfs4 host:/export rw\n"
                      "41 22 0:51 / /mnt/sshfs rw - fuse.sshfs joe@host: rw\n"
                      "42 22 0:52 / /media/stick rw - vfat /dev/sdc1 rw\n");
  environment.set("TBX_MOUNTINFO", (root / "mountinfo").string());
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  ASSERT_EQ(volumes.size(), 4u);
  const char *const types[] = {"ext4", "nfs4", "fuse.sshfs", "vfat"};
  const SInt32 network[] = {0, 1, 1, 0};
  for (std::size_t index = 0; index < volumes.size(); ++index) {
    EXPECT_EQ(volumes[index].fileSystemType, types[index]);
    GetVolParmsInfoBuffer parameters{};
    // The volumes are numbered in the order of the list: index 0 is -100 and index 3 is -103.
    ASSERT_EQ(FSGetVolumeParms(static_cast<FSVolumeRefNum>(-100 - static_cast<int>(index)),
                               &parameters, sizeof parameters),
              noErr);
    // Only whether there is a server address matters here, not its value. "nfs4" and "fuse.sshfs"
    // have one, the two local disks don't.
    EXPECT_EQ(parameters.vMServerAdr != 0, network[index] != 0) << types[index];
  }
  GetVolParmsInfoBuffer parameters{};
  // One past the last of the four volumes.
  EXPECT_EQ(FSGetVolumeParms(-104, &parameters, sizeof parameters), nsvErr);
}

// The temporary folder is TMPDIR when that is an absolute path; a relative one counts as unset.
TEST_F(FileManagerTest, TheTemporaryFolderIgnoresARelativeTMPDIR) {
  // The first lookup uses the TMPDIR that the scratch environment set up, and gives the base for
  // comparison before the variable is changed.
  FSRef folder{};
  ASSERT_EQ(FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kDontCreateFolder, &folder), noErr);
  EXPECT_EQ(pathOf(folder), root.string());
  environment.set("TMPDIR", "relative-temporary");
  ASSERT_EQ(FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kDontCreateFolder, &folder), noErr);
  // With the relative path disregarded, the answer is the usual default and not a folder below the
  // current directory.
  EXPECT_EQ(pathOf(folder), "/tmp");
}

TEST_F(FileManagerTest, NotificationsAreRecorded) {
  // The record outlives a single call, so notifications from before would spoil the count of one
  // expected below.
  TBXClearFileNotifications();
  FSRef folder = refOf(root);
  EXPECT_EQ(FNNotify(&folder, kFNDirectoryModifiedMessage, 0), noErr);
  auto recorded = TBXCopyFileNotifications();
  ASSERT_EQ(recorded.size(), 1u);
  // The record keeps a path, which can be compared as text without resolving a reference.
  EXPECT_EQ(recorded[0].path, root.string());
  EXPECT_EQ(recorded[0].message, kFNDirectoryModifiedMessage);
}

// The last entry matters most: an errno of 0 after a failed call must not become noErr, so it is
// answered with ioErr, the same as EOVERFLOW.
TEST(FileManagerErrors, LinuxErrnoValuesMapByNameAndNeverToSuccess) {
  const std::pair<int, OSErr> table[] = {{ENOENT, fnfErr},          {ENOTDIR, dirNFErr},
                                         {EEXIST, dupFNErr},        {ENOTEMPTY, fBsyErr},
                                         {ENAMETOOLONG, bdNamErr},  {EXDEV, diffVolErr},
                                         {EACCES, afpAccessDenied}, {ENOSPC, dskFulErr},
                                         {EOVERFLOW, ioErr},        {0, ioErr}};
  for (auto [linuxErrno, expected] : table)
    EXPECT_EQ(TBXOSErrFromErrno(linuxErrno), expected) << linuxErrno;
}

// On a disk that keeps owners but no extended attributes (as an NFSv3 share or sshfs shows
// itself), through the seam that refuses every attribute call below the test's folder: the Finder
// information, the resource fork and the creation date go into the item's companion "._name", and
// a "._name" that is no AppleDouble file is the user's own item, listed, kept and never written
// into. Without the seam (preloaded by the test CompanionsOnADiskWithoutAttributes) they skip.
class CompanionsWithoutAttributesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to be set before the probe below, since the seam learns from it which folder to refuse
    // attributes in.
    setenv("TBX_SEAM_NO_ATTRIBUTES_UNDER", scratch_.root().c_str(), 1);
    tbx_test::writeFile(scratch_.root() / "probe", "p");
    // errno is looked at straight after the failed call, before removing the probe can change it.
    // Just EOPNOTSUPP counts: a refusal for another reason would not show that the seam is at
    // work.
    const bool refused =
        setxattr((scratch_.root() / "probe").c_str(), "user.probe", "p", 1, 0) != 0 &&
        errno == EOPNOTSUPP;
    fs::remove(scratch_.root() / "probe");
    // A skip in SetUp keeps the test's body from running, while TearDown still clears the
    // variable.
    if (!refused)
      GTEST_SKIP() << "the seam that refuses extended attributes is not loaded";
  }
  // The variable belongs to the whole process, so it must not remain set for tests that need
  // attributes.
  void TearDown() override { unsetenv("TBX_SEAM_NO_ATTRIBUTES_UNDER"); }
  // The disk's folder, which holds nothing but what a test puts there.
  fs::path root() const { return scratch_.root() / "disk"; }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(CompanionsWithoutAttributesTest,
       AUsersOwnDotUnderscoreItemsAreListedKeptAndNeverWrittenInto) {
  // Three items with three kinds of neighbour: a text file, a folder, and for v.txt a genuine
  // AppleDouble file. Only the contents set the last apart, as all three names follow the same
  // pattern.
  tbx_test::writeFile(root() / "u.txt", "u");
  tbx_test::writeFile(root() / "._u.txt", "the user's own notes on u");
  tbx_test::writeFile(root() / "notes", "n");
  tbx_test::writeFile(root() / "._notes" / "inside.txt", "inside");
  tbx_test::writeFile(root() / "v.txt", "v");
  TBXAppleDoubleContents finderInfo;
  finderInfo.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  tbx_test::writeFile(root() / "._v.txt", TBXWriteAppleDouble(finderInfo));

  // Listed: every item but the companion of v.txt.
  FSRef folder = refOf(root());
  FSIterator iterator = nullptr;
  // A flat iteration stays on one level, so inside.txt in the folder "._notes" is not expected in
  // the list.
  ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
  std::set<std::string> listed;
  for (;;) {
    ItemCount count = 0;
    FSRef ref{};
    HFSUniStr255 name{};
    // Takes one item at a time and stops at the first error or empty answer, so the loop ends
    // however the iterator reports that it is finished.
    if (FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &ref, nullptr,
                             &name) != noErr ||
        count == 0)
      break;
    listed.insert(std::string(name.unicode, name.unicode + name.length));
  }
  FSCloseIterator(iterator);
  // A set, because the order in which the folder delivers its items is not part of what is
  // checked.
  EXPECT_EQ(listed, (std::set<std::string>{"._notes", "._u.txt", "notes", "u.txt", "v.txt"}));

  // Finder information for u.txt is refused rather than written over the user's file.
  FSRef u = refOf(root() / "u.txt");
  FSCatalogInfo info{};
  std::memcpy(info.finderInfo, "TEXTttxt", 8);
  // Any error will do here. What counts is that the call doesn't claim success and that the file's
  // contents are unchanged.
  EXPECT_NE(FSSetCatalogInfo(&u, kFSCatInfoFinderInfo, &info), noErr);
  EXPECT_EQ(tbx_test::readFile(root() / "._u.txt"), "the user's own notes on u");

  // Deleting the items takes their companions, never the user's own items.
  EXPECT_EQ(FSDeleteObject(&u), noErr);
  FSRef v = refOf(root() / "v.txt");
  EXPECT_EQ(FSDeleteObject(&v), noErr);
  EXPECT_TRUE(fs::exists(root() / "._u.txt"));
  EXPECT_TRUE(fs::exists(root() / "._notes" / "inside.txt"));
  // The one companion goes with its item; left behind, it would be an orphan that could attach
  // itself to a later v.txt.
  EXPECT_FALSE(fs::exists(root() / "._v.txt"));
}

// A renamed item takes its AppleDouble companion along; a "._" item of the user's own is theirs,
// neither carried away nor replaced: where one stands at the new companion name, the item stays
// beside its companion and the rename answers that an item is there.
TEST_F(CompanionsWithoutAttributesTest, ARenameCarriesOnlyAnAppleDoubleCompanion) {
  TBXAppleDoubleContents finderInfo;
  finderInfo.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  const std::string companion = TBXWriteAppleDouble(finderInfo);
  tbx_test::writeFile(root() / "typed.txt", "typed");
  tbx_test::writeFile(root() / "._typed.txt", companion);
  tbx_test::writeFile(root() / "noted.txt", "noted");
  tbx_test::writeFile(root() / "._noted.txt", "the user's own notes");
  // Stands where a companion would have to go if an item were renamed to renamed.txt, while
  // renamed.txt itself stays free.
  tbx_test::writeFile(root() / "._renamed.txt", "the user's own, at the new name");
  const int folder = open(root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  // The call takes a folder descriptor and a name for each side; here both sides are the same
  // folder.
  ASSERT_EQ(TBXRenameWithoutReplacing(folder, "typed.txt", folder, "moved.txt"), 0);
  EXPECT_EQ(tbx_test::readFile(root() / "._moved.txt"), companion);
  EXPECT_FALSE(fs::exists(root() / "._typed.txt"));

  // The rename succeeds, but the notes stay at their old name, now without a file they belong to:
  // they were never a companion.
  ASSERT_EQ(TBXRenameWithoutReplacing(folder, "noted.txt", folder, "kept.txt"), 0);
  EXPECT_EQ(tbx_test::readFile(root() / "._noted.txt"), "the user's own notes");
  EXPECT_FALSE(fs::exists(root() / "._kept.txt"));

  // The name renamed.txt is free, and still the rename fails because of the file at
  // "._renamed.txt". Item and companion must both be back at, or still at, their old names, so
  // that a failure never separates them.
  EXPECT_EQ(TBXRenameWithoutReplacing(folder, "moved.txt", folder, "renamed.txt"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(tbx_test::readFile(root() / "._renamed.txt"), "the user's own, at the new name");
  EXPECT_EQ(tbx_test::readFile(root() / "moved.txt"), "typed");
  EXPECT_FALSE(fs::exists(root() / "renamed.txt"));
  EXPECT_EQ(tbx_test::readFile(root() / "._moved.txt"), companion);
  close(folder);
}

TEST_F(CompanionsWithoutAttributesTest, TheCreationDateAndTheForkAreKeptInTheCompanion) {
  tbx_test::writeFile(root() / "dated.txt", "dated");
  FSRef dated = refOf(root() / "dated.txt");
  TBXItemDates dates{};
  // 365 days after the start of 2001. The second date is 730 days, so the later read can't succeed
  // on a value left from the first.
  dates.created = 86400.0 * 365;
  ASSERT_EQ(TBXSetItemDates(&dated, kFSCatInfoCreateDate, &dates), noErr);
  TBXItemDates back{};
  ASSERT_EQ(TBXGetItemDates(&dated, &back), noErr);
  EXPECT_DOUBLE_EQ(back.created, dates.created);
  FSCatalogInfo info{};
  UCConvertCFAbsoluteTimeToUTCDateTime(86400.0 * 730, &info.createDate);
  ASSERT_EQ(FSSetCatalogInfo(&dated, kFSCatInfoCreateDate, &info), noErr);
  ASSERT_EQ(TBXGetItemDates(&dated, &back), noErr);
  EXPECT_DOUBLE_EQ(back.created, 86400.0 * 730);
  // Shows where the date went: a companion exists now, although the file was made without one.
  EXPECT_TRUE(TBXIsCompanionOf(AT_FDCWD, (root() / "dated.txt").string()));

  // A fork written through the File Manager is measured from the companion's table.
  HFSUniStr255 forkName{};
  FSGetResourceForkName(&forkName);
  ASSERT_EQ(FSCreateFork(&dated, forkName.length, forkName.unicode), noErr);
  FSIORefNum fork = 0;
  ASSERT_EQ(FSOpenFork(&dated, forkName.length, forkName.unicode, fsRdWrPerm, &fork), noErr);
  const std::string bytes(100, 'r');
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, bytes.size(), bytes.data(), nullptr), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  CatPositionRec position{};
  HFSUniStr255 name{};
  SInt64 size = 0;
  // position carries the place from one call to the next, and the second call overwrites name and
  // size from the first. The data fork has the 5 bytes of "dated", so a size of 100 can only be
  // the resource fork's.
  ASSERT_EQ(FSIterateForks(&dated, &position, &name, &size, nullptr), noErr);
  ASSERT_EQ(FSIterateForks(&dated, &position, &name, &size, nullptr), noErr);
  EXPECT_EQ(size, 100);
  // The date is still there beside it.
  ASSERT_EQ(TBXGetItemDates(&dated, &back), noErr);
  // Writing the fork changes the same companion file that holds the date, so it must keep the
  // entries it doesn't concern.
  EXPECT_DOUBLE_EQ(back.created, 86400.0 * 730);
}

// Another program puts an item of its own at a file's name between the look at the file and its
// open, through the seam that exchanges the two just as the name is opened (preloaded by the test
// ForkOfAnItemSwappedAtItsOpen; without it the test skips): the fork is refused as the file gone,
// and the item put there is neither opened nor written.
TEST(ForkOfAnItemSwappedAtItsOpen, OpensNothingButTheItemReferenced) {
  // The variable is set for the run with the seam preloaded; in an ordinary run nothing would
  // exchange the items and the open would rightly succeed.
  if (std::getenv("TBX_SEAM_SWAP_AT_OPEN") == nullptr)
    GTEST_SKIP() << "the seam that exchanges items as they are opened is not loaded";
  tbx_test::ScratchEnvironment scratch;
  const fs::path root = scratch.root() / "team";
  tbx_test::writeFile(root / "swapped-for-a-file", "the caller's\n");
  tbx_test::writeFile(root / "planted-file", "another program's\n");
  tbx_test::writeFile(root / "swapped-for-a-folder", "the caller's\n");
  tbx_test::writeFile(root / "planted-folder" / "inside.txt", "another program's\n");
  // The item put in place is once a file, which could be opened and written, and once a folder,
  // where an open fails in a different way. Both must end in the same answer.
  for (const char *name : {"swapped-for-a-file", "swapped-for-a-folder"}) {
    SCOPED_TRACE(name);
    // Made while the caller's file still has the name, so the reference stands for that file.
    const FSRef file = refOf(root / name);
    FSIORefNum fork = 0;
    const OSErr opened = FSOpenFork(&file, 0, nullptr, fsRdWrPerm, &fork);
    // Not expected to run. If the open does succeed, writing makes the harm visible in the
    // contents checked below, and closing keeps the fork from staying open.
    if (opened == noErr) {
      FSWriteFork(fork, fsFromStart, 0, 5, "taken", nullptr);
      FSCloseFork(fork);
    }
    EXPECT_EQ(opened, fnfErr);
  }
  // The names now hold each other's contents, which proves two things: the exchange really took
  // place, and neither file was written to.
  EXPECT_EQ(tbx_test::readFile(root / "swapped-for-a-file"), "another program's\n");
  EXPECT_EQ(tbx_test::readFile(root / "planted-file"), "the caller's\n");
  // The folder put in place of the second file is still there with its contents.
  EXPECT_EQ(tbx_test::readFile(root / "swapped-for-a-folder" / "inside.txt"),
            "another program's\n");
}

} // namespace
