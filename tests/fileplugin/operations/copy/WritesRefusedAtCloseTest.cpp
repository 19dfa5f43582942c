// Writes that a disk refuses only when the file is closed, as a full sshfs or NFS share does: every
// copy of both engines and a rewrite into a new file answer the disk's error (-36) and leave
// nothing of theirs, the source and the files beside them as they were. CTest runs these cases with
// the late-write-error seam preloaded (TBX_EXPECT_SEAM=1); run without it, they are skipped.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using tbx_test::hfsOf;

class WritesRefusedAtCloseTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("TBX_EXPECT_SEAM") == nullptr)
      GTEST_SKIP() << "runs with the late-write-error seam preloaded";
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    tbx_test::writeFile(source / "big.bin", big);
    tbx_test::writeFile(source / "sub" / "small.txt", "small");
    fs::create_directories(refusing);
    environment.set("TBX_SEAM_CLOSE_FAILS_IN", refusing.string());
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path source = root / "source";
  fs::path refusing = root / "refusing";
  const std::string big = std::string(1 << 20, 'b');
};

TEST_F(WritesRefusedAtCloseTest, EveryCopyAnswersTheErrorAndLeavesNoCopy) {
  tbx_test::LinkedVarnelPlugin plugin;
  struct Case {
    const char *function;
    const char *switches;
    fs::path from;
  };
  const Case cases[] = {
      {"VnFile_CopyFile", "", source / "big.bin"},
      {"VnFile_CopyFile", "-UseCarbonCopy", source / "big.bin"},
      {"VnFile_CopyFolder", "", source},
      {"VnFile_CopyFolder", "-UseCarbonCopy", source},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(std::string(item.function) + " " + item.switches);
    EXPECT_EQ(
        plugin.call(item.function, {item.switches, hfsOf(item.from), hfsOf(refusing / "copy")}),
        "$$-36");
    EXPECT_EQ(tbx_test::namesIn(refusing), std::vector<std::string>{});
    EXPECT_EQ(tbx_test::readFile(source / "big.bin"), big);
  }
}

// A rewrite into a new file, its staged file refused at its close: no file is made, and the file
// beside it keeps its name and bytes.
TEST_F(WritesRefusedAtCloseTest, ARewriteIntoANewFileAnswersTheErrorAndMakesNothing) {
  tbx_test::LinkedVarnelPlugin plugin;
  tbx_test::writeFile(refusing / "notes.txt", "old words");
  EXPECT_EQ(plugin.call("VnFile_Substitute", {"", hfsOf(source / "sub" / "small.txt"),
                                              hfsOf(refusing / "made.txt"), "small", "large"}),
            "$$-36");
  EXPECT_EQ(tbx_test::namesIn(refusing), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(tbx_test::readFile(refusing / "notes.txt"), "old words");
}

} // namespace
