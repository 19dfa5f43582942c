// What the archive functions hand the tool runner: the argument vector, the folders it runs in and
// is handed, and the time limit from switches and step timeouts, with the runner replaced by a
// recorder; the parameter counts below the host's own check; and cutting POSIX paths into folder
// and name.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/archives/ArchivePaths.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ZipArchives.h"
#include "tests/fileplugin/support/CraftedZip.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::callDirectly;
using tbx_test::hfsOf;

// A run as the runner got it: the folders it was handed as descriptors by where they are.
struct ToolRun {
  std::vector<std::string> arguments;
  std::string workingFolder;
  std::string handed;
  uint32_t timeoutTicks = 0;
};

std::string whereDescriptorLeads(int descriptor) {
  return descriptor < 0 ? "" : fs::read_symlink(TBXPathThroughDescriptor(descriptor)).string();
}

std::vector<ToolRun> &toolRuns() {
  static std::vector<ToolRun> runs;
  return runs;
}

// The entry count the archives that zip makes state: the number of entries the source tree holds.
uint16_t &archivedEntries() {
  static uint16_t entries;
  return entries;
}

// An archive of no entries but its end record, which states `entries`.
std::string endRecordStating(uint16_t entries) {
  std::string record("PK\x05\x06", 4);
  record.append(6, '\0');
  record += char(entries & 0xff);
  record += char(entries >> 8);
  record.append(10, '\0');
  return record;
}

// Records every run; zip makes an archive whose end record states the tree's count, in the work
// folder it is handed, and unzip writes the entries of a.zip into the folder it runs in, as the
// expansion then checks that each listed entry is there.
int32_t recordRun(const ShellCommandOptions *options, const std::vector<std::string> &arguments,
                  const char *workingFolder, tbx::Text &, int32_t, int32_t *exitStatus) {
  EXPECT_EQ(workingFolder, nullptr) << "a tool is never sent to a folder by its name";
  toolRuns().push_back({arguments, whereDescriptorLeads(options->workingFolderDescriptor),
                        whereDescriptorLeads(options->descriptorForChild), options->timeoutTicks});
  if (arguments[0] == "zip") {
    const std::string archive = arguments[arguments.size() - 2];
    EXPECT_EQ(archive.rfind(handedPath(), 0), 0u) << archive;
    tbx_test::writeFile(TBXPathThroughDescriptor(options->descriptorForChild) +
                            archive.substr(handedPath().size()),
                        endRecordStating(archivedEntries()));
  }
  if (arguments[0] == "unzip")
    for (const char *entry : {"a.txt", "b.txt"})
      tbx_test::writeFile(TBXPathThroughDescriptor(options->workingFolderDescriptor) + "/" + entry,
                          entry);
  *exitStatus = 0;
  return 0;
}

// The runs of one tool.
std::vector<ToolRun> runsOf(const std::string &tool) {
  std::vector<ToolRun> runs;
  for (const ToolRun &run : toolRuns())
    if (run.arguments[0] == tool)
      runs.push_back(run);
  return runs;
}

class ToolRunsTest : public ::testing::Test {
protected:
  void SetUp() override {
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    replaceArchiveToolRunner(recordRun);
    toolRuns().clear();
    // "-folder/", "-folder/inner/" and "-folder/inner/x.txt".
    archivedEntries() = 3;
    fs::create_directories(root / "-folder" / "inner");
    tbx_test::writeFile(root / "-folder" / "inner" / "x.txt", "x");
    tbx_test::writeFile(
        root / "a.zip",
        tbx_test::craftZip({tbx_test::entryNamed("a.txt"), tbx_test::entryNamed("b.txt")}).bytes);
    fs::create_directories(root / "dest");
  }
  void TearDown() override { replaceArchiveToolRunner(nullptr); }
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  tbx_test::LinkedVarnelPlugin plugin;
};

TEST_F(ToolRunsTest, CreateZipTimeLimitsFromSwitchesAndStepTimeouts) {
  const std::string source = hfsOf(root / "-folder");
  struct Case {
    int16_t id;
    std::string limit; // the switches, or the step's timeout
    const char *expected;
    uint32_t ticks;
  };
  const Case cases[] = {
      {4303, "", "0", 1200},
      {4303, "-TimeoutSecs=5", "0", 300},
      {4303, "-TimeoutTicks=7", "0", 7},
      {4303, "-TimeoutSecs=2 -TimeoutTicks=7", "0", 120},
      {4303, "-TimeoutSecs=0", "0", 0},
      {4303, "-TimeoutSecs=86400", "0", 5184000},
      {4303, "-TimeoutSecs=86401", "$$-4239", 0},
      {4303, "-TimeoutTicks=5184001", "$$-4239", 0},
      {7303, "0", "0", 1200},
      {7303, "", "0", 1200},
      {7303, "2", "0", 240},
      {7303, "-3", "0", 240},
      {7303, "10", "0", 600},
      {7303, "90000", "$$-4239", 0},
  };
  int index = 0;
  for (const Case &item : cases) {
    toolRuns().clear();
    const std::string destination = hfsOf(root / ("out" + std::to_string(index++) + ".zip"));
    const std::vector<std::string> parameters =
        item.id == 7303 ? std::vector<std::string>{"", source, destination, item.limit}
                        : std::vector<std::string>{item.limit, source, destination};
    EXPECT_EQ(callDirectly(createZipImpl, item.id, parameters), item.expected) << item.limit;
    if (std::string(item.expected) != "0") {
      EXPECT_TRUE(toolRuns().empty()) << item.limit;
      continue;
    }
    ASSERT_EQ(runsOf("zip").size(), 1u) << item.limit;
    EXPECT_EQ(runsOf("zip")[0].timeoutTicks, item.ticks) << item.limit;
  }
}

TEST_F(ToolRunsTest, CreateZipArgumentVectors) {
  EXPECT_EQ(callDirectly(createZipImpl, 4303,
                         {"", hfsOf(root / "-folder"), hfsOf(root / "dest" / "a.zip")}),
            "0");
  // Without the enclosing folder the archive holds "inner/" and "inner/x.txt" alone.
  archivedEntries() = 2;
  EXPECT_EQ(callDirectly(createZipImpl, 4303,
                         {"-DontAddEnclosingFolder", hfsOf(root / "-folder"),
                          hfsOf(root / "dest" / "b.zip")}),
            "0");
  // An archive whose count differs from the tree's is not kept.
  EXPECT_EQ(callDirectly(createZipImpl, 4303,
                         {"", hfsOf(root / "-folder"), hfsOf(root / "dest" / "c.zip")}),
            "$$-36");
  const std::vector<ToolRun> zipRuns = runsOf("zip");
  ASSERT_EQ(zipRuns.size(), 3u);
  for (const ToolRun &run : zipRuns) {
    ASSERT_EQ(run.arguments.size(), 8u);
    // Links go into the archive as links (-y).
    EXPECT_EQ((std::vector<std::string>(run.arguments.begin(), run.arguments.begin() + 6)),
              (std::vector<std::string>{"zip", "-q", "-r", "-X", "-y", "-nw"}));
    // zip writes into a private folder beside the destination, which it is handed.
    EXPECT_EQ(run.arguments[6], handedPath("archive.zip"));
    EXPECT_EQ(fs::path(run.handed).parent_path(), root / "dest");
    EXPECT_EQ(fs::path(run.handed).filename().string().rfind(".varnel-zip-", 0), 0u);
  }
  EXPECT_EQ(zipRuns[0].workingFolder, root.string());
  EXPECT_EQ(zipRuns[0].arguments[7], "./-folder");
  EXPECT_EQ(zipRuns[1].workingFolder, (root / "-folder").string());
  EXPECT_EQ(zipRuns[1].arguments[7], ".");
  // The archive's own end record counts its entries: no other tool runs.
  EXPECT_EQ(toolRuns().size(), zipRuns.size());
  // The archives that hold the whole tree are in place, and the private folders are gone.
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(root / "dest"))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "b.zip"}));
}

TEST_F(ToolRunsTest, UnzipStepCheckBoxesAndTimeoutAreItsSwitches) {
  const std::string archive = hfsOf(root / "a.zip");
  const std::string destination = hfsOf(root / "dest");
  struct Case {
    std::vector<std::string> parameters;
    const char *expected;
    const char *option;
    uint32_t ticks;
    bool archiveFolder;
  };
  const Case cases[] = {
      {{"", archive, destination, "0", "0", "0"}, "0", "-n", 1200, true},
      {{"", archive, destination, "1", "0", "0"}, "0", "-n", 1200, false},
      {{"", archive, destination, "1", "1", "2"}, "0", "-o", 240, false},
      {{"", archive, destination, "1", "1", "9"}, "0", "-o", 540, false},
      {{"", archive, destination, "1", "0", "90000"}, "$$-4239", nullptr, 0, false},
  };
  for (const Case &item : cases) {
    toolRuns().clear();
    fs::remove_all(root / "dest");
    fs::create_directories(root / "dest");
    EXPECT_EQ(callDirectly(unzipImpl, 7304, item.parameters), item.expected);
    EXPECT_EQ(fs::exists(root / "dest" / "a"), item.archiveFolder);
    if (!item.option) {
      EXPECT_TRUE(toolRuns().empty());
      continue;
    }
    // The archive's entries are read from its directory: unzip is the only tool that runs.
    ASSERT_EQ(toolRuns().size(), 1u);
    const fs::path target = item.archiveFolder ? (root / "dest" / "a") : (root / "dest");
    // unzip reads the archive it is handed and writes into the folder it runs in, a private
    // folder inside the target, from which the items are moved.
    EXPECT_EQ(toolRuns()[0].arguments,
              (std::vector<std::string>{"unzip", "-q", item.option, handedPath(), "-d", "."}));
    EXPECT_EQ(toolRuns()[0].handed, root / "a.zip");
    EXPECT_EQ(fs::path(toolRuns()[0].workingFolder).parent_path().parent_path(), target);
    EXPECT_EQ(toolRuns()[0].timeoutTicks, item.ticks);
  }
}

TEST_F(ToolRunsTest, UnzipRunsNoToolForAnArchiveItCannotList) {
  tbx_test::writeFile(root / "cut.zip", tbx_test::craftZip({tbx_test::entryNamed("a.txt"),
                                                            tbx_test::entryNamed("b.txt")})
                                            .bytes.substr(0, 60));
  EXPECT_EQ(callDirectly(unzipImpl, 4304, {"", hfsOf(root / "cut.zip"), hfsOf(root / "dest")}),
            "$$-4282");
  EXPECT_TRUE(toolRuns().empty());
  EXPECT_TRUE(fs::is_empty(root / "dest"));
}

TEST_F(ToolRunsTest, FewerParametersThanTheHostAllows) {
  const std::string archive = hfsOf(root / "a.zip");
  EXPECT_EQ(callDirectly(createZipImpl, 4303, {"", hfsOf(root / "-folder")}), "$$-50");
  EXPECT_EQ(callDirectly(unzipImpl, 4304, {""}), "$$-50");
  EXPECT_EQ(callDirectly(getZipInfoImpl, 4305, {""}), "$$-50");
  // Without a destination the paths made from it cannot be resolved, and unzip never runs.
  const std::string answer = callDirectly(unzipImpl, 4304, {"", archive});
  EXPECT_EQ(answer.rfind("$$-", 0), 0u) << answer;
  for (const ToolRun &run : toolRuns())
    EXPECT_NE(run.arguments[0], "unzip");
}

TEST(ArchivePaths, SplitPosixParentAndName) {
  struct Case {
    const char *path, *parent, *name;
  };
  const Case cases[] = {
      {"", "", ""},          {"/", "", "/"}, {"/a", "/", "a"}, {"/a/b", "/a/", "b"},
      {"/a/b/", "/a/", "b"}, {"a", "", ""},  {"a/", "", ""},   {"//", "/", ""},
  };
  for (const Case &item : cases) {
    std::string parent = "junk", name = "junk";
    splitPosixParentAndName(item.path, &parent, &name);
    EXPECT_EQ(parent, item.parent) << item.path;
    EXPECT_EQ(name, item.name) << item.path;
  }
}

} // namespace
