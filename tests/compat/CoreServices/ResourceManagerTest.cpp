// The read-only Resource Manager over resource forks written by the test fixture: handles, the
// resource map and its checks, the current resource file and resource loading; and
// FSResolveAliasFile over bookmark files with the alias flag.
#include <CoreServices/BookmarkFormat.h>
#include <CoreServices/CoreServices.h>
#include <CoreServices/ResourceMap.h>

#include "tests/support/ResourceForkFixtures.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds small resource forks and bookmark files, then checks what the CoreServices calls make of
// them. A fork goes either straight to TBXReadResourceMap as a byte buffer or into an extended
// attribute of a scratch file, which FSOpenResFile then opens by reference. Alias files are built
// the same way, with a bookmark as contents and a flag in a Finder info attribute. Tests that
// depend on stored attributes skip themselves where setting one fails. The current resource file
// and the load setting outlast a single call, so the tests put them back.
constexpr ResType kPict = 0x50494354;
constexpr ResType kIcon = 0x49434E23; // 'ICN#'

// Copies by the handle's size, so zero bytes inside the block count. A null handle and an empty
// one both give "", so a test that must tell them apart checks for null itself.
std::string bytesOf(Handle handle) {
  return handle ? std::string(*handle, static_cast<std::size_t>(GetHandleSize(handle))) : "";
}

TEST(Handles, SizeContentsAndLock) {
  Handle handle = NewHandle(4);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetHandleSize(handle), 4);
  EXPECT_EQ(bytesOf(handle), std::string(4, '\0'));
  std::memcpy(*handle, "abcd", 4);
  SetHandleSize(handle, 6);
  EXPECT_EQ(MemError(), noErr);
  // The explicit length keeps the two zero bytes that growing must add; without it the expected
  // string would end after "abcd".
  EXPECT_EQ(bytesOf(handle), std::string("abcd\0\0", 6));
  SetHandleSize(handle, 2);
  EXPECT_EQ(bytesOf(handle), "ab");
  // Masks the lock bit, since the state byte can carry other flags as well.
  EXPECT_EQ(HGetState(handle) & 0x80, 0);
  HLock(handle);
  EXPECT_NE(HGetState(handle) & 0x80, 0);
  HUnlock(handle);
  EXPECT_EQ(HGetState(handle) & 0x80, 0);
  DisposeHandle(handle);
  EXPECT_EQ(NewHandle(-1), nullptr);
  // MemError reports on the latest memory call, so it is read before another one is made.
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  DisposeHandle(nullptr);
}

// Checks the result code itself, so a caller expecting an error can drop the returned entries.
// EXPECT is used because gtest's ASSERT macros need a function returning void.
std::vector<TBXResourceEntry> mapOf(const std::string &fork, OSErr expected = noErr) {
  std::vector<TBXResourceEntry> entries;
  EXPECT_EQ(
      TBXReadResourceMap(reinterpret_cast<const uint8_t *>(fork.data()), fork.size(), &entries),
      expected);
  return entries;
}

TEST(ResourceMap, ReadsTypesIdsNamesAndData) {
  const std::string fork = tbx_test::resourceFork({{"PICT", 128, "Preview", "picture bytes"},
                                                   {"ICN#", -4000, "", ""},
                                                   {"PICT", 300, "", "second"}});
  const std::vector<TBXResourceEntry> entries = mapOf(fork);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, kPict);
  EXPECT_EQ(entries[0].id, 128);
  EXPECT_EQ(entries[0].name, "Preview");
  // Entry offsets count from the start of the fork, header included, so they index the whole
  // string directly.
  EXPECT_EQ(fork.substr(entries[0].offset, entries[0].length), "picture bytes");
  // Entries come grouped by type: PICT 300 was given third but follows PICT 128, ahead of the ICN#
  // resource given second.
  EXPECT_EQ(entries[1].type, kPict);
  EXPECT_EQ(entries[1].id, 300);
  EXPECT_EQ(fork.substr(entries[1].offset, entries[1].length), "second");
  EXPECT_EQ(entries[2].type, kIcon);
  // Ids are signed 16-bit numbers: -4000 is stored as 0xF060 and must not come back as 61536.
  EXPECT_EQ(entries[2].id, -4000);
  EXPECT_EQ(entries[2].length, 0u);
  // A fork that holds no resources is valid and gives an empty list, whereas a fork of no bytes is
  // an end-of-file error.
  EXPECT_TRUE(mapOf(tbx_test::resourceFork({})).empty());
  mapOf("", eofErr);
}

TEST(ResourceMap, EveryOffsetAndCountIsCheckedAgainstTheFork) {
  // One resource "abcd" named "Pic": its data at 256, the map at 264, the type list at map + 28,
  // the reference list at map + 38 and the names at map + 50.
  const std::string fork = tbx_test::resourceFork({{"PICT", 128, "Pic", "abcd"}});
  const std::size_t map = 264;
  ASSERT_EQ(mapOf(fork).size(), 1u);
  // One overwrite: the position counts from the start of the fork, and the bytes replace as many
  // as they are, so nothing after them moves.
  struct Damage {
    const char *what;
    std::size_t at;
    std::string bytes;
  };
  // The map stores its counts less one. A type count of 5 therefore claims six types, whose 8-byte
  // entries would run from map + 30 to map + 78, while the name "Pic" ends at map + 54. Data
  // offsets count from the start of the data: 256 lies far outside the 8 bytes there, a 4-byte
  // length and "abcd".
  const Damage damages[] = {
      {"data length past the end", 8, std::string("\0\0\xFF\xFF", 4)},
      {"map offset at the end", 4, std::string("\0\0\x01\x30", 4)},
      {"map shorter than its fixed part", 12, std::string("\0\0\0\x14", 4)},
      {"type list outside the map", map + 24, "\x70\x00"},
      {"more types than the map holds", map + 28, std::string("\0\x05", 2)},
      {"reference list outside the map", map + 36, "\x40\x00"},
      {"more references than the map holds", map + 34, std::string("\0\x09", 2)},
      {"resource data outside the data", map + 43, std::string("\0\x01\0", 3)},
      {"resource longer than the data", 256, std::string("\0\0\0\x64", 4)},
      {"name outside the map", map + 40, std::string("\x01\0", 2)},
      {"name longer than the map", map + 50, "\xC8"},
  };
  for (const Damage &damage : damages) {
    // Each row starts from an intact copy, so one damage cannot hide behind an earlier one.
    std::string damaged = fork;
    damaged.replace(damage.at, damage.bytes.size(), damage.bytes);
    SCOPED_TRACE(damage.what);
    mapOf(damaged, mapReadErr);
  }
  // One byte short, the map no longer fits the length its header gives. Ten bytes do not even hold
  // the 16-byte header, yet they are a damaged fork and not an empty one.
  mapOf(fork.substr(0, fork.size() - 1), mapReadErr);
  mapOf(fork.substr(0, 10), mapReadErr);
  // Two resources with the same type and id make the whole map invalid.
  mapOf(tbx_test::resourceFork({{"PICT", 1, "", "a"}, {"PICT", 1, "", "b"}}), mapReadErr);
}

// Sets up three files: one with both resource types, one with a single icon and no picture, and
// one without a fork. Whether the first attribute could be stored is remembered, and tests that
// open a fork skip when it could not.
class ResourceManager : public ::testing::Test {
protected:
  void SetUp() override {
    withForks_ = scratch_.root() / "with forks";
    tbx_test::writeFile(withForks_, "data fork");
    const std::string fork = tbx_test::resourceFork({{"PICT", 128, "Preview", "picture"},
                                                     {"PICT", 129, "", "second"},
                                                     {"ICN#", 128, "", "icon"}});
    attributesKept_ = setxattr(withForks_.c_str(), kTBXResourceForkAttributeName, fork.data(),
                               fork.size(), 0) == 0;
    other_ = scratch_.root() / "other";
    tbx_test::writeFile(other_, "");
    const std::string iconOnly = tbx_test::resourceFork({{"ICN#", 1, "", "other icon"}});
    setxattr(other_.c_str(), kTBXResourceForkAttributeName, iconOnly.data(), iconOnly.size(), 0);
    plain_ = scratch_.root() / "plain";
    tbx_test::writeFile(plain_, "no fork");
  }
  // The file must exist when this is called, so a test that removes a file takes its reference
  // first.
  FSRef refOf(const fs::path &path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr);
    return ref;
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path withForks_, other_, plain_;
  bool attributesKept_ = false;
};

TEST_F(ResourceManager, OpenErrors) {
  const FSRef plain = refOf(plain_);
  EXPECT_EQ(FSOpenResFile(&plain, fsCurPerm), -1);
  EXPECT_EQ(ResError(), eofErr);
  EXPECT_EQ(FSOpenResFile(nullptr, fsCurPerm), -1);
  EXPECT_EQ(ResError(), paramErr);
  // The checks above need no stored fork, so they run on any scratch file system.
  if (!attributesKept_)
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  const FSRef withForks = refOf(withForks_);
  // Asking for write access is refused even though the fork is there and readable.
  EXPECT_EQ(FSOpenResFile(&withForks, fsRdWrPerm), -1);
  EXPECT_EQ(ResError(), wrPermErr);
  // The reference was made while the file existed; opening it now has to notice that the file is
  // gone.
  fs::remove(withForks_);
  EXPECT_EQ(FSOpenResFile(&withForks, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
}

TEST_F(ResourceManager, CurrentFileCountsLoadingAndDetaching) {
  if (!attributesKept_)
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  const ResFileRefNum before = CurResFile();
  const FSRef withForksRef = refOf(withForks_), otherRef = refOf(other_);
  const ResFileRefNum withForks = FSOpenResFile(&withForksRef, fsCurPerm);
  ASSERT_GT(withForks, 0);
  EXPECT_EQ(CurResFile(), withForks);
  const ResFileRefNum other = FSOpenResFile(&otherRef, fsRdPerm);
  ASSERT_GT(other, 0);
  EXPECT_EQ(CurResFile(), other);
  // Only the current file counts.
  EXPECT_EQ(Count1Resources(kPict), 0);
  EXPECT_EQ(Count1Resources(kIcon), 1);
  UseResFile(withForks);
  EXPECT_EQ(Count1Resources(kPict), 2);
  // An unknown reference number sets an error and leaves the current file alone.
  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), withForks);

  // With loading off the handle stays empty until loaded; the same resource gives the same
  // handle.
  SetResLoad(false);
  Handle second = Get1IndResource(kPict, 2);
  // Turned back on at once, because the setting affects later resource calls too and the handle
  // for "picture" below is expected to arrive loaded.
  SetResLoad(true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetHandleSize(second), 0);
  ResID id = 0;
  ResType type = 0;
  Str255 name = {};
  GetResInfo(second, &id, &type, name);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(id, 129);
  EXPECT_EQ(type, kPict);
  EXPECT_EQ(name[0], 0);
  // Fills the handle already held instead of returning a new one, so the pointer kept in the test
  // stays valid.
  LoadResource(second);
  EXPECT_EQ(bytesOf(second), "second");
  Handle first = Get1IndResource(kPict, 1);
  EXPECT_EQ(bytesOf(first), "picture");
  GetResInfo(first, &id, &type, name);
  // Str255 keeps its length in byte 0 and the characters from byte 1, without a terminator to rely
  // on.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Preview");
  EXPECT_EQ(Get1IndResource(kPict, 2), second);
  EXPECT_EQ(Get1IndResource(kPict, 3), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  // Indexes run from 1 to the count, so 0 is out of range just as 3 is.
  EXPECT_EQ(Get1IndResource(kPict, 0), nullptr);

  // A detached handle is the caller's: it outlives its file.
  DetachResource(first);
  GetResInfo(first, &id, &type, name);
  // After detaching, the memory is still valid but the handle is no longer known as a resource.
  EXPECT_EQ(ResError(), resNotFound);
  ReleaseResource(second);
  CloseResFile(withForks);
  // Closing the current file makes the one still open current again.
  EXPECT_EQ(CurResFile(), other);
  EXPECT_EQ(bytesOf(first), "picture");
  // The file no longer frees a detached handle, so the test must.
  DisposeHandle(first);
  CloseResFile(other);
  CloseResFile(other);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), before);
}

class AliasFiles : public ::testing::Test {
protected:
  // A bookmark file of the target, with the alias flag unless told otherwise.
  bool makeAlias(const fs::path &target, const fs::path &alias, bool flagged = true) {
    // The bookmark stores a path, so the target need not exist yet; is_directory answers false for
    // a missing one. Dangling aliases and loops depend on this.
    tbx_test::writeFile(alias, TBXEncodeBookmark(target.string(), fs::is_directory(target)));
    // The Finder flags are a big-endian 16-bit field at byte 8, so the high byte of kIsAlias goes
    // there. An unflagged file still gets the attribute, all zeros.
    char finderInfo[32] = {};
    if (flagged)
      finderInfo[8] = static_cast<char>(kIsAlias >> 8);
    return setxattr(alias.c_str(), kTBXFinderInfoAttributeName, finderInfo, sizeof finderInfo, 0) ==
           0;
  }
  // The path a reference resolves to, or the error.
  std::string resolve(const fs::path &path, bool chains, bool *isFolder = nullptr,
                      bool *aliased = nullptr) {
    FSRef ref{};
    // The result is ignored on purpose: for a missing path the reference stays zeroed, and
    // FSResolveAliasFile reports the error.
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr);
    Boolean folder = false, wasAliased = false;
    // Resolves the reference in place. On an error the caller's flags are left untouched and the
    // code is returned as decimal text, which cannot be mistaken for an absolute path.
    if (OSErr error = FSResolveAliasFile(&ref, chains, &folder, &wasAliased); error != noErr)
      return std::to_string(error);
    if (isFolder)
      *isFolder = folder;
    if (aliased)
      *aliased = wasAliased;
    char resolved[4096] = {};
    FSRefMakePath(&ref, reinterpret_cast<UInt8 *>(resolved), sizeof resolved);
    return resolved;
  }
  // Only the root is made canonical, because the named item may not exist. Without that, a
  // symbolic link in the scratch path would make equal files compare as different strings.
  fs::path at(const std::string &name) { return fs::canonical(scratch_.root()) / name; }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(AliasFiles, ResolvesChainsAndLeavesOtherItemsAsTheyAre) {
  tbx_test::writeFile(at("target.txt"), "target");
  fs::create_directory(at("folder"));
  if (!makeAlias(at("target.txt"), at("one")))
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  makeAlias(at("one"), at("two"));
  makeAlias(at("folder"), at("to folder"));
  makeAlias(at("target.txt"), at("unflagged"), false);
  tbx_test::writeFile(at("no bookmark"), "just text");
  makeAlias(at("target.txt"), at("broken"));
  tbx_test::writeFile(at("broken"), "just text");
  makeAlias(at("missing.txt"), at("dangling"));
  makeAlias(at("loop a"), at("loop b"));
  makeAlias(at("loop b"), at("loop a"));

  // Each flag starts opposite to the first expected answer, which shows that the call writes it.
  bool isFolder = true, aliased = false;
  EXPECT_EQ(resolve(at("target.txt"), true, &isFolder, &aliased), at("target.txt").string());
  EXPECT_FALSE(isFolder);
  EXPECT_FALSE(aliased);
  EXPECT_EQ(resolve(at("one"), true, &isFolder, &aliased), at("target.txt").string());
  EXPECT_TRUE(aliased);
  EXPECT_EQ(resolve(at("two"), true), at("target.txt").string());
  // With chains off one step is taken, so the result is itself an alias.
  EXPECT_EQ(resolve(at("two"), false), at("one").string());
  EXPECT_EQ(resolve(at("to folder"), true, &isFolder), at("folder").string());
  EXPECT_TRUE(isFolder);
  EXPECT_EQ(resolve(at("folder"), true, &isFolder, &aliased), at("folder").string());
  EXPECT_FALSE(aliased);
  EXPECT_EQ(resolve(at("unflagged"), true), at("unflagged").string());
  EXPECT_EQ(resolve(at("dangling"), true), std::to_string(fnfErr));
  // A loop has to end in an error rather than be followed for ever.
  EXPECT_EQ(resolve(at("loop a"), true), std::to_string(fnfErr));
  // Here the item itself is missing, which gives a different error from an alias whose target is
  // missing.
  EXPECT_EQ(resolve(at("missing item"), true), std::to_string(errFSBadFSRef));
  Boolean folder = false, wasAliased = false;
  EXPECT_EQ(FSResolveAliasFile(nullptr, true, &folder, &wasAliased), paramErr);
}

} // namespace
