// Creating files and folders in process: Finder information of new files (read back with
// getfattr), missing folder chains, the failure table, and an item that appears just before the
// creation.
#include "fileplugin/operations/items/CreateItems.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/ErrorCodes.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/PeerProcess.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <string>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::hfsOf;

// Bytes 0 to 7 of the Finder information as getfattr shows them, or "none".
std::string typeAndCreatorHex(const fs::path &path) {
  // Reads the attribute through a separate program, so the check does not depend on the plugin's
  // own reading code. A failed run and an absent attribute both come back as "none".
  const tbx_test::PeerResult peer = tbx_test::runPeer(
      {"getfattr", "--absolute-names", "-n", kTBXFinderInfoAttributeName, "-e", "hex", path});
  const std::size_t value = peer.output.find("=0x");
  if (peer.exitCode != 0 || value == std::string::npos)
    return "none";
  // Skips the three characters of "=0x" and takes 16 hex digits, which are 8 bytes: four of type,
  // then four of creator. Output holding "=0x5445585474747874" followed by more digits gives
  // "5445585474747874".
  return peer.output.substr(value + 3, 16);
}

class CreateItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  tbx_test::ScratchEnvironment environment{"UTC"};
  // Needs environment to be initialised first, so the order of these two members matters.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(CreateItemsTest, FilesGetTheDefaultTypeAndCreatorUnlessSuppressed) {
  // Checked up front because a failed getfattr run reads as "none", which is also the expected
  // answer for a file without Finder information.
  ASSERT_TRUE(tbx_test::havePeer("getfattr"));
  tbx_test::LinkedVarnelPlugin plugin;
  struct Case {
    const char *name;
    const char *switches;
    const char *expectedHex;
  };
  // Suppressing one code leaves its four bytes zero and keeps the other, while suppressing both
  // leaves no attribute at all. The third row writes its switch in lower case, so case must not
  // matter there.
  const Case cases[] = {
      {"defaults.txt", "", "5445585474747874"}, // 'TEXT' 'ttxt'
      {"no creator.txt", "-NoCreator", "5445585400000000"},
      {"no type.txt", "-nofiletype", "0000000074747874"},
      {"neither.txt", "-NoCreator -NoFileType", "none"},
  };
  for (const Case &item : cases) {
    EXPECT_EQ(plugin.call("VnFile_CreateFile", {item.switches, hfsOf(root / item.name)}), "0")
        << item.name;
    EXPECT_EQ(fs::file_size(root / item.name), 0u) << item.name;
    EXPECT_EQ(typeAndCreatorHex(root / item.name), item.expectedHex) << item.name;
  }
  const tbx_host::CalculationOutcome step = plugin.harness().performStep(
      "Create File", {tbx_host::CalculationValue::text(""),
                      tbx_host::CalculationValue::text(hfsOf(root / "step.txt"))});
  EXPECT_EQ(step.value.asText(), "0");
  ASSERT_TRUE(fs::exists(root / "step.txt"));
  // With empty switches the step leaves the file without Finder information, whereas the function
  // with empty switches writes both default codes.
  EXPECT_EQ(typeAndCreatorHex(root / "step.txt"), "none");
}

TEST_F(CreateItemsTest, TheFailureTableAndMissingFolders) {
  tbx_test::LinkedVarnelPlugin plugin;
  tbx_test::writeFile(root / "existing.txt", "keep me");
  fs::create_directories(root / "existing folder");
  struct Case {
    const char *function;
    std::string switches;
    std::string path;
    const char *expected;
  };
  // The rows run in order and build on each other. The file under a:b first fails with -120
  // because its folders are missing, then succeeds with -CreateFolders. Folder p:q is made with a
  // trailing colon and then refused with -48 without one, so both spellings mean the same folder.
  // An error text given as the path becomes -4299 for a file, but a folder call hands it back
  // unchanged, trailing words included.
  const Case cases[] = {
      {"VnFile_CreateFile", "", hfsOf(root / "existing.txt"), "$$-48"},
      {"VnFile_CreateFile", "", hfsOf(root / "a" / "b" / "file.txt"), "$$-120"},
      {"VnFile_CreateFile", "-CreateFolders", hfsOf(root / "a" / "b" / "file.txt"), "0"},
      {"VnFile_CreateFile", "", "$$-43", "$$-4299"},
      {"VnFile_CreateFolder", "", hfsOf(root / "x" / "y" / "z"), "0"},
      {"VnFile_CreateFolder", "", hfsOf(root / "p" / "q") + ":", "0"},
      {"VnFile_CreateFolder", "", hfsOf(root / "p" / "q"), "$$-48"},
      {"VnFile_CreateFolder", "", hfsOf(root / "existing folder") + ":", "$$-48"},
      {"VnFile_CreateFolder", "", hfsOf(root / "cr") + "\r", "$$-4254"},
      {"VnFile_CreateFolder", "", "$$-43", "$$-43"},
      {"VnFile_CreateFolder", "", "$$-120 anything", "$$-120 anything"},
      {"VnFile_CreateFolder", "", "no colon", "$$-120"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call(item.function, {item.switches, item.path}), item.expected)
        << item.function << " " << item.switches << " " << item.path;
  EXPECT_EQ(tbx_test::readFile(root / "existing.txt"), "keep me");
  EXPECT_TRUE(fs::is_regular_file(root / "a" / "b" / "file.txt"));
  EXPECT_TRUE(fs::is_directory(root / "x" / "y" / "z"));
  EXPECT_TRUE(fs::is_directory(root / "p" / "q"));
  // The path ending in a carriage return was refused, and no folder under the shortened name may
  // have been made instead.
  EXPECT_FALSE(fs::exists(root / "cr"));
  // Neither "by step" nor "inner" exists yet, so the step has to create the whole chain, as the
  // function does for x:y:z.
  const tbx_host::CalculationOutcome step = plugin.harness().performStep(
      "Create Folder", {tbx_host::CalculationValue::text(""),
                        tbx_host::CalculationValue::text(hfsOf(root / "by step" / "inner"))});
  EXPECT_EQ(step.value.asText(), "0");
  EXPECT_TRUE(fs::is_directory(root / "by step" / "inner"));
}

TEST_F(CreateItemsTest, ParentFolderPaths) {
  tbx_test::LinkedVarnelPlugin plugin;
  struct Case {
    const char *path;
    const char *parent;
  };
  // The parent keeps its closing colon: "Disk:a:b.txt" gives "Disk:a:". A path that itself ends in
  // a colon gives an empty parent, and so does one without any colon.
  const Case cases[] = {
      {"Disk:a:b.txt", "Disk:a:"}, {"Disk:a:", ""}, {"file.txt", ""}, {"", ""},
      {"Disk:x", "Disk:"},         {":x", ":"},
  };
  for (const Case &item : cases) {
    tbx::TextUniquePtr path, parent;
    path->Assign(item.path, tbx::kEncodingUTF8);
    getParentFolderPath(*path, *parent);
    EXPECT_EQ(tbx_test::utf8OfText(*parent), item.parent) << item.path;
  }
}

// The record is made while the name is free; a file that takes the name before the creation
// survives, and the answer is -48.
TEST_F(CreateItemsTest, AFileThatAppearsJustBeforeTheCreationSurvives) {
  tbx_test::LinkedVarnelPlugin plugin;
  tbx::TextUniquePtr path;
  path->Assign(hfsOf(root / "raced.txt").c_str(), tbx::kEncodingUTF8);
  FileSpecRecord *record = nullptr;
  // Not found is the wanted answer, since the name is still free. The call must nevertheless leave
  // a usable record, because the creation below works from it.
  ASSERT_EQ(
      makeFileSpecFromPath(kSeveralLinePrefixes, *path, kMakePosixPathWhenFound, false, &record),
      kFileNotFoundError);
  // Takes the name between making the record and using it, so the creation cannot rely on the
  // earlier finding that nothing was there.
  tbx_test::writeFile(root / "raced.txt", "arrived first");
  FSRef created{};
  EXPECT_EQ(createEmptyFileAtRecord(record, 1, 2, &created), kDuplicateFileError);
  disposeFileSpec(&record);
  EXPECT_EQ(tbx_test::readFile(root / "raced.txt"), "arrived first");
  // With a null buffer and size 0, getxattr returns the attribute's size, or -1 if it is absent.
  // The refused creation must not have put Finder information on the file that came first.
  EXPECT_FALSE(getxattr((root / "raced.txt").c_str(), kTBXFinderInfoAttributeName, nullptr, 0) >=
               0);
}

} // namespace
