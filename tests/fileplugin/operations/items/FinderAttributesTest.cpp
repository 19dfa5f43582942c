// Finder attributes and comments in process, where the Finder stand-in and the File Manager's
// notifications can be watched: the events the plug-in sends, a Finder that is not running, a
// comment store that fails, and the notification of a visibility change.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/items/Attributes.h"
#include "fileplugin/operations/items/ExistenceAndSizes.h"
#include "fileplugin/operations/items/FinderComments.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using tbx_test::callDirectly;
using tbx_test::hfsOf;

std::string commentOf(const fs::path &path) {
  char bytes[256] = {};
  const ssize_t length =
      getxattr(path.c_str(), kTBXFinderCommentAttributeName, bytes, sizeof bytes);
  // getxattr returns -1 for a missing attribute or one over 256 bytes, and 0 for an empty one;
  // each gives an empty string here.
  return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}

class FinderAttributesTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    TBXFinderSetRunning(true);
    TBXClearFinderEvents();
    TBXClearFileNotifications();
    tbx_test::writeFile(root / "note.txt", "x");
    fs::create_directories(root / "folder");
  }
  // A store failure that was armed but not used up would otherwise hit a store in a later test;
  // noErr disarms it.
  void TearDown() override {
    TBXFinderSetRunning(true);
    TBXFinderFailNextCommentStore(noErr);
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  // Has to follow environment, because members are initialised in the order they are declared.
  // canonical resolves symbolic links, so the paths compared later have one spelling.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(FinderAttributesTest, AFolderIsAddressedWithAFinalColonAndAFileAsAFile) {
  tbx_test::LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_SetFinderComment", {"", hfsOf(root / "folder"), "for folders"}),
            "0");
  EXPECT_EQ(plugin.call("VnFile_SetFileAttribute",
                        {"-findercomment", hfsOf(root / "note.txt"), "for files"}),
            "0");
  EXPECT_EQ(plugin.call("VnFile_GetFileAttribute", {"-findercommentAttr", hfsOf(root / "folder")}),
            "for folders");
  const auto events = TBXCopyFinderEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].eventClass, kAECoreSuite);
  EXPECT_EQ(events[0].eventID, kAESetData);
  EXPECT_EQ(events[0].itemClass, cFolder);
  // The path was passed without a final colon, so the colon seen here was added on the way to the
  // Finder.
  EXPECT_EQ(events[0].itemPath, hfsOf(root / "folder") + ":");
  EXPECT_EQ(events[1].itemClass, cFile);
  EXPECT_EQ(events[1].itemPath, hfsOf(root / "note.txt"));
  EXPECT_EQ(events[1].comment, "for files");
  EXPECT_EQ(events[2].eventID, kAEGetData);
  EXPECT_EQ(commentOf(root / "folder"), "for folders");
}

TEST_F(FinderAttributesTest, WithoutTheFinderNothingChanges) {
  tbx_test::LinkedVarnelPlugin plugin;
  // Stored while the Finder runs, so that the last check can tell a comment left alone from one
  // never written.
  ASSERT_EQ(plugin.call("VnFile_SetFinderComment", {"", hfsOf(root / "note.txt"), "kept"}), "0");
  TBXFinderSetRunning(false);
  EXPECT_EQ(plugin.call("VnFile_SetFinderComment", {"", hfsOf(root / "note.txt"), "new"}),
            "$$-600");
  EXPECT_EQ(
      plugin.call("VnFile_SetFileAttribute", {"-findercomment", hfsOf(root / "note.txt"), "new"}),
      "$$-600");
  EXPECT_EQ(
      plugin.call("VnFile_GetFileAttribute", {"-findercommentAttr", hfsOf(root / "note.txt")}),
      "$$-600");
  EXPECT_EQ(commentOf(root / "note.txt"), "kept");
}

TEST_F(FinderAttributesTest, AStoreThatFailsAnswersItsError) {
  tbx_test::LinkedVarnelPlugin plugin;
  ASSERT_EQ(plugin.call("VnFile_SetFinderComment", {"", hfsOf(root / "note.txt"), "kept"}), "0");
  // Each setter gets its own failure with its own code, which shows that the store's code is
  // passed on: errFSQuotaExceeded comes back as -1425 and dskFulErr as -34.
  TBXFinderFailNextCommentStore(errFSQuotaExceeded);
  EXPECT_EQ(plugin.call("VnFile_SetFinderComment", {"", hfsOf(root / "note.txt"), "new"}),
            "$$-1425");
  TBXFinderFailNextCommentStore(dskFulErr);
  EXPECT_EQ(
      plugin.call("VnFile_SetFileAttribute", {"-findercomment", hfsOf(root / "note.txt"), "new"}),
      "$$-34");
  EXPECT_EQ(commentOf(root / "note.txt"), "kept");
}

TEST_F(FinderAttributesTest, HidingTouchesTheParentFolderAndNotifiesOnce) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path folder = root / "folder";
  // Written before the times are set back, since adding a file to a folder updates the folder's
  // modification time.
  tbx_test::writeFile(folder / "shy.txt", "x");
  // The folder's modification date goes back an hour so that "now" is seen to replace it.
  struct stat before {};
  // The pair holds access time and modification time, both at second 1,000,000,000, which fell in
  // September 2001.
  const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  TBXClearFileNotifications();
  // Two attributes change in one call, yet a single notification is expected, and it names the
  // folder rather than the file.
  EXPECT_EQ(
      plugin.call("VnFile_SetFileAttribute", {"-hide -creator", hfsOf(folder / "shy.txt"), "ABCD"}),
      "0");
  // Read after the call, so this is the folder's new modification time.
  ASSERT_EQ(stat(folder.c_str(), &before), 0);
  EXPECT_GT(before.st_mtim.tv_sec, 1'000'000'000);
  const auto notifications = TBXCopyFileNotifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].path, folder.string());
  EXPECT_EQ(notifications[0].message, kFNDirectoryModifiedMessage);
  EXPECT_EQ(plugin.call("VnFile_GetFileAttribute", {"-hiddenAttr", hfsOf(folder / "shy.txt")}),
            "1");
  EXPECT_EQ(plugin.call("VnFile_GetFileCreator", {"", hfsOf(folder / "shy.txt")}), "ABCD");
  // Hiding what is hidden already writes nothing and notifies nobody.
  TBXClearFileNotifications();
  EXPECT_EQ(plugin.call("VnFile_SetFileAttribute", {"-hide", hfsOf(folder / "shy.txt")}), "0");
  EXPECT_TRUE(TBXCopyFileNotifications().empty());
}

TEST_F(FinderAttributesTest, FewerParametersThanTheHostAllows) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string file = hfsOf(root / "note.txt");
  struct Case {
    Implementation implementation;
    int16_t id;
    std::vector<std::string> parameters;
    const char *expected;
  };
  // existsImpl answers 0 even for note.txt, which exists, because one parameter is too few;
  // getExtensionImpl gives neither an error nor the extension. The others answer -50.
  const Case cases[] = {
      {existsImpl, 4216, {file}, "0"},
      {existsImpl, 4216, {}, "0"},
      {isFreeImpl, 4322, {file}, "$$-50"},
      {getTypeOfItemImpl, 4300, {file}, "$$-50"},
      {getFileSizeImpl, 4224, {file}, "$$-50"},
      {getFileSizeImpl, 4244, {}, "$$-50"},
      {getFolderSizeImpl, 4315, {file}, "$$-50"},
      {getFileAttributeImpl, 4234, {"-lockAttr"}, "$$-50"},
      {setFileAttributeImpl, 4282, {"-lock"}, "$$-50"},
      {getFileCreatorTypeImpl, 4240, {file}, "$$-50"},
      {getExtensionImpl, 4323, {"file.txt"}, "untouched"},
      {setFinderCommentImpl, 4311, {file}, "$$-50"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(callDirectly(item.implementation, item.id, item.parameters), item.expected)
        << item.id << " with " << item.parameters.size() << " parameters";
  // Two parameters reach the comment function, which then sets an empty comment.
  ASSERT_EQ(plugin.call("VnFile_SetFinderComment", {"", file, "before"}), "0");
  // The comment was "before" until here, so the empty text below shows that it was replaced.
  EXPECT_EQ(callDirectly(setFinderCommentImpl, 4311, {"", file}), "0");
  EXPECT_EQ(commentOf(root / "note.txt"), "");
}

} // namespace
