// NSString's text and path methods on Core Foundation strings.
#include <Foundation/Foundation.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Converts UTF-8 to Core Foundation strings with make and back with this helper, so expectations
// can be written as plain C++ text. Most path methods work on the text alone; resolving links also
// reads the disk and the home folder, so that test needs a ScratchEnvironment. Unlike make's
// input, the argument here must hold a string.
std::string text(const NSRef<CFStringRef> &string) {
  return NSString::UTF8String(string.get());
}
NSRef<CFStringRef> make(const std::string &utf8) {
  return NSString::stringWithUTF8String(utf8.c_str());
}

TEST(NSString, ConvertsUTF8BothWays) {
  EXPECT_EQ(text(make("Grüße 😀")), "Grüße 😀");
  // 0xC3 opens a two-byte sequence whose second byte is absent, so the text is refused as a whole.
  EXPECT_FALSE(NSString::stringWithUTF8String("\xC3"));
  EXPECT_FALSE(NSString::stringWithUTF8String(nullptr));
  // 0xDC00 is the second half of a surrogate pair without its first. It has no UTF-8 form, so the
  // replacement character U+FFFD (EF BF BD) stands in for it.
  const UniChar lone[] = {u'a', 0xDC00};
  NSRef<CFStringRef> broken =
      NSRef<CFStringRef>::adopt(CFStringCreateWithCharacters(nullptr, lone, 2));
  EXPECT_EQ(NSString::UTF8String(broken.get()), "a\xEF\xBF\xBD");
  // Length counts UTF-16 units, and this one character takes a surrogate pair.
  EXPECT_EQ(NSString::length(make("😀").get()), 2u);
}

TEST(NSString, FindsWithOptions) {
  NSRef<CFStringRef> switches = make("-copy -ReturnLastKnownPath");
  NSRange found = NSString::rangeOfString(switches.get(), CFSTR("-returnlastknownpath"),
                                          NSCaseInsensitiveSearch);
  // "-copy " takes positions 0 to 5, so the match starts at 6.
  EXPECT_EQ(found.location, 6);
  EXPECT_EQ(NSString::rangeOfString(switches.get(), CFSTR("-returnlastknownpath")).location,
            static_cast<CFIndex>(NSNotFound));
  EXPECT_TRUE(NSString::isEqualToString(make("a").get(), CFSTR("a")));
  EXPECT_FALSE(NSString::isEqualToString(make("a").get(), nullptr));
}

TEST(NSString, PathComponents) {
  struct Case {
    const char *path;
    const char *last;
    const char *parent;
  };
  // The edges to keep: a trailing slash does not count as a component, the root is its own last
  // component and parent, and a bare name has an empty parent.
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b"},
      {"/a/b/", "b", "/a"},
      {"/a", "a", "/"},
      {"/", "/", "/"},
      {"name", "name", ""},
      {"", "", ""},
  };
  for (const Case &test : cases) {
    NSRef<CFStringRef> path = make(test.path);
    EXPECT_EQ(text(NSString::lastPathComponent(path.get())), test.last) << test.path;
    EXPECT_EQ(text(NSString::stringByDeletingLastPathComponent(path.get())), test.parent)
        << test.path;
  }
  EXPECT_EQ(text(NSString::stringByAppendingPathComponent(make("/a/").get(), CFSTR("b"))), "/a/b");
  EXPECT_EQ(text(NSString::stringByAppendingPathComponent(make("/").get(), CFSTR("b"))), "/b");
  EXPECT_EQ(text(NSString::pathExtension(make("/x/archive.tar.gz").get())), "gz");
  // The "." and the doubled slash vanish, "b" and ".." cancel out, and the final slash is dropped.
  EXPECT_EQ(text(NSString::stringByStandardizingPath(make("/a/./b//../c/").get())), "/a/c");
}

TEST(NSString, ResolvesLinksAndTheHomeFolder) {
  tbx_test::ScratchEnvironment scratch;
  std::filesystem::create_directories(scratch.root() / "real/inside");
  std::filesystem::create_directory_symlink(scratch.root() / "real", scratch.root() / "link");
  std::string viaLink = (scratch.root() / "link/inside/../inside").string();
  // The expected path goes through canonical as well, since the scratch root may itself lie behind
  // a link.
  EXPECT_EQ(text(NSString::stringByResolvingSymlinksInPath(make(viaLink).get())),
            std::filesystem::canonical(scratch.root() / "real/inside").string());
  // Nothing exists at this path, yet "~" is still expanded and "." removed.
  EXPECT_EQ(text(NSString::stringByResolvingSymlinksInPath(make("~/missing/./x").get())),
            scratch.home().string() + "/missing/x");
}

} // namespace
