// Replacing a file whole: while the new file is written the old one stays complete at its path and
// the new one is private, a failed write leaves it as it was, and nothing is left beside it.
#include "mailplugin/files/FileReplacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/stringlistFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

namespace fs = std::filesystem;

size_t entriesIn(const fs::path &folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder))
    ++count;
  return count;
}

TEST(FileReplacement, TheOldFileStaysWholeUntilTheNewOneTakesItsPlace) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path folder = scratch.root() / "folder";
  const fs::path target = folder / "copy.txt";
  const struct {
    const char *name;
    const char *writeError;
    const char *expected;
  } cases[] = {
      {"written", "", "new contents"},
      {"write failed", "disk full", "old contents"},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    tbx_test::writeFile(target, "old contents");
    ::chmod(target.c_str(), 0640);
    const ucstring error =
        replaceFileWhole(target.string(), S_IRUSR | S_IWUSR, [&](const HLXFileRef &newFile) {
          EXPECT_EQ(tbx_test::readFile(target), "old contents");
          const std::string newPath =
              ucstringToUTF8String(newFile.pathAsString(pathStylePOSIX, true));
          struct stat staged {
          }, folderStatus{};
          EXPECT_EQ(::stat(newPath.c_str(), &staged), 0) << newPath;
          EXPECT_EQ(staged.st_mode & 077, 0u) << "nobody else reads the new contents";
          EXPECT_EQ(::stat(folder.c_str(), &folderStatus), 0);
          EXPECT_EQ(staged.st_dev, folderStatus.st_dev) << "renamed into place";
          tbx_test::writeFile(newPath, "new contents");
          return ucstringFromUTF8CStr(test.writeError);
        });
    EXPECT_EQ(ucstringToUTF8String(error), test.writeError);
    EXPECT_EQ(tbx_test::readFile(target), test.expected);
    EXPECT_EQ(entriesIn(folder), 1u) << "nothing is left beside it";
  }
  // The replaced file keeps its mode; a new one gets the mode asked for.
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  const fs::path fresh = folder / "fresh.txt";
  EXPECT_EQ(ucstringToUTF8String(replaceFileWhole(fresh.string(), S_IRUSR | S_IWUSR,
                                                  [](const HLXFileRef &) { return ucstring(); })),
            "");
  ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The writer reaches the new file through the held staging folder, by a path no user gave: a
// text of its own that names that file names the file replaced. The lines are saved under a
// file-size limit that lets the first buffer through and stops the last, which the save writes
// as it closes the file and reports naming the file it was given.
TEST(FileReplacement, AWritersTextNamesTheFileReplaced) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path target = scratch.root() / "folder" / "authorities.crt";
  tbx_test::writeFile(target, "old contents");
  // 400 lines of 50 bytes with their CR LF: 20,000 bytes, more than one 16 KB buffer.
  const stringlist lines(400, std::string(48, 'c'));
  ucstring error;
  {
    const tbx_test::FileSizeLimit limit(17000);
    ASSERT_TRUE(limit.active());
    error = replaceFileWhole(target.string(), S_IRUSR | S_IWUSR, [&](const HLXFileRef &newFile) {
      return stringlistSaveToFile(lines, newFile, lineEndingCRLF);
    });
  }
  const std::string text = ucstringToUTF8String(error);
  EXPECT_EQ(text.rfind("Error Saving to " + target.string() + "; ", 0), 0u) << text;
  EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
  EXPECT_EQ(tbx_test::readFile(target), "old contents");
  EXPECT_EQ(entriesIn(target.parent_path()), 1u) << "nothing is left beside it";
}

TEST(FileReplacement, AFolderThatCannotTakeTheNewFileIsNamed) {
  tbx_test::ScratchEnvironment scratch("UTC");
  const fs::path target = scratch.root() / "missing" / "copy.txt";
  bool written = false;
  const ucstring error = replaceFileWhole(target.string(), S_IRUSR, [&](const HLXFileRef &) {
    written = true;
    return ucstring();
  });
  EXPECT_EQ(ucstringToUTF8String(error),
            "cannot write " + target.string() + ": No such file or directory");
  EXPECT_FALSE(written);
}

} // namespace
