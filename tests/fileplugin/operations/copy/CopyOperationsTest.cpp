// Copying and moving files in process: the failure table through the linked plug-in, items that
// appear between the check and the act, copies that fail half-way, and the catalogue engine's
// moves, buffer sizes and refusals.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/operations/copy/CatalogueCopyEngine.h"
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/FileSizeLimit.h"

#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using tbx_test::hfsOf;

// A record as the copy function makes it: an existing source, or a destination still to come.
struct Record {
  FileSpecRecord *record = nullptr;
  int32_t status = 0;
  // The answer is kept in `status` rather than checked here, because a destination still to come
  // answers kFileNotFoundError and its record is used all the same.
  Record(const fs::path &path, uint32_t resolverFlags) {
    tbx::TextUniquePtr text;
    text->Assign(hfsOf(path).c_str(), tbx::kEncodingUTF8);
    status = makeFileSpecFromPath(kSeveralLinePrefixes, *text, resolverFlags, false, &record);
  }
  ~Record() { disposeFileSpec(&record); }
  // One object disposes of the record, so copying is deleted; source() and destination() can still
  // return by value because C++17 builds the result straight in the caller's variable.
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
};

Record source(const fs::path &path) {
  return Record(path, 0x11);
}
Record destination(const fs::path &path) {
  return Record(path, 0x10);
}

class CopyOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    fs::create_directories(root / "sub");
    tbx_test::writeFile(root / "source.txt", "source bytes");
  }
  // `root` is initialised from `environment`, so the environment must stay declared first; members
  // are built in the order of declaration.
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(CopyOperationsTest, TheFailureTableThroughTheLinkedPlugin) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string file = hfsOf(root / "source.txt"), folder = hfsOf(root / "sub");
  const std::string fresh = hfsOf(root / "fresh.txt");
  fs::path deep = root;
  // Four names of 200 characters with their separators add 804 characters to the root, each name
  // staying under the usual limit of 255.
  for (char letter : std::string("abcd"))
    deep /= std::string(200, letter);
  fs::create_directories(deep);
  // The last name is sized so that the whole path passes 1024 characters by one: with a root of
  // 20, `deep` is 824 long, the name gets 200, and 824 + 1 + 200 is 1025.
  const std::string tooLong =
      hfsOf(deep) + ":" + std::string(std::min<size_t>(250, 1024 - deep.string().size()), 'f');
  struct Case {
    const char *function;
    std::vector<std::string> parameters;
    const char *expected;
  };
  // The rows tell near cases apart: a missing file in an existing folder answers -43, a missing
  // folder on either side -120, and an error text handed on as a path -4299. A destination that
  // exists answers -48, be it the source itself or a folder.
  const Case cases[] = {
      {"VnFile_CopyFile", {"", hfsOf(root / "missing.txt"), fresh}, "$$-43"},
      {"VnFile_CopyFile", {"", hfsOf(root / "nowhere/x.txt"), fresh}, "$$-120"},
      {"VnFile_CopyFile", {"", file, hfsOf(root / "nowhere/x.txt")}, "$$-120"},
      {"VnFile_CopyFile", {"", "$$-43", fresh}, "$$-4299"},
      {"VnFile_CopyFile", {"", file, file}, "$$-48"},
      {"VnFile_CopyFile", {"", file, folder}, "$$-48"},
      {"VnFile_MoveFile", {"", file, folder}, "$$-48"},
      {"VnFile_CopyFile", {"", file, tooLong}, "$$-4241"},
      {"VnFile_CopyFile", {"", folder, fresh}, "$$-50"},
      {"VnFile_MoveFile", {"", folder, fresh}, "$$-50"},
      {"VnFile_CopyFile", {"-UseClassicCopyFunction", hfsOf(root / "none.txt"), fresh}, "$$-43"},
      {"VnFile_CopyFile", {"-UseClassicCopyFunction", file, fresh}, "$$-4266"},
      {"VnFile_CopyFile", {"-UseCarbonCopy", file, folder}, "$$-48"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call(item.function, item.parameters), item.expected)
        << item.function << " " << item.parameters[0] << " " << item.parameters[1];
  // This must come before the move below, which does create fresh.txt; here it shows that no
  // refused call left one behind.
  EXPECT_FALSE(fs::exists(root / "fresh.txt"));
  // Two parameters are fewer than the three the functions need.
  const tbx_host::CalculationOutcome tooFew = plugin.harness().performStep(
      "Copy File", {tbx_host::CalculationValue::text(""), tbx_host::CalculationValue::text(file)});
  EXPECT_EQ(tooFew.value.asText(), "$$-50");
  // The option that made the copy answer -4266 does not stop a move. The move takes source.txt
  // away, so it has to come after the calls that need the file.
  EXPECT_EQ(plugin.call("VnFile_MoveFile", {"-UseClassicCopyFunction", file, fresh}), "0");
  EXPECT_TRUE(fs::exists(root / "fresh.txt"));
}

// Each primitive gets a destination that was free when its record was made; the item that
// appears before the act survives, and the answer is -48.
TEST_F(CopyOperationsTest, AnItemThatAppearsAfterTheCheckSurvives) {
  struct Case {
    const char *name;
    int32_t (*act)(const FileSpecRecord *, const FileSpecRecord *);
  };
  // A lambda without captures converts to a plain function pointer; the one here fixes the third
  // argument of moveObjectEntry so that it fits the two-argument signature of the others.
  const Case cases[] = {
      {"posix copy", copyPosixFile},
      {"posix rename", renamePosixFile},
      {"catalogue copy", copyObjectEntry},
      {"catalogue move", [](const FileSpecRecord *from,
                            const FileSpecRecord *to) { return moveObjectEntry(from, to, true); }},
  };
  for (const Case &item : cases) {
    const fs::path target = root / (std::string(item.name) + ".txt");
    Record from = source(root / "source.txt");
    Record to = destination(target);
    ASSERT_EQ(from.status, 0);
    // The record has to be made while the target is missing, and the file written only afterwards;
    // written earlier, it would be found here and the gap between check and act would go untested.
    ASSERT_EQ(to.status, kFileNotFoundError);
    tbx_test::writeFile(target, "arrived first");
    EXPECT_EQ(item.act(from.record, to.record), kDuplicateFileError) << item.name;
    EXPECT_EQ(tbx_test::readFile(target), "arrived first") << item.name;
    // The next case copies or moves the same source, so a refused rename must have left it in
    // place.
    EXPECT_EQ(tbx_test::readFile(root / "source.txt"), "source bytes") << item.name;
  }
}

TEST_F(CopyOperationsTest, ACopyThatFailsHalfWayLeavesNoDestination) {
  // 1 MiB is sixteen times the 64 KiB limit set below, so the failure comes with data still left
  // to copy.
  const std::string big(1 << 20, 'x');
  tbx_test::writeFile(root / "big.bin", big);
  setxattr((root / "big.bin").c_str(), kTBXResourceForkAttributeName, "fork", 4, 0);
  struct Case {
    const char *name;
    int32_t (*copy)(const FileSpecRecord *, const FileSpecRecord *);
  };
  const Case cases[] = {{"posix", copyPosixFile}, {"catalogue", copyObjectEntry}};
  for (const Case &item : cases) {
    const fs::path target = root / (std::string(item.name) + " copy.bin");
    Record from = source(root / "big.bin");
    Record to = destination(target);
    // The limit lives only in the inner block, around the copy; `status` is declared outside it to
    // carry the answer to the checks.
    int32_t status = 0;
    {
      // Writes beyond 64 KiB fail as on a full disk.
      tbx_test::FileSizeLimit limit(64 * 1024);
      // Without a working limit the copy could succeed, and the test would prove nothing about the
      // clean-up.
      ASSERT_TRUE(limit.active());
      status = item.copy(from.record, to.record);
    }
    EXPECT_NE(status, 0) << item.name;
    EXPECT_FALSE(fs::exists(target)) << item.name;
    EXPECT_EQ(fs::file_size(root / "big.bin"), big.size()) << item.name;
  }
}

// In a folder others may change, another user renames the new copy away as it appears and puts
// a file of the caller's under its name: with either engine the call answers -43, the caller's
// file keeps its contents and mode, and the copy, wherever it was put, holds nothing.
TEST_F(CopyOperationsTest, ACopyRenamedAwayAsItAppearsAnswersNotFoundAndHoldsNothing) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string contents(200000, 's');
  tbx_test::writeFile(root / "source.txt", contents);
  for (const char *engine : {"", "-UseCarbonCopy"}) {
    SCOPED_TRACE(*engine ? engine : "POSIX engine");
    // The run with the previous engine left the notes under copy.txt, so the folder is built
    // afresh for each engine.
    fs::remove_all(root / "shared");
    fs::create_directories(root / "shared");
    tbx_test::writeFile(root / "shared" / "notes.txt", "the caller's notes");
    chmod((root / "shared" / "notes.txt").c_str(), 0600);
    bool swapped = false;
    // The hook acts once, at the first new item named copy.txt. It captures `swapped` by
    // reference, so it is cleared right after the call, ahead of the ASSERT that may leave the
    // function.
    TBXSetNewItemHook([&](int, const char *name) {
      if (swapped || std::string(name) != "copy.txt")
        return;
      swapped = true;
      // The copy has to leave its name first: a rename replaces an existing file, so the other
      // order would destroy the new copy instead of moving it aside.
      fs::rename(root / "shared" / "copy.txt", root / "shared" / "moved");
      fs::rename(root / "shared" / "notes.txt", root / "shared" / "copy.txt");
    });
    const std::string answer =
        plugin.call("VnFile_CopyFile",
                    {engine, hfsOf(root / "source.txt"), hfsOf(root / "shared" / "copy.txt")});
    TBXSetNewItemHook({});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(answer, "$$-43");
    EXPECT_EQ(tbx_test::readFile(root / "shared" / "copy.txt"), "the caller's notes");
    struct stat notes {};
    ASSERT_EQ(lstat((root / "shared" / "copy.txt").c_str(), &notes), 0);
    // The mask drops the file-type bits of st_mode, so only the permission, set-id and sticky bits
    // are compared with the 0600 given above.
    EXPECT_EQ(notes.st_mode & 07777, 0600u);
    // Two outcomes pass: the copy is gone, or it is still there under its new name with a length
    // of zero.
    EXPECT_TRUE(!fs::exists(root / "shared" / "moved") ||
                fs::file_size(root / "shared" / "moved") == 0)
        << "the copy renamed away kept its contents";
  }
}

TEST_F(CopyOperationsTest, TheCatalogueEngineRefusesWhatItCannotDo) {
  fs::create_directories(root / "folder/inner");
  tbx_test::writeFile(root / "folder/inner/file", "in");
  tbx_test::writeFile(root / "folder/new.txt", "the new name is taken");
  {
    // An existing destination is not a parent-only record.
    Record from = source(root / "source.txt");
    Record to = source(root / "sub");
    ASSERT_EQ(to.status, 0);
    EXPECT_EQ(copyObjectEntry(from.record, to.record), kParameterError);
    EXPECT_EQ(moveObjectEntry(from.record, to.record, true), kParameterError);
  }
  {
    Record from = source(root / "folder");
    // The destination lies two levels below the source, so comparing the source with the
    // destination's immediate parent would not be enough to find the loop.
    Record into = destination(root / "folder/inner/copy");
    EXPECT_EQ(copyObjectEntry(from.record, into.record), kCopyIntoItselfError);
    EXPECT_FALSE(fs::exists(root / "folder/inner/copy"));
  }
  {
    // The new name is taken in the destination folder: the item stays where and as it was.
    Record from = source(root / "source.txt");
    FSRef folder{}, moved{};
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8 *>((root / "folder").c_str()), &folder, nullptr),
        noErr);
    HFSUniStr255 name{};
    const std::u16string newName = u"new.txt";
    // HFSUniStr255 is a counted string of UTF-16 units with no terminator, so the length must be
    // set by hand; for new.txt it is 7.
    name.length = static_cast<UInt16>(newName.size());
    std::copy(newName.begin(), newName.end(), name.unicode);
    EXPECT_EQ(
        moveRenameObject(&from.record->itemRef, &folder, &name, kTextEncodingUnknown, &moved, true),
        kDuplicateFileError);
    EXPECT_EQ(tbx_test::readFile(root / "source.txt"), "source bytes");
    EXPECT_EQ(tbx_test::readFile(root / "folder/new.txt"), "the new name is taken");
    // Listing the folder shows what the two reads cannot: an item moved in and left under its old
    // name or a temporary one would be a third entry.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(root / "folder"))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"inner", "new.txt"}));
  }
}

TEST(CopyBufferSize, FollowsTheVolumeSpeedGrade) {
  // The expected sizes fit a quarter of a negative grade's magnitude, rounded down to a multiple
  // of 512 and held between 1024 and 0x4000000. For -10000 that is 2500, then 2048; for -4000000
  // it is 1000000, then 1953 * 512 = 999936. Zero and positive grades take the maximum.
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0x4000000},
      {5, 0x4000000},
      {-1, 1024},
      {-4096, 1024},
      {-8192, 2048},
      {-10000, 2048},
      {-4000000, 999936},
      {-0x7FFFFFFF, 0x4000000},
      {-0x10000000, 0x4000000},
  };
  for (const auto &[grade, size] : cases)
    EXPECT_EQ(copyBufferSizeForGrade(grade), size) << grade;
}

TEST_F(CopyOperationsTest, ASmallBufferStillCopiesEveryByte) {
  // 1024-byte blocks, with a last block that is not a multiple of 512 bytes.
  environment.set("TBX_VOLUME_SPEED_GRADE", "-4096");
  std::string data;
  // 5000 bytes make four blocks of 1024 and a rest of 904, which is 512 + 392. The values run
  // through all 256 byte values, zero included.
  for (int index = 0; index < 5000; ++index)
    data.push_back(static_cast<char>(index * 7));
  tbx_test::writeFile(root / "odd.bin", data);
  // The fork needs more than one block as well: 1500 is 1024 + 476.
  setxattr((root / "odd.bin").c_str(), kTBXResourceForkAttributeName, data.data(), 1500, 0);
  Record from = source(root / "odd.bin");
  Record to = destination(root / "odd copy.bin");
  ASSERT_EQ(copyObjectEntry(from.record, to.record), 0);
  EXPECT_EQ(tbx_test::readFile(root / "odd copy.bin"), data);
  // The buffer is larger than the 1500 bytes expected, so a somewhat longer fork would show in the
  // returned length; getxattr fails when the buffer is too small.
  std::string fork(2000, '\0');
  const ssize_t length = getxattr((root / "odd copy.bin").c_str(), kTBXResourceForkAttributeName,
                                  fork.data(), fork.size());
  ASSERT_EQ(length, 1500);
  EXPECT_EQ(fork.substr(0, 1500), data.substr(0, 1500));
}

} // namespace
