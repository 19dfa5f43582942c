// The companion "._name" in which an item keeps its Finder information, resource fork and
// attributes on a disk without extended attributes: written whole and read back, removed when it
// would hold nothing, no more open than its item and with its owner, never written through a link
// nor into a file that is not a companion of this user's, read only where it shows its item's
// owner (whatever its count of names, another name keeping what it held), and its fork carried
// whole at any size. (The disks that
// need it are tried end to end, on exFAT and through the seam that refuses attributes.)
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/AttributeCompanion.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
  tbx_test::writeFile(scratch.root() / "notes.txt", "notes");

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

mode_t modeOf(const fs::path &path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(AttributeCompanion, IsNoMoreOpenThanItsItem) {
  tbx_test::ScratchEnvironment scratch;
  const mode_t before = umask(0);
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents contents;
  contents.attributes = {{"note", "only for the owner"}};
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    const std::string name = "item-" + std::to_string(mode);
    tbx_test::writeFile(scratch.root() / name, "item");
    ASSERT_EQ(chmod((scratch.root() / name).c_str(), mode), 0);
    ASSERT_EQ(TBXWriteCompanion(folder, name, contents), 0);
    EXPECT_EQ(modeOf(scratch.root() / ("._" + name)), mode & 0666);
    // Written again over one that was more open, it is made anew with the item's bits.
    ASSERT_EQ(chmod((scratch.root() / ("._" + name)).c_str(), 0666), 0);
    ASSERT_EQ(TBXChangeCompanion(folder, name, [](TBXAppleDoubleContents &) {}), 0);
    EXPECT_EQ(modeOf(scratch.root() / ("._" + name)), mode & 0666);
  }
  umask(before);
  // Nothing of the temporary names it was made under is left.
  for (const auto &entry : fs::directory_iterator(scratch.root()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tbx-")) << entry.path();
  close(folder);
}

// Files at the companion's name that are not this user's companion: each is left as it was and
// the write answers an error.
TEST(AttributeCompanion, IsNeverWrittenIntoAFileThatIsNotThisUsersCompanion) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents mine;
  mine.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  mine.attributes = {{"note", "secret"}};
  TBXAppleDoubleContents theirs;
  theirs.attributes = {{"note", "theirs"}};
  const std::string theirBytes = TBXWriteAppleDouble(theirs);

  // The user's own file that is no AppleDouble file.
  tbx_test::writeFile(scratch.root() / "own.txt", "own");
  tbx_test::writeFile(scratch.root() / "._own.txt", "my own notes");
  EXPECT_EQ(TBXWriteCompanion(folder, "own.txt", mine), EEXIST);
  EXPECT_EQ(TBXChangeCompanion(folder, "own.txt", [](TBXAppleDoubleContents &) {}), EEXIST);
  EXPECT_EQ(TBXRemoveCompanion(folder, "own.txt"), 0);
  EXPECT_EQ(tbx_test::readFile(scratch.root() / "._own.txt"), "my own notes");

  // Another user's companion, open to all, on a disk that keeps owners.
  tbx_test::writeFile(scratch.root() / "shared.txt", "shared");
  tbx_test::writeFile(scratch.root() / "._shared.txt", theirBytes);
  ASSERT_EQ(chmod((scratch.root() / "._shared.txt").c_str(), 0666), 0);
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  if (chown((scratch.root() / "._shared.txt").c_str(), other, other) != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  EXPECT_EQ(TBXWriteCompanion(folder, "shared.txt", mine), EACCES);
  EXPECT_EQ(TBXChangeCompanion(folder, "shared.txt", [](TBXAppleDoubleContents &) {}), EACCES);
  EXPECT_EQ(TBXRemoveCompanion(folder, "shared.txt"), 0);
  EXPECT_EQ(tbx_test::readFile(scratch.root() / "._shared.txt"), theirBytes);
  close(folder);
}

// "._name" files that are no companion of the item beside them: another user's AppleDouble file
// beside this user's item, also with a second name, and one beside a link. None is read, measured
// or copied as the item's; each is left as it was.
TEST(AttributeCompanion, IsReadOnlyWhereItShowsItsItemsOwner) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents theirs;
  theirs.finderInfo = std::string("TEXTmemb") + std::string(24, '\0');
  theirs.resourceFork = std::string(100, 'f');
  const std::string theirBytes = TBXWriteAppleDouble(theirs);
  tbx_test::writeFile(scratch.root() / "linked.txt", "linked");
  tbx_test::writeFile(scratch.root() / "elsewhere", theirBytes);
  ASSERT_EQ(link((scratch.root() / "elsewhere").c_str(), (scratch.root() / "._linked.txt").c_str()),
            0);
  tbx_test::writeFile(scratch.root() / "target", "target");
  fs::create_symlink("target", scratch.root() / "link");
  tbx_test::writeFile(scratch.root() / "._link", theirBytes);
  tbx_test::writeFile(scratch.root() / "mine.txt", "mine");
  tbx_test::writeFile(scratch.root() / "._mine.txt", theirBytes);
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  const bool otherUser = chown((scratch.root() / "._mine.txt").c_str(), other, other) == 0 &&
                         chown((scratch.root() / "elsewhere").c_str(), other, other) == 0;
  for (const char *name : {"linked.txt", "link", "mine.txt"}) {
    SCOPED_TRACE(name);
    if (std::string(name) != "link" && !otherUser)
      continue;
    EXPECT_FALSE(TBXIsCompanionOf(folder, name));
    TBXAppleDoubleContents read;
    EXPECT_EQ(TBXReadCompanion(folder, name, &read), ENOENT);
    uint64_t size = 1;
    EXPECT_EQ(TBXCompanionForkSize(folder, name, &size), 0);
    EXPECT_EQ(size, 0u);
    tbx_test::writeFile(scratch.root() / "copy.txt", "copy");
    EXPECT_EQ(TBXCopyCompanion(folder, name, folder, "copy.txt"), ENOENT);
    EXPECT_FALSE(fs::exists(scratch.root() / "._copy.txt"));
    EXPECT_EQ(tbx_test::readFile(scratch.root() / ("._" + std::string(name))), theirBytes);
  }
  // The same file, shown with the item's owner, is its companion.
  if (otherUser) {
    ASSERT_EQ(chown((scratch.root() / "._mine.txt").c_str(), geteuid(), getegid()), 0);
    EXPECT_TRUE(TBXIsCompanionOf(folder, "mine.txt"));
    uint64_t size = 0;
    EXPECT_EQ(TBXCompanionForkSize(folder, "mine.txt", &size), 0);
    EXPECT_EQ(size, 100u);
  }
  close(folder);
}

// The user's companion with a second name, as a backup that links unchanged files gives it: it is
// read, measured and copied as the item's; a change, a write and a removal each act on its name
// alone, and the backup's name keeps what it held.
TEST(AttributeCompanion, ACompanionWithASecondNameIsTheItemsAndItsOtherNameKeepsWhatItHeld) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path root = scratch.root();
  fs::create_directory(root / "backup");
  const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents typed;
  typed.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  typed.resourceFork = std::string(100, 'f');
  const std::string typedBytes = TBXWriteAppleDouble(typed);
  tbx_test::writeFile(root / "c0.txt", "words");
  auto backUp = [&] {
    tbx_test::writeFile(root / "._c0.txt", typedBytes);
    fs::remove(root / "backup" / "._c0.txt");
    fs::create_hard_link(root / "._c0.txt", root / "backup" / "._c0.txt");
  };
  const std::string bina = std::string("BINAbina") + std::string(24, '\0');
  struct Change {
    const char *what;
    std::function<int()> make;
    std::optional<std::string> finderInfo; // none: the companion is gone
  };
  const std::vector<Change> changes = {
      {"changed",
       [&] {
         return TBXChangeCompanion(folder, "c0.txt", [&](TBXAppleDoubleContents &contents) {
           contents.finderInfo = bina;
         });
       },
       bina},
      {"written",
       [&] {
         TBXAppleDoubleContents contents;
         contents.finderInfo = bina;
         return TBXWriteCompanion(folder, "c0.txt", contents);
       },
       bina},
      {"written empty", [&] { return TBXWriteCompanion(folder, "c0.txt", {}); }, std::nullopt},
      {"removed", [&] { return TBXRemoveCompanion(folder, "c0.txt"); }, std::nullopt},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.what);
    backUp();
    EXPECT_TRUE(TBXIsCompanionOf(folder, "c0.txt"));
    TBXAppleDoubleContents read;
    ASSERT_EQ(TBXReadCompanion(folder, "c0.txt", &read), 0);
    EXPECT_EQ(read.finderInfo, typed.finderInfo);
    uint64_t size = 0;
    EXPECT_EQ(TBXCompanionForkSize(folder, "c0.txt", &size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(TBXCompanionMayBeReplaced(folder, "c0.txt"), 0);
    ASSERT_EQ(change.make(), 0);
    if (change.finderInfo) {
      ASSERT_EQ(TBXReadCompanion(folder, "c0.txt", &read, false), 0);
      EXPECT_EQ(read.finderInfo, change.finderInfo);
    } else {
      EXPECT_FALSE(fs::exists(root / "._c0.txt"));
    }
    EXPECT_EQ(tbx_test::readFile(root / "backup" / "._c0.txt"), typedBytes);
    EXPECT_EQ(fs::hard_link_count(root / "backup" / "._c0.txt"), 1u);
  }
  backUp();
  tbx_test::writeFile(root / "copy.txt", "words");
  ASSERT_EQ(TBXCopyCompanion(folder, "c0.txt", folder, "copy.txt"), 0);
  EXPECT_EQ(tbx_test::readFile(root / "._copy.txt"), typedBytes);
  close(folder);
}

// A folder read for a copy onto a disk without attributes leaves out each "._name" that its copy
// would take for the companion of the item's copy though it is none here: another user's file,
// AppleDouble or not yet. Shown, they are items; so is, in either reading, one beside a link (whose
// copy keeps no companion), one without an item, a user's own "._name" that is no AppleDouble
// file, with one name or more, and, on this disk that keeps attributes, the user's own AppleDouble
// file with a second name, which is the companion of the item's copy as it would be of the item.
TEST(AttributeCompanion, AFolderReadForACopyLeavesOutWhatWouldPassForACompanion) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path root = scratch.root() / "folder";
  fs::create_directory(root);
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  TBXAppleDoubleContents theirs;
  theirs.finderInfo = std::string("TEXTmemb") + std::string(24, '\0');
  const std::string theirBytes = TBXWriteAppleDouble(theirs);
  for (const char *name : {"mine.txt", "linked.txt", "notes.txt", "pair.txt", "word.txt", "target"})
    tbx_test::writeFile(root / name, name);
  fs::create_symlink("target", root / "link");
  tbx_test::writeFile(root / "._mine.txt", theirBytes);
  if (chown((root / "._mine.txt").c_str(), other, other) != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  tbx_test::writeFile(root / "elsewhere", theirBytes);
  ASSERT_EQ(link((root / "elsewhere").c_str(), (root / "._linked.txt").c_str()), 0);
  tbx_test::writeFile(root / "._link", theirBytes);
  tbx_test::writeFile(root / "._orphan", theirBytes);
  tbx_test::writeFile(root / "._notes.txt", "the user's own notes");
  tbx_test::writeFile(root / "plain", "the user's own words");
  ASSERT_EQ(link((root / "plain").c_str(), (root / "._pair.txt").c_str()), 0);
  tbx_test::writeFile(root / "._word.txt", "their words, for now");
  ASSERT_EQ(chown((root / "._word.txt").c_str(), other, other), 0);
  const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  auto namesRead = [folder](TBXCompanionListing listing) {
    std::vector<TBXFolderEntry> entries;
    EXPECT_EQ(TBXReadFolderEntries(folder, &entries), 0);
    TBXLeaveOutCompanions(folder, entries, listing);
    std::vector<std::string> names;
    for (const TBXFolderEntry &entry : entries)
      names.push_back(entry.name);
    return names;
  };
  const std::vector<std::string> every = {"._link",   "._linked.txt", "._mine.txt", "._notes.txt",
                                          "._orphan", "._pair.txt",   "._word.txt", "elsewhere",
                                          "link",     "linked.txt",   "mine.txt",   "notes.txt",
                                          "pair.txt", "plain",        "target",     "word.txt"};
  EXPECT_EQ(namesRead(TBXCompanionListing::shown), every);
  std::vector<std::string> copied = every;
  std::erase(copied, "._mine.txt");
  std::erase(copied, "._word.txt");
  EXPECT_EQ(namesRead(TBXCompanionListing::copiedToDiskWithoutAttributes), copied);
  EXPECT_EQ(tbx_test::readFile(root / "._mine.txt"), theirBytes);
  close(folder);
}

// A companion shows its item's owner: the administrator writing one for another user's item
// gives it that owner, so that it is read as the item's.
TEST(AttributeCompanion, IsWrittenWithItsItemsOwner) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  tbx_test::writeFile(scratch.root() / "theirs.txt", "theirs");
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  if (geteuid() != 0 || chown((scratch.root() / "theirs.txt").c_str(), other, other) != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  TBXAppleDoubleContents contents;
  contents.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  ASSERT_EQ(TBXWriteCompanion(folder, "theirs.txt", contents), 0);
  struct stat status {};
  ASSERT_EQ(lstat((scratch.root() / "._theirs.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, other);
  TBXAppleDoubleContents back;
  ASSERT_EQ(TBXReadCompanion(folder, "theirs.txt", &back), 0);
  EXPECT_EQ(back.finderInfo, contents.finderInfo);
  close(folder);
}

// An AppleDouble file whose resource fork is larger than what is read into memory, sparse on the
// disk: the fork's size is read from its table, a change of its Finder information keeps it whole,
// and a copy carries it whole.
TEST(AttributeCompanion, AResourceForkOfAnySizeIsMeasuredKeptAndCopied) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  constexpr uint32_t kForkSize = 65 * 1024 * 1024;
  TBXAppleDoubleContents contents;
  contents.attributes = {{"note", "kept"}};
  const std::string start = TBXWriteAppleDoubleBeforeFork(contents, kForkSize);
  tbx_test::writeFile(scratch.root() / "big.bin", "item");
  {
    const int companion =
        open((scratch.root() / "._big.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(companion, 0);
    ASSERT_EQ(write(companion, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(pwrite(companion, "END", 3, static_cast<off_t>(start.size() + kForkSize - 3)), 3);
    close(companion);
  }
  uint64_t size = 0;
  ASSERT_EQ(TBXCompanionForkSize(folder, "big.bin", &size), 0);
  EXPECT_EQ(size, kForkSize);
  TBXAppleDoubleContents read;
  EXPECT_EQ(TBXReadCompanion(folder, "big.bin", &read), EFBIG);
  ASSERT_EQ(TBXReadCompanion(folder, "big.bin", &read, false), 0);
  EXPECT_EQ(read.attributes, contents.attributes);

  ASSERT_EQ(TBXChangeCompanion(folder, "big.bin",
                               [](TBXAppleDoubleContents &changed) {
                                 changed.finderInfo =
                                     std::string("BINAabcd") + std::string(24, '\0');
                               }),
            0);
  ASSERT_EQ(TBXReadCompanion(folder, "big.bin", &read, false), 0);
  EXPECT_EQ(read.finderInfo, std::string("BINAabcd") + std::string(24, '\0'));
  EXPECT_EQ(read.attributes, contents.attributes);
  ASSERT_EQ(TBXCompanionForkSize(folder, "big.bin", &size), 0);
  EXPECT_EQ(size, kForkSize);
  const std::string changed = tbx_test::readFile(scratch.root() / "._big.bin");
  EXPECT_EQ(changed.substr(changed.size() - 3), "END");

  tbx_test::writeFile(scratch.root() / "copy.bin", "item");
  ASSERT_EQ(TBXCopyCompanion(folder, "big.bin", AT_FDCWD, (scratch.root() / "copy.bin").string()),
            0);
  EXPECT_EQ(tbx_test::readFile(scratch.root() / "._copy.bin"), changed);
  EXPECT_EQ(TBXCopyCompanion(folder, "copy.bin", folder, "none"), ENOENT);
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

ino_t inodeOf(const fs::path &path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(AttributeCompanion, AChangeThatLeavesItAsItWasWritesNothingUnlessItsItemsModeChanged) {
  tbx_test::ScratchEnvironment scratch;
  const mode_t before = umask(0);
  const fs::path item = scratch.root() / "notes.txt", companion = scratch.root() / "._notes.txt";
  tbx_test::writeFile(item, "notes");
  fs::permissions(item, static_cast<fs::perms>(0644));
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents contents;
  contents.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  ASSERT_EQ(TBXWriteCompanion(folder, "notes.txt", contents), 0);
  const ino_t written = inodeOf(companion);

  const auto leaveAsItIs = [](TBXAppleDoubleContents &) {};
  EXPECT_EQ(TBXChangeCompanion(folder, "notes.txt", leaveAsItIs), 0);
  EXPECT_EQ(inodeOf(companion), written) << "a change of nothing wrote the companion anew";

  // Made more private, the item's companion follows it, though what it holds stays.
  fs::permissions(item, static_cast<fs::perms>(0600));
  EXPECT_EQ(TBXChangeCompanion(folder, "notes.txt", leaveAsItIs), 0);
  EXPECT_EQ(modeOf(companion), 0600u);
  TBXAppleDoubleContents back;
  ASSERT_EQ(TBXReadCompanion(folder, "notes.txt", &back), 0);
  EXPECT_EQ(back.finderInfo, contents.finderInfo);

  // A change of what it holds is written.
  const ino_t kept = inodeOf(companion);
  EXPECT_EQ(TBXChangeCompanion(folder, "notes.txt",
                               [](TBXAppleDoubleContents &held) {
                                 held.attributes = {{"com.example.note", "new"}};
                               }),
            0);
  EXPECT_NE(inodeOf(companion), kept);
  ASSERT_EQ(TBXReadCompanion(folder, "notes.txt", &back), 0);
  EXPECT_EQ(back.attributes.size(), 1u);
  close(folder);
  umask(before);
}

// On a disk that reports a refused write only at the file's close (a network or FUSE disk), a
// companion made new leaves nothing, and one replaced stays as it was, with nothing beside it.
TEST(AttributeCompanion, AWriteRefusedAtItsCloseLeavesWhatStoodBeforeAndNothingBesideIt) {
  if (std::getenv("TBX_EXPECT_SEAM") == nullptr)
    GTEST_SKIP() << "runs with the late-write-error seam preloaded";
  tbx_test::ScratchEnvironment scratch;
  fs::create_directory(scratch.root() / "disk");
  const fs::path refusing = fs::canonical(scratch.root() / "disk");
  tbx_test::writeFile(refusing / "new.txt", "an item without a companion");
  tbx_test::writeFile(refusing / "kept.txt", "an item with one");
  const int folder = open(refusing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBXAppleDoubleContents old;
  old.finderInfo = std::string("TEXTttxt") + std::string(24, '\0');
  ASSERT_EQ(TBXWriteCompanion(folder, "kept.txt", old), 0);

  scratch.set("TBX_SEAM_CLOSE_FAILS_IN", refusing.string());
  TBXAppleDoubleContents changed;
  changed.finderInfo = std::string("PDF CARO") + std::string(24, '\0');
  EXPECT_EQ(TBXWriteCompanion(folder, "new.txt", changed), EIO);
  EXPECT_EQ(TBXWriteCompanion(folder, "kept.txt", changed), EIO);
  EXPECT_EQ(TBXCopyCompanion(folder, "kept.txt", folder, "new.txt"), EIO);
  scratch.set("TBX_SEAM_CLOSE_FAILS_IN", "");

  TBXAppleDoubleContents back;
  ASSERT_EQ(TBXReadCompanion(folder, "kept.txt", &back), 0);
  EXPECT_EQ(back.finderInfo, old.finderInfo);
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(refusing))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"._kept.txt", "kept.txt", "new.txt"}));
  close(folder);
}

} // namespace
