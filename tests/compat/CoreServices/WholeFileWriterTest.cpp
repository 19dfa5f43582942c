// Whole files written beside their path and renamed into place: the mode a new file gets under the
// umask, a replaced file's kept mode, targets that are not regular files left alone with an error,
// and failures that leave the target as it was with nothing beside it.
#include <CoreServices/WholeFileWriter.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kReadOnlyChildVariable = "TBX_WHOLE_FILE_READ_ONLY_FOLDER";

// Sets the umask for the lifetime of the object.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask &) = delete;
  ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
  mode_t previous_;
};

int WriteText(const std::string &path, const std::string &text, std::string &error) {
  return TBXWriteWholeFile(
      path,
      [&text](int descriptor) { return TBXWriteAllBytes(descriptor, text.data(), text.size()); },
      error);
}

mode_t ModeOf(const fs::path &path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

std::vector<std::string> NamesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WholeFileWriterTest : public ::testing::Test {
protected:
  fs::path folder() const { return scratch.root() / "out"; }
  void SetUp() override { fs::create_directories(folder()); }

  tbx_test::ScratchEnvironment scratch;
};

TEST_F(WholeFileWriterTest, ANewFileGetsTheModeTheUmaskGivesAndAReplacedFileKeepsItsOwn) {
  struct Case {
    mode_t umask;
    mode_t existing; // 0: no file there before
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0, 0644}, {027, 0, 0640}, {077, 0, 0600}, {022, 0664, 0664}, {027, 0604, 0604},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "umask " << row.umask << ", existing " << row.existing);
    const fs::path target = folder() / "picture.png";
    fs::remove(target);
    if (row.existing != 0) {
      tbx_test::writeFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), row.existing), 0);
    }
    ScopedUmask mask(row.umask);
    std::string error;
    ASSERT_EQ(WriteText(target, "new bytes", error), 0) << error;
    EXPECT_EQ(tbx_test::readFile(target), "new bytes");
    EXPECT_EQ(ModeOf(target) & 07777, row.expected);
    EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"picture.png"});
  }
}

TEST_F(WholeFileWriterTest, ATargetThatIsNoRegularFileIsLeftAsItWasWithAnError) {
  const fs::path regular = folder() / "regular.txt";
  tbx_test::writeFile(regular, "kept");
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> make;
    int error;
    const char *says;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path &path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, EEXIST,
       "a FIFO"},
      {"full",
       [](const fs::path &path) {
         // Without the right to make device nodes the row is passed over.
         if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
           return;
       },
       EEXIST, "a character device"},
      {"link", [&regular](const fs::path &path) { fs::create_symlink(regular, path); }, ELOOP,
       "a symbolic link"},
      {"dangling", [](const fs::path &path) { fs::create_symlink("nowhere.png", path); }, ELOOP,
       "a symbolic link"},
      {"folder", [](const fs::path &path) { fs::create_directory(path); }, EISDIR, "a folder"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path target = folder() / row.name;
    row.make(target);
    if (!fs::exists(fs::symlink_status(target)))
      continue;
    const mode_t before = ModeOf(target);
    const std::vector<std::string> namesBefore = NamesIn(folder());
    std::string error;
    EXPECT_EQ(WriteText(target, "never", error), row.error);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
    EXPECT_EQ(ModeOf(target), before);
    EXPECT_EQ(NamesIn(folder()), namesBefore);
  }
  EXPECT_EQ(tbx_test::readFile(regular), "kept");
  EXPECT_FALSE(fs::exists(folder() / "nowhere.png"));
}

TEST_F(WholeFileWriterTest, AFailedWriteLeavesTheTargetAsItWasAndNothingBesideIt) {
  const fs::path target = folder() / "document.pdf";
  tbx_test::writeFile(target, "the old document");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  std::string error;
  // A writer that fails part-way, as on a full disk.
  {
    tbx_test::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(WriteText(target, "a document longer than the limit", error), EFBIG);
  }
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});

  // A writer that throws: the exception reaches the caller, the file is untouched.
  EXPECT_THROW(TBXWriteWholeFile(
                   target,
                   [](int descriptor) -> int {
                     TBXWriteAllBytes(descriptor, "half", 4);
                     throw std::runtime_error("drawing failed");
                   },
                   error),
               std::runtime_error);
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});

  // A finishing step that fails.
  EXPECT_EQ(TBXWriteWholeFile(
                target, [](int descriptor) { return TBXWriteAllBytes(descriptor, "new", 3); },
                error, [](const std::string &) { return EIO; }),
            EIO);
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});
}

TEST_F(WholeFileWriterTest, AReadOnlyFolderAnswersAnErrorAndLeavesNothingAsAnUnprivilegedUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "runs as root only, where it hands the check to an unprivileged user";
  tbx_test::writeFile(folder() / "kept.txt", "kept");
  for (fs::path part = scratch.root(); part != part.parent_path(); part = part.parent_path()) {
    struct stat status {};
    if (stat(part.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0)
      chmod(part.c_str(), status.st_mode | S_IXOTH);
  }
  // The folder belongs to root and is open for reading only.
  ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
  scratch.set(kReadOnlyChildVariable, folder().string());
  const std::string self = fs::read_symlink("/proc/self/exe");
  const tbx_test::PeerResult result =
      tbx_test::runPeer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                         "--gtest_filter=WholeFileWriterChild.*"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"kept.txt"});
}

TEST(WholeFileWriterChild, WritesIntoAReadOnlyFolder) {
  const char *folder = getenv(kReadOnlyChildVariable);
  if (folder == nullptr)
    GTEST_SKIP() << "runs inside AReadOnlyFolderAnswersAnErrorAndLeavesNothing only";
  for (const char *name : {"new.png", "kept.txt"}) {
    const std::string target = std::string(folder) + "/" + name;
    std::string error;
    EXPECT_EQ(WriteText(target, "never", error), EACCES) << name;
    EXPECT_NE(error.find(target), std::string::npos) << error;
  }
}

} // namespace
