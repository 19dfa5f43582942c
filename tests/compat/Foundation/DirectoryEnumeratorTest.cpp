// The file manager's enumerator: every item below a folder in a stable order, hidden items and
// package contents skipped when asked, links never followed, errors passed to the handler.
#include <CoreServices/Files.h>
#include <Foundation/Foundation.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tbx_test::writeFile;

namespace {

// Builds the same small tree on disk for each test, then walks it with the file manager's
// enumerator and compares what comes out with exact lists. The tree holds one item for each rule
// at stake: a dot folder, a file hidden by its Finder flag, a package with contents, and a link to
// a sibling folder. walk() turns an enumeration into paths relative to the tree, so a list shows
// order, depth and omissions at once. The other tests use the same tree to ask single items for
// resource values and to take a folder away in the middle of a walk.
class DirectoryEnumeratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // No folder is made on its own here, so the tree relies on writeFile making the parents of
    // each path, the root included.
    writeFile(root / "b.txt", "");
    writeFile(root / "a" / "inner.txt", "");
    writeFile(root / ".dot" / "inside.txt", "");
    writeFile(root / "flagged.txt", "");
    unsigned char info[32] = {};
    // The Finder flags are a big-endian 16-bit value that follows the four-byte type and creator
    // codes, so 0x40 in byte 8 sets 0x4000.
    info[8] = 0x40; // the Finder's invisible flag
    ASSERT_EQ(
        setxattr((root / "flagged.txt").c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0),
        0);
    writeFile(root / "Tool.app" / "Contents" / "Info.plist", "");
    // The link leads to a folder with contents: a walk that followed it would also list
    // "link/inner.txt".
    fs::create_directory_symlink(root / "a", root / "link");
  }

  std::vector<std::string> walk(NSDirectoryEnumerationOptions options,
                                const std::string &skipped = "") {
    NSRef<CFURLRef> url =
        NSURL::fileURLWithPath(NSString::stringWithUTF8String(root.c_str()).get(), YES);
    NSRef<NSDirectoryEnumerator *> enumerator =
        NSFileManager::defaultManager()->enumeratorAtURL(url.get(), nullptr, options, nullptr);
    std::vector<std::string> items;
    while (NSRef<CFURLRef> item = enumerator->nextObject()) {
      NSRef<CFStringRef> path = NSURL::path(item.get());
      // The path is made relative by its text alone. fs::relative would resolve "link" to "a" and
      // hide which of the two the enumerator gave.
      items.push_back(fs::path(NSString::UTF8String(path.get())).lexically_relative(root).string());
      // The call comes straight after the item was handed out and before the next nextObject(),
      // since it concerns the item given last.
      if (items.back() == skipped)
        enumerator->skipDescendants();
    }
    // An enumerator that has run out goes on answering null.
    EXPECT_FALSE(enumerator->nextObject());
    return items;
  }

  // Declared before root, whose initializer reads it; members are built in this order.
  tbx_test::ScratchEnvironment scratch{"UTC"};
  fs::path root = scratch.root() / "tree";
};

TEST_F(DirectoryEnumeratorTest, WalksDepthFirstInNameOrder) {
  // Names compare by character code: '.' before 'T' before 'a', so capitals precede small letters,
  // and each folder comes just before its contents.
  EXPECT_EQ(walk(0),
            (std::vector<std::string>{".dot", ".dot/inside.txt", "Tool.app", "Tool.app/Contents",
                                      "Tool.app/Contents/Info.plist", "a", "a/inner.txt", "b.txt",
                                      "flagged.txt", "link"}));
  // ".dot" goes for its name and "flagged.txt" for its Finder flag, while the package itself stays
  // in the list without its contents.
  EXPECT_EQ(
      walk(NSDirectoryEnumerationSkipsHiddenFiles | NSDirectoryEnumerationSkipsPackageDescendants),
      (std::vector<std::string>{"Tool.app", "a", "a/inner.txt", "b.txt", "link"}));
  EXPECT_EQ(walk(NSDirectoryEnumerationSkipsSubdirectoryDescendants),
            (std::vector<std::string>{".dot", "Tool.app", "a", "b.txt", "flagged.txt", "link"}));
  // Packages may be entered with these options, so "Tool.app/Contents" is absent only because of
  // skipDescendants().
  EXPECT_EQ(walk(NSDirectoryEnumerationSkipsHiddenFiles, "Tool.app"),
            (std::vector<std::string>{"Tool.app", "a", "a/inner.txt", "b.txt", "link"}));
}

TEST_F(DirectoryEnumeratorTest, ResourceKeysTellPackagesAliasesAndFolders) {
  // The lookup itself must succeed; a null value then counts as false, so a false answer means
  // either no value or a false one.
  auto flag = [&](const std::string &relative, CFStringRef key) {
    NSRef<CFURLRef> url =
        NSURL::fileURLWithPath(NSString::stringWithUTF8String((root / relative).c_str()).get());
    NSRef<CFTypeRef> value;
    EXPECT_TRUE(NSURL::getResourceValue(url.get(), &value, key, nullptr));
    return value && CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
  };
  EXPECT_TRUE(flag("Tool.app", NSURLIsPackageKey));
  EXPECT_FALSE(flag("a", NSURLIsPackageKey));
  EXPECT_TRUE(flag("link", NSURLIsAliasFileKey));
  // The link points to a folder, yet the answer describes the link itself.
  EXPECT_FALSE(flag("link", NSURLIsDirectoryKey));
  unsigned char info[32] = {};
  info[8] = 0x80; // the Finder's alias flag
  ASSERT_EQ(setxattr((root / "b.txt").c_str(), kTBXFinderInfoAttributeName, info, sizeof info, 0),
            0);
  EXPECT_TRUE(flag("b.txt", NSURLIsAliasFileKey));
  EXPECT_FALSE(flag("a/inner.txt", NSURLIsAliasFileKey));
}

TEST_F(DirectoryEnumeratorTest, TheHandlerDecidesWhetherAnErrorEndsTheWalk) {
  NSRef<CFURLRef> url =
      NSURL::fileURLWithPath(NSString::stringWithUTF8String(root.c_str()).get(), YES);
  for (BOOL goOn : {YES, NO}) {
    // Puts back the folder that the pass before removed.
    writeFile(root / "a" / "inner.txt", "");
    std::vector<std::string> failed;
    NSRef<NSDirectoryEnumerator *> enumerator = NSFileManager::defaultManager()->enumeratorAtURL(
        url.get(), nullptr,
        NSDirectoryEnumerationSkipsHiddenFiles | NSDirectoryEnumerationSkipsPackageDescendants,
        [&](CFURLRef item, CFErrorRef error) {
          EXPECT_NE(error, nullptr);
          failed.push_back(NSString::UTF8String(NSURL::lastPathComponent(item).get()));
          return goOn;
        });
    std::vector<std::string> names;
    while (NSRef<CFURLRef> item = enumerator->nextObject()) {
      names.push_back(NSString::UTF8String(NSURL::lastPathComponent(item.get()).get()));
      // The folder goes before the walk enters it.
      if (names.back() == "a")
        fs::remove_all(root / "a");
    }
    // Entering "a" fails in both passes and is reported once. With YES the walk goes on to "b.txt"
    // and "link", which is listed although its target is gone; with NO it ends after "a".
    EXPECT_EQ(failed, std::vector<std::string>{"a"});
    EXPECT_EQ(names, goOn ? (std::vector<std::string>{"Tool.app", "a", "b.txt", "link"})
                          : (std::vector<std::string>{"Tool.app", "a"}));
  }
}

} // namespace
