// The File Manager stand-in's catalogue work on real temporary trees: iterators and bulk
// information in name order, names in HFS form and items made again by the bytes of their names,
// moves, fork iteration and allocation, volume parameters and the Memory Manager.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A failure is recorded but doesn't stop the test, so the caller goes on with whatever the
// reference then holds.
FSRef refOf(const fs::path &path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr)
      << path;
  return ref;
}

// Gives an empty string on failure, which then differs from the real path a test expects.
std::string pathOf(const FSRef &ref) {
  UInt8 buffer[4096];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
    return {};
  return reinterpret_cast<const char *>(buffer);
}

// The length field decides where the name ends; no terminator is looked for.
std::u16string unicodeOf(const HFSUniStr255 &name) {
  return std::u16string(reinterpret_cast<const char16_t *>(name.unicode), name.length);
}

// The text must fit the name's 255 UTF-16 units, as it is copied whole.
HFSUniStr255 nameOf(const std::u16string &text) {
  HFSUniStr255 name{};
  name.length = static_cast<UInt16>(text.size());
  std::copy(text.begin(), text.end(), name.unicode);
  return name;
}

// The entries of a folder of at most four, in one bulk call: their count, with the names,
// references and information asked for (each array of four, or null).
ItemCount fourEntries(const FSRef &folder, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *infos,
                      FSRef *refs, HFSUniStr255 *names) {
  // With fewer than four entries, the one call both delivers them and reports the end, so the
  // count is valid although the status isn't noErr.
  FSIterator iterator = nullptr;
  EXPECT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
  ItemCount count = 0;
  EXPECT_EQ(
      FSGetCatalogInfoBulk(iterator, 4, &count, nullptr, whichInfo, infos, refs, nullptr, names),
      errFSNoMoreItems);
  FSCloseIterator(iterator);
  return count;
}

// Every entry an iterator gives, fetched `batch` at a time, as POSIX paths.
std::vector<std::string> iterate(const fs::path &folder, FSIteratorFlags flags, ItemCount batch,
                                 OSErr *endStatus = nullptr) {
  FSRef container = refOf(folder);
  FSIterator iterator = nullptr;
  EXPECT_EQ(FSOpenIterator(&container, flags, &iterator), noErr);
  std::vector<std::string> paths;
  std::vector<FSRef> refs(batch);
  OSErr status = noErr;
  // The last entries can arrive together with the end status, so each batch is stored before the
  // loop tests the status again. Leaving at once on errFSNoMoreItems would lose them.
  while (status == noErr) {
    ItemCount count = 0;
    status = FSGetCatalogInfoBulk(iterator, batch, &count, nullptr, kFSCatInfoNone, nullptr,
                                  refs.data(), nullptr, nullptr);
    // The references fetched fill an array of exactly this size, so a larger count would send the
    // loop below past its end.
    EXPECT_LE(count, batch);
    for (ItemCount index = 0; index < count; ++index)
      paths.push_back(pathOf(refs[index]));
  }
  EXPECT_EQ(FSCloseIterator(iterator), noErr);
  if (endStatus)
    *endStatus = status;
  return paths;
}

// Runs a check as the unprivileged user "nobody" in a child process; its exit status.
template <typename Check> int asUnprivilegedUser(Check check) {
  // The child leaves through _exit, so it runs neither the test program's exit handlers nor the
  // destructors of objects it shares a copy of with the parent.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user ids have been given up, the process may no longer change
    // its groups. Status 99 means the switch failed and 98, below, that the child didn't exit
    // normally, so a check should return neither.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(99);
    _exit(check());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

class FileCatalogueWorkTest : public ::testing::Test {
protected:
  // Must stay declared before root, because members are initialised in order and root is taken
  // from it. The canonical form holds no symbolic links, so expected paths don't depend on how the
  // temporary folder is reached.
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(FileCatalogueWorkTest, AThousandEntriesComeInByteOrderWhateverTheBatchSize) {
  const fs::path folder = root / "many";
  fs::create_directories(folder);
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 random(55);
  // These pieces tell byte order from alphabetical or case-blind order: "Z" (0x5A) comes before
  // "_" (0x5F) and "a" (0x61), and the multi-byte UTF-8 characters come after "~" (0x7E).
  const std::vector<std::string> pieces = {
      "a", "B", "z", "Z", "0", "9", "_", "-", " ", ".", "\xC3\xA9", "\xC3\x89", "\xE2\x82\xAC",
      "~", "e"};
  std::vector<std::string> expected;
  while (expected.size() < 1000) {
    std::string name;
    const size_t length = 1 + random() % 6;
    for (size_t index = 0; index < length; ++index)
      name += pieces[random() % pieces.size()];
    // The "." piece can produce both special folder names, and short names often repeat. Skipping
    // them keeps the expected list free of duplicates and equal to what is on disk.
    if (name == "." || name == ".." || fs::exists(folder / name))
      continue;
    tbx_test::writeFile(folder / name, name);
    expected.push_back((folder / name).string());
  }
  // What Python's sorted(os.listdir(folder_as_bytes)) gives: plain byte order.
  std::sort(expected.begin(), expected.end());
  // A batch of 80 ends on a partly filled one (12 times 80, then 40), 500 and 1000 divide the
  // entries exactly, and 1 resumes after each entry. The list and the final status must be the
  // same for all of them.
  for (ItemCount batch : {ItemCount{80}, ItemCount{500}, ItemCount{1}, ItemCount{1000}}) {
    OSErr end = noErr;
    EXPECT_EQ(iterate(folder, kFSIterateFlat, batch, &end), expected) << "batch " << batch;
    EXPECT_EQ(end, errFSNoMoreItems);
  }
}

TEST_F(FileCatalogueWorkTest, ASubtreeGivesEachFolderRightBeforeItsEntries) {
  for (const char *folder : {"b", "b/inner", "a"})
    fs::create_directories(root / "tree" / folder);
  for (const char *file : {"c.txt", "b/inner/x", "b/y", "a/z"})
    tbx_test::writeFile(root / "tree" / file, "");
  // A folder's whole contents come before its next sibling: "b/inner/x" precedes "b/y", and
  // "c.txt" waits until all of "b" is done.
  std::vector<std::string> expected;
  for (const char *entry : {"a", "a/z", "b", "b/inner", "b/inner/x", "b/y", "c.txt"})
    expected.push_back((root / "tree" / entry).string());
  // Batches of two break off in the middle of folders, so the iterator has to keep its place in
  // the tree between calls.
  EXPECT_EQ(iterate(root / "tree", kFSIterateSubtree, 2), expected);
  // Elements 0, 2 and 6 are "a", "b" and "c.txt", the entries directly in the folder.
  EXPECT_EQ(iterate(root / "tree", kFSIterateFlat, 80),
            (std::vector<std::string>{expected[0], expected[2], expected[6]}));
  FSRef file = refOf(root / "tree/c.txt");
  // A file is refused when the iterator is opened, not at the first fetch.
  FSIterator iterator = nullptr;
  EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), errFSNotAFolder);
}

TEST_F(FileCatalogueWorkTest, NamesComeInHfsFormAndMacRomanNamesResolveAgain) {
  fs::create_directories(root / "names");
  // A colon is legal in a POSIX name but separates paths in HFS, so the catalogue shows it as a
  // slash: "A:B" becomes "A/B".
  tbx_test::writeFile(root / "names" / "A:B", "colon");
  tbx_test::writeFile(root / "names" / "caf\xE9", "mac roman");
  tbx_test::writeFile(root / "names" / "\xC3\xA9t\xC3\xA9", "utf-8");
  FSRef container = refOf(root / "names");
  HFSUniStr255 names[4]{};
  FSCatalogInfo infos[4]{};
  // Byte order fixes the indexes used below: "A" is 0x41, "c" 0x63 and the UTF-8 name starts with
  // 0xC3. The fourth name stays zeroed, and the loop skips it by its length.
  ASSERT_EQ(fourEntries(container, kFSCatInfoNodeFlags, infos, nullptr, names), 3u);
  EXPECT_EQ(unicodeOf(names[0]), u"A/B");
  // The byte 0xE9 is "È" in Mac Roman.
  EXPECT_EQ(unicodeOf(names[1]), u"caf\u00C8");
  EXPECT_EQ(unicodeOf(names[2]), u"\u00E9t\u00E9");
  FSRef found{};
  // Each shown name must lead back to an item. After the loop, found holds the last one, the UTF-8
  // name.
  for (const HFSUniStr255 &name : names) {
    if (name.length == 0)
      continue;
    EXPECT_EQ(
        FSMakeFSRefUnicode(&container, name.length, name.unicode, kTextEncodingUnknown, &found),
        noErr);
  }
  EXPECT_EQ(pathOf(found), (root / "names" / "\xC3\xA9t\xC3\xA9").string());
  // In UTF-8 this name would end in the bytes C3 88, but the file's name ends in the single byte
  // E9. The lookup therefore has to try the Mac Roman bytes too.
  const HFSUniStr255 macRoman = names[1];
  ASSERT_EQ(FSMakeFSRefUnicode(&container, macRoman.length, macRoman.unicode, kTextEncodingUnknown,
                               &found),
            noErr);
  EXPECT_EQ(pathOf(found), (root / "names" / "caf\xE9").string());
}

TEST_F(FileCatalogueWorkTest, NamesThatAreNotUtf8AreMadeAgainByTheirBytes) {
  // Neither name is valid UTF-8: this one has a lone 0xE9 before "t", the next ends in 0xFF after
  // several control characters.
  const std::string latin1 = "\xe9t\xe9";
  const std::string controls = "sub\x01\x02\x7f\xff";
  fs::create_directories(root / "source");
  fs::create_directories(root / "copy");
  tbx_test::writeFile(root / "source" / latin1, "file");
  fs::create_directories(root / "source" / controls);
  FSRef refs[4];
  HFSUniStr255 names[4];
  // The folder comes first, since "s" is 0x73 and the file's name starts with 0xE9; refs[0] is
  // thus the folder and refs[1] the file.
  ASSERT_EQ(fourEntries(refOf(root / "source"), kFSCatInfoNone, nullptr, refs, names), 2u);
  // The catalogue shows both names in Mac Roman; the references keep the bytes.
  EXPECT_EQ(unicodeOf(names[1]), u"\u00c8t\u00c8");
  std::string name;
  ASSERT_EQ(TBXGetPOSIXNameOfRef(&refs[0], &name), noErr);
  EXPECT_EQ(name, controls);
  ASSERT_EQ(TBXGetPOSIXNameOfRef(&refs[1], &name), noErr);
  EXPECT_EQ(name, latin1);

  FSRef copy = refOf(root / "copy");
  FSCatalogInfo info{};
  // This mode must come out as owner read and write plus group read, which is compared with the
  // new file's permissions below.
  info.permissions.mode = 0640;
  FSRef made{};
  ASSERT_EQ(TBXCreateFileWithPOSIXName(&copy, latin1, kFSCatInfoPermissions, &info, &made), noErr);
  EXPECT_EQ(pathOf(made), (root / "copy" / latin1).string());
  EXPECT_EQ(fs::status(root / "copy" / latin1).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(TBXCreateDirectoryWithPOSIXName(&copy, controls, 0, nullptr, &made), noErr);
  EXPECT_TRUE(fs::is_directory(root / "copy" / controls));
  // Files and folders share one set of names, so the folder just made blocks a file with the same
  // bytes.
  EXPECT_EQ(TBXCreateFileWithPOSIXName(&copy, controls, 0, nullptr, nullptr), dupFNErr);
  // The catalogue's own call makes the name it shows, in UTF-8: another item.
  ASSERT_EQ(
      FSCreateFileUnicode(&copy, names[1].length, names[1].unicode, 0, nullptr, nullptr, nullptr),
      noErr);
  EXPECT_TRUE(fs::exists(root / "copy" / "\u00c8t\u00c8"));

  // The name with a zero byte needs its explicit length of 3, or the string would end at "a" and
  // be acceptable. The last name is one byte over the usual limit of 255.
  const struct {
    std::string name;
    OSErr error;
  } refused[] = {{"", errFSMissingName},
                 {"a/b", bdNamErr},
                 {".", bdNamErr},
                 {"..", bdNamErr},
                 {std::string("a\0b", 3), bdNamErr},
                 {std::string(256, 'x'), errFSNameTooLong}};
  for (const auto &item : refused) {
    EXPECT_EQ(TBXCreateFileWithPOSIXName(&copy, item.name, 0, nullptr, nullptr), item.error)
        << item.name;
    EXPECT_EQ(TBXCreateDirectoryWithPOSIXName(&copy, item.name, 0, nullptr, nullptr), item.error)
        << item.name;
  }
  // The three items are the file and the folder made by bytes and the file with the UTF-8 name, so
  // none of the refused calls left anything behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "copy"), fs::directory_iterator()), 3);
  // The root folder has no parent to hold a name for it, so asking for one is an error.
  FSRef top = refOf("/");
  EXPECT_EQ(TBXGetPOSIXNameOfRef(&top, &name), errFSMissingName);
}

TEST_F(FileCatalogueWorkTest, AFolderThatMayNotBeReadIsRefused) {
  fs::create_directories(root / "closed/inside");
  tbx_test::writeFile(root / "closed/inside/file", "");
  // The owner keeps full access while other users get none, neither to list the folder nor to pass
  // through it.
  fs::permissions(root / "closed", fs::perms::owner_all);
  // The other user reaches the folder through the scratch folders.
  for (fs::path folder = root; folder != environment.root().parent_path() && folder != "/";
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
  // Only a privileged process can switch to another user's ids, so without root the check can't
  // run.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a check as another user";
  const fs::path closed = root / "closed";
  // Test assertions made in the child would not reach the parent, so the result travels as an exit
  // status: 2 for no reference, 3 for no iterator, 4 for a wrong answer to the fetch, 0 for
  // success.
  const int status = asUnprivilegedUser([&] {
    FSRef container{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(closed.c_str()), &container, nullptr) !=
        noErr)
      return 2;
    // Opening must succeed although the folder can't be read; the refusal is expected from the
    // fetch.
    FSIterator iterator = nullptr;
    if (FSOpenIterator(&container, kFSIterateFlat, &iterator) != noErr)
      return 3;
    // Starting at 7 shows that the failing call itself sets the count to zero.
    ItemCount count = 7;
    const OSErr error = FSGetCatalogInfoBulk(iterator, 10, &count, nullptr, kFSCatInfoNone, nullptr,
                                             nullptr, nullptr, nullptr);
    FSCloseIterator(iterator);
    return error == afpAccessDenied && count == 0 ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(FileCatalogueWorkTest, MovesNeverReplaceAndStayOnTheirFileSystem) {
  fs::create_directories(root / "from");
  fs::create_directories(root / "to");
  tbx_test::writeFile(root / "from/item", "moving");
  tbx_test::writeFile(root / "from/other", "stays");
  tbx_test::writeFile(root / "to/other", "already here");
  FSRef item = refOf(root / "from/item"), other = refOf(root / "from/other");
  FSRef to = refOf(root / "to"), moved{};
  // The clash of names must be refused with the file already there untouched, unlike a plain POSIX
  // rename, which would replace it.
  EXPECT_EQ(FSMoveObject(&other, &to, nullptr), dupFNErr);
  EXPECT_EQ(tbx_test::readFile(root / "to/other"), "already here");
  EXPECT_EQ(FSMoveObject(&item, &to, &moved), noErr);
  EXPECT_EQ(pathOf(moved), (root / "to/item").string());
  // The file "other" serves as the destination here; its own move failed, so its reference still
  // names the item in "from".
  EXPECT_EQ(FSMoveObject(&moved, &other, nullptr), errFSNotAFolder);

  // The same move gave dupFNErr above. With the lock set it gives fLckdErr, so the lock takes
  // precedence over the clash of names.
  FSCatalogInfo info{};
  info.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&other, kFSCatInfoNodeFlags, &info), noErr);
  EXPECT_EQ(FSMoveObject(&other, &to, nullptr), fLckdErr);

  struct stat shared {
  }, scratch{};
  // The last part needs a second, writable file system, recognised by a different device number.
  // Where there is none, the checks above have already run.
  if (stat("/dev/shm", &shared) != 0 || stat(root.c_str(), &scratch) != 0 ||
      shared.st_dev == scratch.st_dev || access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path elsewhere = fs::path("/dev/shm") / ("tbx-move-" + std::to_string(getpid()));
  fs::create_directories(elsewhere);
  FSRef away = refOf(elsewhere);
  // A move between file systems is refused, not turned into a copy and a delete, so the item must
  // still be in its old place.
  EXPECT_EQ(FSMoveObject(&moved, &away, nullptr), diffVolErr);
  EXPECT_TRUE(fs::exists(root / "to/item"));
  fs::remove_all(elsewhere);
}

TEST_F(FileCatalogueWorkTest, DeletingALinkLeavesItsTarget) {
  fs::create_directories(root / "target");
  tbx_test::writeFile(root / "target/kept", "");
  fs::create_directory_symlink(root / "target", root / "link");
  FSRef link{};
  // A reference made without resolving the link itself, as an iterator gives it.
  FSRef parent = refOf(root);
  const HFSUniStr255 name = nameOf(u"link");
  ASSERT_EQ(FSMakeFSRefUnicode(&parent, name.length, name.unicode, kTextEncodingUnknown, &link),
            noErr);
  EXPECT_EQ(FSDeleteObject(&link), noErr);
  // Looks at the link itself. A plain exists would follow it, and so would also be false for a
  // leftover link whose target had been deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  EXPECT_TRUE(fs::exists(root / "target/kept"));
}

TEST_F(FileCatalogueWorkTest, ForksComeDataFirstThenTheResourceForkWhenPresent) {
  tbx_test::writeFile(root / "plain", "12345");
  tbx_test::writeFile(root / "both", "abc");
  // The resource fork lives in an extended attribute of the file; these 8 bytes are the size
  // expected for it below.
  ASSERT_EQ(setxattr((root / "both").c_str(), kTBXResourceForkAttributeName, "resource", 8, 0), 0);
  fs::create_directories(root / "folder");
  // The data fork is the one with the empty name. A folder has no forks, so its list is empty.
  struct Case {
    const char *name;
    std::vector<std::pair<std::u16string, SInt64>> forks;
  };
  const Case cases[] = {
      {"plain", {{u"", 5}}},
      {"both", {{u"", 3}, {u"RESOURCE_FORK", 8}}},
      {"folder", {}},
  };
  for (const Case &item : cases) {
    FSRef ref = refOf(root / item.name);
    // A zeroed position starts at the first fork, and each call moves it on. It must therefore be
    // fresh for every item but kept between the calls for one item.
    CatPositionRec iterator{};
    std::vector<std::pair<std::u16string, SInt64>> found;
    HFSUniStr255 name{};
    SInt64 size = 0;
    OSErr error = noErr;
    while ((error = FSIterateForks(&ref, &iterator, &name, &size, nullptr)) == noErr)
      found.emplace_back(unicodeOf(name), size);
    EXPECT_EQ(error, errFSNoMoreItems) << item.name;
    EXPECT_EQ(found, item.forks) << item.name;
  }
  // Forks round-trip: a resource fork written through the catalogue reads back from its
  // attribute, and the data fork is the file.
  FSRef plain = refOf(root / "plain");
  HFSUniStr255 resource{};
  FSGetResourceForkName(&resource);
  // A length of zero names the data fork. Creating it succeeds although the file already has one,
  // while creating the resource fork a second time is an error.
  EXPECT_EQ(FSCreateFork(&plain, 0, nullptr), noErr);
  ASSERT_EQ(FSCreateFork(&plain, resource.length, resource.unicode), noErr);
  EXPECT_EQ(FSCreateFork(&plain, resource.length, resource.unicode), errFSForkExists);
  FSIORefNum fork = 0;
  ASSERT_EQ(FSOpenFork(&plain, resource.length, resource.unicode, fsWrPerm, &fork), noErr);
  EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 4, "rsrc", nullptr), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // Four of the eight zeroed bytes are filled, so the remaining zeros end the string compared
  // below.
  char stored[8] = {};
  EXPECT_EQ(getxattr((root / "plain").c_str(), kTBXResourceForkAttributeName, stored, 8), 4);
  EXPECT_EQ(std::string(stored), "rsrc");

  ASSERT_EQ(FSOpenFork(&plain, 0, nullptr, fsWrPerm, &fork), noErr);
  UInt64 reserved = 0;
  // Asks for 1 << 20, that is 1,048,576 bytes, on a file of 5. The full amount must be reported as
  // reserved.
  EXPECT_EQ(FSAllocateFork(fork, kFSAllocDefaultFlags, fsFromStart, 0, 1 << 20, &reserved), noErr);
  EXPECT_EQ(reserved, 1u << 20);
  SInt64 size = 0;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 5); // reserving space keeps the length
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(FileCatalogueWorkTest, VolumesAreLocalWithASettableSpeedGrade) {
  GetVolParmsInfoBuffer parameters{};
  EXPECT_EQ(FSGetVolumeParms(-100, &parameters, sizeof parameters), noErr);
  EXPECT_EQ(parameters.vMServerAdr, 0);
  EXPECT_EQ(parameters.vMAttrib & (1L << bHasCopyFile), 0);
  EXPECT_EQ(parameters.vMVolumeGrade, 0);
  // The grade was 0 a moment ago in this same process, so the variable has to be read on each
  // call. The value -40000 also lies below the 16-bit minimum of -32768, so a narrower field would
  // change it.
  setenv("TBX_VOLUME_SPEED_GRADE", "-40000", 1);
  EXPECT_EQ(FSGetVolumeParms(-100, &parameters, sizeof parameters), noErr);
  EXPECT_EQ(parameters.vMVolumeGrade, -40000);
  // Removed again so that tests running later in this process see the default grade.
  unsetenv("TBX_VOLUME_SPEED_GRADE");
  // A buffer of 4 bytes is too small for the answer, while in the next check the buffer is fine
  // and the volume number is unknown.
  EXPECT_EQ(FSGetVolumeParms(-100, &parameters, 4), paramErr);
  EXPECT_EQ(FSGetVolumeParms(-3000, &parameters, sizeof parameters), nsvErr);
  // The error must appear both as the return value and in the request's own result field.
  FSRefParam request{};
  EXPECT_EQ(PBFSCopyFileSync(&request), paramErr);
  EXPECT_EQ(request.ioResult, paramErr);
}

TEST(MemoryManager, PointerBlocksReportTheirResult) {
  Ptr block = NewPtr(4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemError(), noErr);
  DisposePtr(block);
  block = NewPtrClear(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::count(block, block + 16, 0), 16);
  DisposePtr(block);
  // A negative size gives no block, and the reason is left for MemError to report.
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);
  // Disposing of null is allowed and counts as a success, so it replaces the paramErr left by the
  // failed allocation.
  DisposePtr(nullptr);
  EXPECT_EQ(MemError(), noErr);
}

} // namespace

namespace {

// "Kit.FRAMEWORK" shows that the case of an extension doesn't matter, "archive.zip" that not every
// extension makes a package, and "file.app" that a file is none even with the right one.
TEST_F(FileCatalogueWorkTest, PackagesAreFoldersWithAPackageExtensionOrTheBundleBit) {
  for (const char *folder : {"Tool.app", "Kit.FRAMEWORK", "Mailvane_Plus.tbplugin", "plain",
                             "Bundled", "archive.zip", "Installer.mpkg"})
    fs::create_directories(root / folder);
  tbx_test::writeFile(root / "file.app", "");
  // The Finder flags are stored high byte first at offset 8, so 0x20 there is the flag 0x2000.
  // "Bundled" has no extension and counts as a package through this bit alone.
  unsigned char finderInfo[32] = {};
  finderInfo[8] = 0x20; // the bundle bit of the Finder flags
  ASSERT_EQ(setxattr((root / "Bundled").c_str(), kTBXFinderInfoAttributeName, finderInfo, 32, 0),
            0);
  const std::pair<const char *, bool> cases[] = {
      {"Tool.app", true},  {"Kit.FRAMEWORK", true},  {"Mailvane_Plus.tbplugin", true},
      {"plain", false},    {"Bundled", true},        {"archive.zip", false},
      {"file.app", false}, {"Installer.mpkg", true},
  };
  for (const auto &[name, package] : cases) {
    FSRef ref = refOf(root / name);
    LSItemInfoRecord info{};
    ASSERT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestBasicFlagsOnly, &info), noErr) << name;
    EXPECT_EQ((info.flags & kLSItemInfoIsPackage) != 0, package) << name;
  }
  FSRef app = refOf(root / "Tool.app");
  LSItemInfoRecord info{};
  // Asking for no information at all is an error, even for a valid item.
  EXPECT_EQ(LSCopyItemInfoForRef(&app, 0, &info), paramErr);
}

} // namespace
