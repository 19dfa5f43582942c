// File-spec records on real temporary trees: the status of every kind of path parameter,
// container references, HFS and POSIX round trips, volumes mounted away from /Volumes, and the
// data of records read and written through the file access layer.
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileRewrite.h"
#include "fileplugin/core/VolumePaths.h"

#include "tests/fileplugin/core/HostTextSupport.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace varnel;
using fileplugin_test::unitsOf;
namespace fs = std::filesystem;

// Runs file-spec records against real files in a scratch folder, from parsing a path to opening,
// reading, locking and disposing. A path text goes through the parse helper into a status and a
// record, and that record is then handed to the file access functions, which keep the open file in
// it. Records are raw pointers that the tests release with disposeFileSpec. Expected HFS paths are
// derived from the real POSIX paths, so the tests do not depend on where the scratch folder lies.
// The last test needs no record and checks how errno values turn into status codes.
tbx::TextUniquePtr utf8Text(const std::string &bytes) {
  tbx::TextUniquePtr text;
  text->Assign(bytes.c_str(), tbx::kEncodingUTF8);
  return text;
}

using tbx_test::hfsOf;

// Gives an empty string when the reference cannot be turned into a path, so a comparison with an
// expected path fails instead of reading an unfilled buffer.
std::string pathOf(const FSRef &ref) {
  UInt8 buffer[4096];
  return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr
             ? std::string(reinterpret_cast<char *>(buffer))
             : std::string();
}

// The two fields are independent: a failing status can come with a record, as -43 does for a
// missing file, and that record still has to be disposed.
struct Parsed {
  int32_t status;
  FileSpecRecord *record;
};

Parsed parse(const std::string &path, uint32_t prefixFlags = 0, uint32_t resolverFlags = 0x15) {
  // Starts as null so that a call which makes no record can be told from one that does.
  FileSpecRecord *record = nullptr;
  const int32_t status =
      makeFileSpecFromPath(prefixFlags, *utf8Text(path), resolverFlags, false, &record);
  return {status, record};
}

// Finds out by trying: support for extended attributes depends on the file system under the
// folder, so a throwaway file is given one and then removed.
bool attributesSupported(const fs::path &folder) {
  const fs::path probe = folder / ".probe";
  tbx_test::writeFile(probe, "");
  const bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

class PathParameterRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    environment.set("TBX_ROOT_VOLUME_NAME", "");
    fs::create_directories(root / "folder" / "sub");
    tbx_test::writeFile(root / "folder" / "file.txt", "0123456789");
  }
  tbx_test::ScratchEnvironment environment{"UTC"};
  // Has to stay below environment, since members are initialised in the order of declaration and
  // this one reads it. The canonical form has no symbolic links, which lets paths read back from
  // references compare equal as strings.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(PathParameterRecordTest, StatusOfPathParameters) {
  const std::string folder = hfsOf(root / "folder");
  // What is missing decides the outcome. An absent last name in an existing folder gives -43 with
  // a record, because the parent can still be referenced; an absent folder on the way gives -120
  // and no record. An error text such as "$$-43" handed on as a path has its own status, -4299.
  const struct {
    std::string path;
    int32_t status;
    bool record;
  } cases[] = {
      {folder + ":file.txt", 0, true},
      {folder + ":sub:", 0, true},
      {folder + ":new.txt", -43, true},
      {folder + ":missing:new.txt", -120, false},
      {"", -120, false},
      {"$$-43", -4299, false},
      {folder + "::file.txt", -50, false},
      {":relative:file", -120, false},
      {"No Such Volume:file", -120, false},
      {"Macintosh HD", 0, true},
  };
  for (const auto &testCase : cases) {
    Parsed parsed = parse(testCase.path);
    EXPECT_EQ(parsed.status, testCase.status) << testCase.path;
    EXPECT_EQ(parsed.record != nullptr, testCase.record) << testCase.path;
    // Also runs for the cases without a record, so disposing has to accept a null record, and it
    // must leave the pointer null.
    disposeFileSpec(&parsed.record);
    EXPECT_EQ(parsed.record, nullptr);
  }

  Parsed boot = parse("Macintosh HD");
  EXPECT_EQ(pathOf(boot.record->itemRef), "/");
  disposeFileSpec(&boot.record);

  FileSpecRecord *record = nullptr;
  // For a new item the outcome is reversed: an existing file is the error, -48, and a missing one
  // is the success. The record is made either way and must be released before the pointer is used
  // again.
  EXPECT_EQ(makeFileSpecForNewItem(0, *utf8Text(folder + ":file.txt"), 0x10, false, &record), -48);
  ASSERT_NE(record, nullptr);
  disposeFileSpec(&record);
  EXPECT_EQ(makeFileSpecForNewItem(0, *utf8Text(folder + ":new.txt"), 0x10, false, &record), 0);
  ASSERT_NE(record, nullptr);
  // With parentOnly set, the parent reference is the one to use, while the POSIX text already
  // names the full path of the item to come.
  EXPECT_EQ(record->parentOnly, 1);
  EXPECT_EQ(pathOf(record->parentRef), (root / "folder").string());
  EXPECT_STREQ(record->posixPathText, (root / "folder" / "new.txt").c_str());

  // The item appears later: the record resolves.
  tbx_test::writeFile(root / "folder" / "new.txt", "");
  EXPECT_EQ(resolveSpecPath(record), 0);
  // Resolving again clears the mark, so the record now stands for the item itself.
  EXPECT_EQ(record->parentOnly, 0);
  ASSERT_NE(getFileSpecPathString(record), nullptr);
  disposeFileSpec(&record);
}

TEST_F(PathParameterRecordTest, PosixPathTextLimitUnderFlag0x10) {
  // A missing item whose POSIX path is exactly 1023 bytes succeeds; 1024 bytes give -4241.
  fs::path deep = root / "folder";
  // Every step adds 51 bytes, a slash and fifty letters, so the folder path ends between 900 and
  // 950 bytes. The file name then needs 72 to 123 bytes, well below the usual limit of 255 for one
  // name.
  while (deep.string().size() < 900)
    deep /= std::string(50, 'd');
  fs::create_directories(deep);
  for (std::size_t length : {1023u, 1024u}) {
    // The extra 1 is the slash between folder and name.
    const std::size_t nameLength = length - deep.string().size() - 1;
    const fs::path item = deep / std::string(nameLength, 'n');
    ASSERT_EQ(item.string().size(), length);
    Parsed parsed = parse(hfsOf(item), 0, 0x10);
    EXPECT_EQ(parsed.status, length == 1023 ? -43 : -4241) << length;
    ASSERT_NE(parsed.record, nullptr);
    // At 1024 bytes the record exists but carries no POSIX text, so code that gets -4241 must not
    // read that field.
    EXPECT_EQ(parsed.record->posixPathText != nullptr, length == 1023);
    disposeFileSpec(&parsed.record);
  }
}

TEST_F(PathParameterRecordTest, ContainerReferencesResolveTheirMacLines) {
  const std::string file = hfsOf(root / "folder" / "file.txt");
  std::string slashed = file;
  // Container references separate folders with slashes, so an HFS path such as
  // "Disk:folder:file.txt" has to become "Disk/folder/file.txt" first.
  for (char &byte : slashed)
    byte = byte == ':' ? '/' : byte;
  // The capitals show that the prefix is matched without regard to case.
  Parsed fileMac = parse("FILEMAC:/" + slashed, kOneLinePrefixes);
  EXPECT_EQ(fileMac.status, 0);
  disposeFileSpec(&fileMac.record);

  // Lines are parted by carriage returns. The size and relative image lines are passed over, and
  // the imagemac line supplies the path.
  const std::string image = "size:10,20\rimage:pictures/file.txt\rimagemac:/" + slashed;
  Parsed several = parse(image, kSeveralLinePrefixes);
  EXPECT_EQ(several.status, 0);
  ASSERT_NE(several.record, nullptr);
  EXPECT_EQ(pathOf(several.record->itemRef), (root / "folder" / "file.txt").string());
  disposeFileSpec(&several.record);
  // The same text is refused when only one-line references are allowed, so the flag given has to
  // suit the kind of field the text comes from.
  EXPECT_EQ(parse(image, kOneLinePrefixes).status, -4254);

  Parsed windows = parse("filewin:/C:/x.txt", kOneLinePrefixes);
  EXPECT_EQ(windows.status, -120);

  auto text = utf8Text("filewin:/C:/x.txt");
  // A Windows reference is not an error for the stripping step: it returns 0 and leaves the text
  // whole. The failure, -120, comes only when the text is taken as a path, as in the parse above.
  EXPECT_EQ(stripContainerPrefixes(kOneLinePrefixes, *text), 0);
  EXPECT_EQ(unitsOf(*text), u"filewin:/C:/x.txt");
  EXPECT_EQ(containerPrefixKind(*utf8Text("moviewin:/x")), 8);
  EXPECT_EQ(containerPrefixKind(*utf8Text("Size:1")), 10);
  EXPECT_EQ(containerPrefixKind(*utf8Text("plain")), 0);
}

TEST_F(PathParameterRecordTest, HfsAndPosixRoundTripsKeepColonsInNames) {
  // A colon is legal in a POSIX name but separates folders in an HFS path, so these names would
  // fall apart if a conversion copied them unchanged.
  fs::create_directories(root / "a:b");
  tbx_test::writeFile(root / "a:b" / "c:d.txt", "x");
  for (const fs::path &item : {root / "a:b", root / "a:b" / "c:d.txt"}) {
    FSRef ref{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(item.c_str()), &ref, nullptr), noErr);
    char hfs[2000];
    uint32_t length = 0;
    ASSERT_EQ(refToHFSPath(&ref, hfs, sizeof hfs, &length), 0);
    const bool isFolder = fs::is_directory(item);
    // Folders end in a colon in the HFS form and in a slash in the POSIX form; files end in
    // neither.
    EXPECT_EQ(std::string(hfs), hfsOf(item) + (isFolder ? ":" : ""));
    // The length excludes the terminating null, and the conversion back takes it as its input
    // length.
    EXPECT_EQ(length, std::strlen(hfs));
    char posix[4000];
    ASSERT_EQ(hfsPathToPosixPath(length, hfs, posix, sizeof posix), 0);
    EXPECT_EQ(std::string(posix), item.string() + (isFolder ? "/" : ""));
  }
  FSRef top{};
  FSPathMakeRef(reinterpret_cast<const UInt8 *>("/"), &top, nullptr);
  char hfs[2000];
  ASSERT_EQ(refToHFSPath(&top, hfs, sizeof hfs), 0);
  EXPECT_STREQ(hfs, "Macintosh HD:");
  char posix[4000];
  ASSERT_EQ(hfsPathToPosixPath(13, "Macintosh HD:", posix, sizeof posix), 0);
  EXPECT_STREQ(posix, "/");
  // This test sets up no volume called Data, and the name then lands under /Volumes.
  ASSERT_EQ(hfsPathToPosixPath(13, "Data:Projects", posix, sizeof posix), 0);
  EXPECT_STREQ(posix, "/Volumes/Data/Projects");

  auto colon = utf8Text("");
  ensureTrailingColon(*colon);
  EXPECT_EQ(unitsOf(*colon), u":");
  auto twice = utf8Text("Disk::");
  // One colon is removed, not the whole run: "Disk::" becomes "Disk:".
  removeTrailingColon(*twice);
  EXPECT_EQ(unitsOf(*twice), u"Disk:");
}

TEST_F(PathParameterRecordTest, VolumeMountedAwayFromItsNameResolvesAndConvertsBack) {
  // The process id keeps runs at the same time apart. The last folder, Data, is what the volume is
  // called in the HFS paths below.
  const fs::path mount = fs::path("/mnt") / ("tbx-fileutil2-" + std::to_string(getpid())) / "Data";
  std::error_code error;
  fs::create_directories(mount / "Projects", error);
  if (error)
    GTEST_SKIP() << "no folder can be made under /mnt to stand for a mounted volume";
  tbx_test::writeFile(mount / "Projects" / "plan.txt", "p");
  // Two lines in the form of Linux mountinfo: the root file system and a second disk whose mount
  // point is the folder made above.
  tbx_test::writeFile(root / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                          "40 22 8:17 / " +
                                              mount.string() + " rw - ext4 /dev/sdb1 rw\n");
  environment.set("TBX_MOUNTINFO", (root / "mountinfo").string());

  Parsed parsed = parse("Data:Projects:plan.txt");
  EXPECT_EQ(parsed.status, 0);
  ASSERT_NE(parsed.record, nullptr);
  EXPECT_EQ(pathOf(parsed.record->itemRef), (mount / "Projects" / "plan.txt").string());
  EXPECT_STREQ(parsed.record->posixPathText, (mount / "Projects" / "plan.txt").c_str());
  char hfs[2000];
  // The way back has to find the volume from the mount point, or the path would begin with the
  // boot volume and its mnt folder.
  ASSERT_EQ(fileSpecToHFSPath(parsed.record, hfs, sizeof hfs, nullptr, true), 0);
  EXPECT_STREQ(hfs, "Data:Projects:plan.txt");
  disposeFileSpec(&parsed.record);

  auto name = utf8Text("Data:");
  int16_t volume = 0;
  FSRef rootRef{};
  EXPECT_EQ(findVolumeByName(*name, &volume, &rootRef), 0);
  // The look-up edits the caller's text and drops the trailing colon, so a caller that still needs
  // the original must keep a copy.
  EXPECT_EQ(unitsOf(*name), u"Data");
  EXPECT_EQ(volume, -101);
  EXPECT_EQ(pathOf(rootRef), mount.string());
  Parsed missingVolume = parse("Nothing:file");
  EXPECT_EQ(missingVolume.status, -120);
  // The folder lies outside the scratch root, so it is removed here by hand.
  fs::remove_all(mount.parent_path());
}

TEST_F(PathParameterRecordTest, ReadingFilesAndContainers) {
  Parsed parsed = parse(hfsOf(root / "folder" / "file.txt"));
  ASSERT_EQ(parsed.status, 0);
  FileSpecRecord *record = parsed.record;
  ASSERT_EQ(openSpecForRead(record, kReadPermission), 0);
  char buffer[100];
  uint32_t got = 0;
  // Asking for more than is left gives the end-of-file status -39 together with the bytes that
  // were there. A caller must use the count before it treats the status as a failure.
  EXPECT_EQ(readSpecFile(record, 100, buffer, &got), -39);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(readSpecFile(record, 100, buffer, &got), -39);
  EXPECT_EQ(got, 0u);
  int64_t size = 0;
  EXPECT_EQ(getSpecFileSize(record, &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(closeSpecFile(record), 0);
  char extension[8];
  getSpecExtension(record, sizeof extension, extension);
  EXPECT_STREQ(extension, "txt");
  EXPECT_TRUE(specIsFile(record));
  EXPECT_FALSE(specIsFolder(record));
  // Opening for append is refused with -48 when the file already exists.
  EXPECT_EQ(openSpecForAppend(record), -48);
  disposeFileSpec(&record);

  // A container whose "MAIN" stream names "PNGf" opens that stream although "JPEG" comes first.
  tbx::BinaryDataUniquePtr container;
  // Streams are numbered in the order they are added: JPEG is 0, PNGf 1 and MAIN 2.
  auto addStream = [&](const char *type, const std::string &bytes) {
    tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
    container->Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
  };
  addStream("JPEG", "jpeg bytes");
  addStream("PNGf", "0123456789");
  // The explicit length 5 keeps the null after the four letters, which a plain C string conversion
  // would drop.
  addStream("MAIN", std::string("PNGf\0", 5));
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  parameters->PushBack(*value);
  uint32_t cursor = 0;
  ASSERT_EQ(makeFileSpecFromParam(*parameters, &cursor, kOneLinePrefixes, 0x11, false, &record), 0);
  EXPECT_EQ(cursor, 1u);
  ASSERT_EQ(openSpecForRead(record, kReadPermission), 0);
  EXPECT_EQ(record->streamIndex, 1);
  std::string blocks;
  int32_t status = 0;
  // Ten bytes in blocks of four arrive as 4, 4 and 2. The short last block already carries -39, so
  // the loop ends without an extra empty read and the counts join to "442".
  do {
    status = readSpecFile(record, 4, buffer, &got);
    blocks += std::to_string(got);
  } while (status == 0);
  EXPECT_EQ(status, -39);
  EXPECT_EQ(blocks, "442");
  EXPECT_EQ(seekSpecFile(record, kSeekFromStart, -1), -40);
  // 4294967296 is 2 to the power 32, the first offset that does not fit in 32 bits; it gets
  // another status than a negative offset.
  EXPECT_EQ(seekSpecFile(record, kSeekFromStart, 4294967296LL), -1309);
  EXPECT_EQ(writeSpecFile(record, 1, "x", &got), -4243);
  EXPECT_EQ(openSpecResourceFork(record, kReadPermission), -4284);
  disposeFileSpec(&record);
}

// A program that saves the file the usual way (a new file renamed over it) between the call's
// look-up and its open: the reader and the replacement's own look-up reach the file now there,
// and the size read is the opened file's, whatever stands at the name afterwards.
TEST_F(PathParameterRecordTest, AFileReplacedByRenameIsReadAsTheVersionOpened) {
  const fs::path file = root / "folder" / "file.txt";
  // The new contents are written under another name and moved into place, so the name gets a
  // different file while a descriptor opened earlier keeps the old one.
  auto replaceByRename = [&](const std::string &contents) {
    tbx_test::writeFile(root / "folder" / ".saving", contents);
    fs::rename(root / "folder" / ".saving", file);
  };
  // With the option bits of VnFile_GetContents and of VnFile_SetContentsOfFile.
  struct Opening {
    const char *name;
    int16_t permission;
    uint32_t resolverFlags;
  };
  for (const Opening &opening :
       {Opening{"a reader", kReadPermission, 0x1}, Opening{"a writer", kReadWritePermission, 0}}) {
    SCOPED_TRACE(opening.name);
    tbx_test::writeFile(file, "0123456789");
    Parsed parsed = parse(hfsOf(file), 0, opening.resolverFlags);
    ASSERT_EQ(parsed.status, 0);
    // Comes after the look-up and before the open, so what the record learned about the first file
    // is already out of date.
    replaceByRename("the second version");
    ASSERT_EQ(openSpecForRead(parsed.record, opening.permission), 0);
    replaceByRename("third");
    int64_t size = 0;
    EXPECT_EQ(getSpecFileSize(parsed.record, &size), 0);
    // The three versions have 10, 18 and 5 bytes, so 18 can only come from the file that was
    // opened.
    EXPECT_EQ(size, 18);
    char buffer[32] = {};
    uint32_t got = 0;
    EXPECT_EQ(readSpecFile(parsed.record, sizeof buffer, buffer, &got), -39);
    EXPECT_EQ(std::string(buffer, got), "the second version");
    EXPECT_EQ(closeSpecFile(parsed.record), 0);
    disposeFileSpec(&parsed.record);
  }

  Parsed parsed = parse(hfsOf(file), 0, 0);
  ASSERT_EQ(parsed.status, 0);
  replaceByRename("the fourth version");
  // The rewrite goes by the name, so it still finds its target after the file looked up has been
  // replaced.
  EXPECT_EQ(rewrittenPath(parsed.record), file.string());
  disposeFileSpec(&parsed.record);

  // A pipe put at the name is no version of the file: it is not opened.
  parsed = parse(hfsOf(file), 0, 0x1);
  ASSERT_EQ(parsed.status, 0);
  fs::remove(file);
  // A plain open of a pipe for reading waits until some process opens it for writing, so a reader
  // that did not refuse it could hang here.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_NE(openSpecForRead(parsed.record, kReadPermission), 0);
  EXPECT_EQ(parsed.record->file, nullptr);
  disposeFileSpec(&parsed.record);
}

TEST_F(PathParameterRecordTest, ForksFinderFlagsAndLocksThroughRecords) {
  if (!attributesSupported(root))
    GTEST_SKIP() << "the temporary folder's file system takes no extended attributes";
  Parsed parsed = parse(hfsOf(root / "folder" / "file.txt"));
  FileSpecRecord *record = parsed.record;
  ASSERT_EQ(openSpecResourceFork(record, kReadWritePermission), 0);
  uint32_t written = 0;
  EXPECT_EQ(writeSpecFile(record, 5, "fork!", &written), 0);
  EXPECT_EQ(closeSpecFile(record), 0);
  ASSERT_EQ(openSpecResourceFork(record, kReadPermission), 0);
  char buffer[8] = {};
  uint32_t got = 0;
  EXPECT_EQ(readSpecFile(record, 8, buffer, &got), -39);
  EXPECT_EQ(std::string(buffer, got), "fork!");
  closeSpecFile(record);

  // Drops notifications from earlier steps, so the count of one below belongs to the flag change
  // alone.
  TBXClearFileNotifications();
  EXPECT_FALSE(specIsAlias(record));
  EXPECT_EQ(setFinderFlagsAndNotify(&record->itemRef, true, kIsAlias), 0);
  EXPECT_TRUE(specIsAlias(record));
  uint8_t finderInfo[16];
  EXPECT_EQ(getSpecTypeCreator(record, finderInfo), 0);
  const auto notifications = TBXCopyFileNotifications();
  ASSERT_EQ(notifications.size(), 1u);
  // The notification names the enclosing folder, not the file whose flag changed.
  EXPECT_EQ(notifications[0].path, (root / "folder").string());

  FSCatalogInfo lock{};
  lock.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&record->itemRef, kFSCatInfoNodeFlags, &lock), noErr);
  // The lock was set on the file directly, not through the record, so the record is resolved again
  // before it is used.
  resolveSpecPath(record);
  EXPECT_EQ(openSpecForRead(record, kReadWritePermission), -54);
  EXPECT_EQ(clearSpecFile(record), -54);
  // The lock refuses writing and clearing with -54, but reading still works.
  EXPECT_EQ(openSpecForRead(record, kReadPermission), 0);
  closeSpecFile(record);
  lock.nodeFlags = 0;
  ASSERT_EQ(FSSetCatalogInfo(&record->itemRef, kFSCatInfoNodeFlags, &lock), noErr);
  // Shows that the refused clear removed nothing and that the bytes written to the resource fork
  // stayed out of the file's own data.
  EXPECT_EQ(tbx_test::readFile(root / "folder" / "file.txt"), "0123456789");

  EXPECT_TRUE(specIsFree(record));
  // The child sends one byte once it is past its flock call, and the parent waits for it. Without
  // this the check could run before the lock is taken.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int descriptor = open(record->posixPathText, O_RDONLY);
    flock(descriptor, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    // The lock lasts as long as the child keeps its descriptor open, so the child sleeps until it
    // is killed.
    pause();
    _exit(0);
  }
  char signal;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  EXPECT_FALSE(specIsFree(record));
  kill(holder, SIGKILL);
  // Waits until the child is really gone; its descriptor is closed by then and the lock with it,
  // so the next check cannot come too early.
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(specIsFree(record));
  close(ready[0]);
  close(ready[1]);
  disposeFileSpec(&record);
}

TEST(FileAccessErrors, ErrnoValuesMapByName) {
  // Several errno values share a status: EACCES, EBUSY and ENOTEMPTY become -47, and ENOSPC and
  // EFBIG become -34. EPERM is kept apart from EACCES, with -54.
  const std::pair<int, int32_t> table[] = {
      {EPERM, -54},       {ENOENT, -43}, {ENOMEM, -108},  {EACCES, -47}, {EBUSY, -47},
      {ENOTEMPTY, -47},   {EEXIST, -48}, {EXDEV, -1303},  {EINVAL, -50}, {ENAMETOOLONG, -37},
      {EOVERFLOW, -1309}, {ENOSPC, -34}, {EFBIG, -34},    {EROFS, -44},  {EAGAIN, -36},
      {ENOSYS, -36},      {ENXIO, -36},  {EHWPOISON, -36}};
  for (auto [linuxErrno, expected] : table) {
    // The function takes no argument and reads errno, so it has to be called before anything else
    // can change that value.
    errno = linuxErrno;
    EXPECT_EQ(errnoToOSErr(), expected) << linuxErrno;
  }
  EXPECT_TRUE(isSymlinkPath("/etc/hostname") || isSymlinkPath("/etc/passwd"));
  EXPECT_FALSE(isSymlinkPath("/"));
  EXPECT_TRUE(isDirectoryPath("/"));
  EXPECT_TRUE(pathExists("/"));
}

} // namespace
