// Exchanging files through three moves when one of them fails: the moves already made are undone,
// on one file system and across two, and no temporary file is left.
#include "fileplugin/operations/copy/ExchangeFiles.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using tbx_test::hfsOf;
using tbx_test::namesIn;

// Holds the record of a file that must already exist, and disposes of it at the end of the scope.
struct Record {
  FileSpecRecord *record = nullptr;
  explicit Record(const fs::path &path) {
    tbx::TextUniquePtr text;
    text->Assign(hfsOf(path).c_str(), tbx::kEncodingUTF8);
    // This is an EXPECT because gtest's fatal ASSERT macros return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(makeFileSpecFromPath(kSeveralLinePrefixes, *text, 0x11, false, &record), 0) << path;
  }
  ~Record() { disposeFileSpec(&record); }
};

class ExchangeFilesTest : public ::testing::Test {
protected:
  void SetUp() override { environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD"); }

  // Exchanges the two files with the move of that number failing; checks nothing moved for good.
  void exchangeFailingAt(const fs::path &first, const fs::path &second, int failingMove) {
    SCOPED_TRACE(failingMove);
    tbx_test::writeFile(first, "first data");
    tbx_test::writeFile(second, "second data");
    Record firstRecord(first), secondRecord(second);
    int moves = 0;
    std::vector<std::string> paths;
    // Stands in for the real move and notes each destination before deciding, so a refused move is
    // recorded too.
    const FileMove failing = [&](const char *from, const char *to) {
      paths.emplace_back(to);
      // Only the call with exactly this number fails. With 2, the first move is really made, the
      // second answers -36, and later calls go through again, so the undoing can work.
      if (++moves == failingMove)
        return int32_t{-36};
      return moveFileToFreePath(from, to);
    };
    EXPECT_EQ(exchangeFilesByMoving(firstRecord.record, secondRecord.record, failing), -36);
    EXPECT_EQ(tbx_test::readFile(first), "first data");
    EXPECT_EQ(tbx_test::readFile(second), "second data");
    // Each folder must hold its one file and nothing else, so callers have to pass files in two
    // separate folders.
    EXPECT_EQ(namesIn(first.parent_path()), std::vector<std::string>{first.filename().string()});
    EXPECT_EQ(namesIn(second.parent_path()), std::vector<std::string>{second.filename().string()});
    // The temporary name was made beside the second file from its own name.
    ASSERT_FALSE(paths.empty());
    // The first move goes to the temporary name, so paths[0] is that name even when a later move
    // fails.
    const std::string temporary = fs::path(paths[0]).filename().string();
    EXPECT_EQ(fs::path(paths[0]).parent_path(), second.parent_path());
    // rfind with position 0 tests for a prefix. The expected name keeps .gz at its end and has
    // _tmp before it, so the second file must be called archive.tar.gz.
    EXPECT_EQ(temporary.rfind("archive.tar_tmp", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 3), ".gz") << temporary;
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(ExchangeFilesTest, AFailedMoveOnOneFileSystemIsUndone) {
  tbx_test::LinkedVarnelPlugin plugin;
  // Moves 2 and 3 are the ones that fail with an earlier move already made and so something to
  // undo.
  for (int failing : {2, 3}) {
    const fs::path folder = root / std::to_string(failing);
    exchangeFailingAt(folder / "a.folder" / "first.txt", folder / "b" / "archive.tar.gz", failing);
  }
}

TEST_F(ExchangeFilesTest, AFailedMoveAcrossFileSystemsIsUndone) {
  tbx_test::LinkedVarnelPlugin plugin;
  struct stat scratch {
  }, shared{};
  // Equal device numbers mean one file system, where the moves would not cross anything, so the
  // test is skipped.
  if (stat("/dev/shm", &shared) != 0 || stat(root.c_str(), &scratch) != 0 ||
      shared.st_dev == scratch.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path other = fs::path("/dev/shm") / ("tbx-exchange-" + std::to_string(getpid()));
  for (int failing : {2, 3}) {
    exchangeFailingAt(root / std::to_string(failing) / "first.txt",
                      other / std::to_string(failing) / "archive.tar.gz", failing);
  }
  // This folder lies outside the scratch root, so the test removes it itself.
  fs::remove_all(other);
}

TEST_F(ExchangeFilesTest, WithoutAFailureThreeMovesSwapTheFiles) {
  tbx_test::LinkedVarnelPlugin plugin;
  tbx_test::writeFile(root / "one.txt", "one");
  tbx_test::writeFile(root / "two", "two");
  Record first(root / "one.txt"), second(root / "two");
  // No move function is passed, so the default one is used. The file named two has no extension,
  // unlike the archive above.
  EXPECT_EQ(exchangeFilesByMoving(first.record, second.record), 0);
  EXPECT_EQ(tbx_test::readFile(root / "one.txt"), "two");
  EXPECT_EQ(tbx_test::readFile(root / "two"), "one");
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{"one.txt", "two"}));
}

} // namespace
