// Extended attributes of the entries of an open folder: on the item or on a link itself, as the
// path calls act on the same items.
#include "tests/support/ScratchEnvironment.h"

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFFileCreationDate.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads through the path, apart from the calls under test. lgetxattr does not follow a final
// symbolic link. A missing attribute, a missing file or a value over 64 bytes all give an empty
// string, so "" in a test means that nothing could be read.
std::string pathAttribute(const fs::path &path, const char *name) {
  char value[64];
  const ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<size_t>(size));
}

TEST(CFFileAttributes, AttributesOfEntriesOfAFolderAreThoseOfTheItemsTheyName) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path folderPath = scratch.root() / "folder";
  fs::create_directories(folderPath);
  tbx_test::writeFile(folderPath / "file", "x");
  fs::create_symlink("file", folderPath / "link");
  const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The first write doubles as a probe: a refusal skips the test instead of failing it. The size 7
  // counts "on file" without a terminating null, which is why the reads below answer 7.
  if (CFFileSetAttributeAt(folder, "file", false, "user.test", "on file", 7, 0) != 0) {
    close(folder);
    GTEST_SKIP() << "the scratch folder's file system takes no user attributes";
  }
  EXPECT_EQ(pathAttribute(folderPath / "file", "user.test"), "on file");
  char value[64];
  EXPECT_EQ(CFFileGetAttributeAt(folder, "file", false, "user.test", value, sizeof value), 7);
  EXPECT_EQ(CFFileGetAttributeAt(folder, "file", false, "user.test", nullptr, 0), 7)
      << "no buffer asks for the size";
  // Through the link when it is followed; a link itself takes no user attributes.
  EXPECT_EQ(CFFileGetAttributeAt(folder, "link", true, "user.test", value, sizeof value), 7);
  EXPECT_EQ(CFFileGetAttributeAt(folder, "link", false, "user.test", value, sizeof value), -1);
  // Flags of 0 let the call create or replace, so the 8 bytes of "via link" take the place of the
  // 7 already on the file.
  EXPECT_EQ(CFFileSetAttributeAt(folder, "link", true, "user.test", "via link", 8, 0), 0);
  EXPECT_EQ(pathAttribute(folderPath / "file", "user.test"), "via link");
  // XATTR_CREATE demands that the attribute be new. It still holds "via link", so the call is
  // refused.
  EXPECT_EQ(CFFileSetAttributeAt(folder, "file", false, "user.test", "x", 1, XATTR_CREATE), -1);
  EXPECT_EQ(errno, EEXIST);

  EXPECT_EQ(CFFileRemoveAttributeAt(folder, "file", false, "user.test"), 0);
  // ENODATA tells that the item exists without the attribute; a name that is not in the folder
  // gives ENOENT instead.
  EXPECT_EQ(CFFileGetAttributeAt(folder, "file", false, "user.test", value, sizeof value), -1);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(CFFileRemoveAttributeAt(folder, "missing", false, "user.test"), -1);
  EXPECT_EQ(errno, ENOENT);

  // A creation date set relative to the folder is the one a path reads.
  ASSERT_EQ(CFFileSetCreationDate(folder, "file", false, 1000.5), 0);
  CFAbsoluteTime created = 0;
  ASSERT_EQ(CFFileGetCreationDate(AT_FDCWD, (folderPath / "file").c_str(), false, &created), 0);
  EXPECT_DOUBLE_EQ(created, 1000.5);
  close(folder);
}

// An empty name reaches the open item itself, wherever its name now leads, and never the current
// folder in place of a descriptor.
TEST(CFFileAttributes, AnEmptyNameStandsForTheOpenItemItself) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path file = scratch.root() / "file";
  tbx_test::writeFile(file, "x");
  // Both rounds work on the same item, so each must leave it under its first name and without the
  // attribute.
  for (const int openFlags : {O_WRONLY, O_RDONLY}) {
    SCOPED_TRACE(openFlags == O_RDONLY ? "open for reading" : "open for writing");
    const int item = open(file.c_str(), openFlags | O_CLOEXEC);
    ASSERT_GE(item, 0);
    // The descriptor stays with the renamed item while a new file takes over its old name. A call
    // that looked the name up again would mark the new file, and the two path reads below would
    // tell.
    fs::rename(file, scratch.root() / "moved");
    tbx_test::writeFile(file, "put under its name");
    if (CFFileSetAttributeAt(item, "", false, "user.test", "itself", 6, 0) != 0) {
      close(item);
      GTEST_SKIP() << "the scratch folder's file system takes no user attributes";
    }
    EXPECT_EQ(pathAttribute(scratch.root() / "moved", "user.test"), "itself");
    EXPECT_EQ(pathAttribute(file, "user.test"), "");
    char value[64];
    EXPECT_EQ(CFFileGetAttributeAt(item, "", false, "user.test", value, sizeof value), 6);
    ASSERT_EQ(CFFileSetCreationDate(item, "", false, 2000.25), 0);
    CFAbsoluteTime created = 0;
    ASSERT_EQ(CFFileGetCreationDate(item, "", false, &created), 0);
    EXPECT_DOUBLE_EQ(created, 2000.25);
    EXPECT_EQ(CFFileRemoveAttributeAt(item, "", false, "user.test"), 0);
    EXPECT_EQ(pathAttribute(scratch.root() / "moved", "user.test"), "");
    close(item);
    // Drops the second file and gives the item its name back, ready for the next round to open it.
    fs::remove(file);
    fs::rename(scratch.root() / "moved", file);
  }
  EXPECT_EQ(CFFileSetAttributeAt(AT_FDCWD, "", false, "user.test", "x", 1, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
