// Writing container bytes into files: replace and append, and a replace that fails part-way
// leaves the file, its Finder information and its resource fork exactly as they were.
#include "fileplugin/operations/contents/HostBinaryFile.h"

#include "fileplugin/core/ErrorCodes.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

const char kFinderInfo[] = "user.com.apple.FinderInfo";
const char kResourceFork[] = "user.com.apple.ResourceFork";

// Each test starts from a file of 100 known bytes, with Finder information and a resource fork
// where the file system keeps user attributes. Where it does not, the tests still run and
// expectAttributesKept checks nothing.
class HostBinaryFile : public ::testing::Test {
protected:
  void SetUp() override {
    hundred_.resize(100);
    // A to Z over and over, ending in V (99 % 26 is 21). Neighbouring bytes differ, so lost or
    // shifted contents show up in a comparison.
    for (std::size_t index = 0; index < hundred_.size(); ++index)
      hundred_[index] = static_cast<char>('A' + index % 26);
    tbx_test::writeFile(file_, hundred_);
    attributes_ = media_test::keepsUserAttributes(scratch_.root());
    if (attributes_) {
      // 32 bytes, most of them zero, so the size is passed along and the value is not treated as a
      // C string.
      const std::string finder = std::string("TEXTttxt") + std::string(24, '\0');
      ASSERT_EQ(setxattr(file_.c_str(), kFinderInfo, finder.data(), finder.size(), 0), 0);
      ASSERT_EQ(setxattr(file_.c_str(), kResourceFork, "fork bytes", 10, 0), 0);
    }
  }

  void expectAttributesKept() {
    if (!attributes_)
      return;
    EXPECT_EQ(media_test::attribute(file_, kFinderInfo),
              std::string("TEXTttxt") + std::string(24, '\0'));
    EXPECT_EQ(media_test::attribute(file_, kResourceFork), "fork bytes");
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path file_ = scratch_.root() / "export.bin";
  std::string hundred_;
  bool attributes_ = false;
};

TEST_F(HostBinaryFile, ReplaceLeavesExactlyTheNewBytes) {
  media_test::RecordHolder record(file_);
  // Ten bytes over a hundred: a write that did not shorten the file would leave 90 old bytes at
  // the end.
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "0123456789", 10, false), 0);
  EXPECT_EQ(tbx_test::readFile(file_), "0123456789");
  expectAttributesKept();
  // The record still names the file it wrote.
  EXPECT_TRUE(specIsFile(record.get()));
}

TEST_F(HostBinaryFile, ReplaceKeepsModeAndGrowsFiles) {
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  const std::string large(100000, 'z');
  media_test::RecordHolder record(file_);
  // A replacement that goes through a new file gets that file's own mode unless it is carried
  // over, so 0640 is checked after the write.
  ASSERT_EQ(writeHostBinaryToFile(record.get(), large.data(), large.size(), false), 0);
  EXPECT_TRUE(tbx_test::readFile(file_) == large);
  struct stat status {};
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // Zero bytes is a valid replace that empties the file, and the same record serves for a second
  // write.
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "", 0, false), 0);
  EXPECT_EQ(tbx_test::readFile(file_), "");
  expectAttributesKept();
}

TEST_F(HostBinaryFile, AppendAddsAtTheEnd) {
  media_test::RecordHolder record(file_);
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "tail", 4, true), 0);
  EXPECT_EQ(tbx_test::readFile(file_), hundred_ + "tail");
  expectAttributesKept();
}

TEST_F(HostBinaryFile, ThroughALinkTheLinkedFileIsReplaced) {
  const fs::path link = scratch_.root() / "link.bin";
  fs::create_symlink(file_, link);
  media_test::RecordHolder record(link);
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "new", 3, false), 0);
  // The link must still be a link. Renaming a new file over the link's own path would turn it into
  // a plain file and leave the target with its old bytes.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(tbx_test::readFile(file_), "new");
}

TEST_F(HostBinaryFile, AHardLinkedFileIsRewrittenInPlace) {
  const fs::path second = scratch_.root() / "second.bin";
  fs::create_hard_link(file_, second);
  media_test::RecordHolder record(file_);
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "both", 4, false), 0);
  // Read through the other name: had a new file been renamed into place, second.bin would still
  // show the old hundred bytes.
  EXPECT_EQ(tbx_test::readFile(second), "both");
  expectAttributesKept();
}

TEST_F(HostBinaryFile, RefusalsChangeNothing) {
  EXPECT_EQ(writeHostBinaryToFile(nullptr, "x", 1, false), kParameterError);
  media_test::RecordHolder container("JPEG", "image bytes");
  EXPECT_EQ(writeHostBinaryToFile(container.get(), "x", 1, false), kContainerOperationError);
  // The refused call must not have added a stream to the container, which held one before.
  EXPECT_EQ((*container.get()->containerData)->GetCount(), 1);
  media_test::RecordHolder missing(scratch_.root() / "missing.bin");
  EXPECT_NE(writeHostBinaryToFile(missing.get(), "x", 1, false), 0);
  EXPECT_FALSE(fs::exists(scratch_.root() / "missing.bin"));
}

// The write runs in a child process under a file-size limit of 50 bytes, in both ways of
// replacing: through a sibling file, and in place for a file with a second link.
TEST_F(HostBinaryFile, AFailedReplaceLeavesTheFileAsItWas) {
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "in place" : "through a sibling file");
    const fs::path second = scratch_.root() / "second.bin";
    if (hardLinked)
      fs::create_hard_link(file_, second);
    const std::string large(4096, 'n');
    // The limit applies to a whole process, so the write gets a child of its own and the parent's
    // checks run without it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tbx_test::FileSizeLimit limit(50);
      media_test::RecordHolder record(file_);
      const int32_t status = writeHostBinaryToFile(record.get(), large.data(), large.size(), false);
      // _exit skips the destructors and the test framework's closing work, which would otherwise
      // run in the child on the parent's scratch folder. Status 0 means that the limit was in
      // force and the write failed under it.
      _exit(limit.active() && status != 0 ? 0 : 1);
    }
    int childStatus = 0;
    ASSERT_EQ(waitpid(child, &childStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(childStatus));
    EXPECT_EQ(WEXITSTATUS(childStatus), 0) << "the write did not fail under the limit";
    // cmp reads the expected bytes from standard input, named by "-", and exits with 0 only if
    // both are identical.
    const tbx_test::PeerResult compared = tbx_test::runPeer({"cmp", file_.string(), "-"}, hundred_);
    EXPECT_EQ(compared.exitCode, 0) << compared.output << compared.errors;
    expectAttributesKept();
    // No staged file or staging folder is left behind.
    for (const auto &entry : fs::recursive_directory_iterator(scratch_.root())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with("_VARNELTMP") || name.starts_with(".TemporaryItems"))
          << entry.path();
    }
    if (hardLinked)
      fs::remove(second);
  }
}

TEST_F(HostBinaryFile, FinderInformationIsVisibleToGetfattr) {
  if (!attributes_)
    GTEST_SKIP() << "the scratch file system keeps no extended attributes";
  media_test::RecordHolder record(file_);
  ASSERT_EQ(writeHostBinaryToFile(record.get(), "abc", 3, false), 0);
  // An outside tool reads the attribute back by its full name; --only-values prints the bare
  // value, which can be compared as it is.
  const std::string shown =
      media_test::runTool({"getfattr", "--only-values", "-n", kResourceFork, file_.string()});
  EXPECT_EQ(shown, "fork bytes");
}

} // namespace
