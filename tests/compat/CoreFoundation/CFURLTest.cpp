// CFURL: file URLs from paths and back, URL texts, path components and percent escapes.
#include "CFTestSupport.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using cf_test::makeString;
using cf_test::Owned;
using cf_test::utf8;

namespace {

// The caller owns the result and wraps it in Owned. The path string can go at the end of this
// function because the URL does not depend on the caller keeping it.
CFURLRef fileURL(const std::string &path, bool isDirectory) {
  Owned text(makeString(path));
  return CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLPOSIXPathStyle, isDirectory);
}

// The Copy call hands over a reference, which Owned releases once the text has been converted. A
// URL without a usable path shows up as "<null>" in a failed comparison instead of a crash.
std::string posixPath(CFURLRef url) {
  Owned path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  return utf8(path.get());
}

TEST(CFURL, FileURLsEscapeTheirPathsAndGiveThemBackDecoded) {
  struct Case {
    const char *path;
    bool isDirectory;
    const char *text;
    const char *last;
  };
  // The path's own percent sign, question mark and hash have to be escaped (%25, %3F, %23), or the
  // text would read as an escape, a query and a fragment. The directory flag shows as a trailing
  // slash in the URL text, which the root does not double.
  const Case cases[] = {
      {"/Users/me/My File.txt", false, "file:///Users/me/My%20File.txt", "My File.txt"},
      {"/tmp/Grüße", true, "file:///tmp/Gr%C3%BC%C3%9Fe/", "Grüße"},
      {"/a/100%?#x", false, "file:///a/100%25%3F%23x", "100%?#x"},
      {"/", true, "file:///", "/"},
  };
  for (const Case &test : cases) {
    Owned url(fileURL(test.path, test.isDirectory));
    ASSERT_TRUE(url) << test.path;
    EXPECT_EQ(utf8(CFURLGetString(url.get())), test.text);
    EXPECT_EQ(posixPath(url.get()), test.path);
    EXPECT_EQ(CFURLHasDirectoryPath(url.get()), test.isDirectory);
    Owned last(CFURLCopyLastPathComponent(url.get()));
    EXPECT_EQ(utf8(last.get()), test.last);
  }
}

TEST(CFURL, ParentAndChildURLs) {
  Owned url(fileURL("/Volumes/Data/folder/file.txt", false));
  Owned parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  EXPECT_EQ(utf8(CFURLGetString(parent.get())), "file:///Volumes/Data/folder/");
  // The parent's text ends in a slash, yet deleting its last component removes "folder" and not an
  // empty component after the slash.
  Owned grandParent(CFURLCreateCopyDeletingLastPathComponent(nullptr, parent.get()));
  EXPECT_EQ(posixPath(grandParent.get()), "/Volumes/Data");
  Owned child(CFURLCreateCopyAppendingPathComponent(nullptr, parent.get(), CFSTR("a b"), true));
  EXPECT_EQ(utf8(CFURLGetString(child.get())), "file:///Volumes/Data/folder/a%20b/");
  Owned extension(CFURLCopyPathExtension(url.get()));
  EXPECT_EQ(utf8(extension.get()), "txt");
}

TEST(CFURL, LastComponentsOfURLTextsAreDecodedAsPartOfTheWholePath) {
  // Decoding comes before splitting: "/a/b%2F" becomes "/a/b/", whose trailing slash is ignored,
  // so the last component is "b". A %2F in the query plays no part, since the query is not in the
  // path.
  const std::pair<const char *, const char *> cases[] = {
      {"file:///a/%C3%A4%20x", "ä x"},
      {"file:///a/b/", "b"},
      {"file:///a/b%2Fc", "c"}, // an escaped slash splits the decoded path
      {"file:///a/b%2F", "b"},
      {"file:///a/b?q=%2F#x", "b"},
      {"file:///", "/"},
  };
  for (const auto &[text, last] : cases) {
    Owned string(makeString(text));
    Owned url(CFURLCreateWithString(nullptr, string.get(), nullptr));
    ASSERT_TRUE(url) << text;
    Owned component(CFURLCopyLastPathComponent(url.get()));
    EXPECT_EQ(utf8(component.get()), last) << text;
  }
}

TEST(CFURL, ChildURLsOfNameBytesAreThoseOfTheNamesAsStrings) {
  Owned folder(fileURL("/data/in box", true));
  // The literal is split after \x9F because a hex escape takes in each hex digit that follows, and
  // "e" is one.
  for (const char *name : {"plain.txt", "a b",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e",
                           "100%?#x", "x:y;z=@"}) {
    Owned string(makeString(name));
    Owned fromString(
        CFURLCreateCopyAppendingPathComponent(nullptr, folder.get(), string.get(), false));
    // The byte version is asked for a directory and the string version for a file, so their texts
    // should differ by just the final slash added in the comparison.
    Owned fromBytes(TBXCFURLCreateCopyAppendingPathBytes(nullptr, folder.get(), name,
                                                         static_cast<CFIndex>(strlen(name)), true));
    EXPECT_EQ(utf8(CFURLGetString(fromBytes.get())), utf8(CFURLGetString(fromString.get())) + "/")
        << name;
  }
  // Bytes that do not decode stand for replacement characters, as in a string made of them.
  const char invalid[] = "bad\xFFname";
  // The size of the array counts the terminating null, which is not part of the name. The byte FF
  // turns into U+FFFD, whose UTF-8 form EF BF BD is then escaped.
  Owned child(TBXCFURLCreateCopyAppendingPathBytes(nullptr, folder.get(), invalid,
                                                   sizeof invalid - 1, false));
  EXPECT_EQ(utf8(CFURLGetString(child.get())), "file:///data/in%20box/bad%EF%BF%BDname");
  // The query and the fragment of the parent are dropped.
  Owned webText(makeString("http://host/a?q=1#top"));
  Owned web(CFURLCreateWithString(nullptr, webText.get(), nullptr));
  Owned webChild(TBXCFURLCreateCopyAppendingPathBytes(nullptr, web.get(), "b", 1, false));
  EXPECT_EQ(utf8(CFURLGetString(webChild.get())), "http://host/a/b");
}

TEST(CFURL, RelativePathsAreMadeAbsoluteAgainstTheCurrentFolder) {
  tbx_test::ScratchEnvironment scratch;
  char previous[4096];
  // The current folder belongs to the whole process, so it is remembered here and put back at the
  // end, before the scratch folder goes out of scope and while later tests still depend on it.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(scratch.root().c_str()), 0);
  Owned url(fileURL("sub/file", false));
  EXPECT_EQ(posixPath(url.get()), "sub/file") << "the path itself stays relative";
  // Both the creation and this call run while the scratch folder is current, so the result is the
  // same whichever of them looks it up.
  Owned absolute(CFURLCopyAbsoluteURL(url.get()));
  EXPECT_EQ(posixPath(absolute.get()), scratch.root().string() + "/sub/file");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(CFURL, URLTextsThatAreNotURLsGiveNoURL) {
  // In turn: a raw space, raw bytes outside ASCII, a percent sign without two hex digits, a second
  // hash, and angle brackets.
  for (const char *text :
       {"file:///with space", "http://host/\xC3\xA4", "bad%zz", "a#b#c", "<x>"}) {
    Owned string(makeString(text));
    // The temporary Owned releases the URL should one be made after all.
    EXPECT_FALSE(Owned(CFURLCreateWithString(nullptr, string.get(), nullptr))) << text;
  }
  Owned string(makeString("http://example.com:8080/a/b?q=1#frag"));
  Owned url(CFURLCreateWithString(nullptr, string.get(), nullptr));
  ASSERT_TRUE(url);
  Owned scheme(CFURLCopyScheme(url.get()));
  EXPECT_EQ(utf8(scheme.get()), "http");
  // The path leaves out the host and port before it and the query and fragment after it.
  Owned path(CFURLCopyPath(url.get()));
  EXPECT_EQ(utf8(path.get()), "/a/b");
}

TEST(CFURL, APathWithoutSchemeIsAURLWhoseFileSystemPathIsThePath) {
  Owned string(makeString("/tmp/user-folder/"));
  Owned url(CFURLCreateWithString(nullptr, string.get(), nullptr));
  ASSERT_TRUE(url);
  // The trailing slash marks a directory in the URL text and is dropped from the file system path.
  EXPECT_EQ(posixPath(url.get()), "/tmp/user-folder");
}

TEST(CFURL, ResolvesRelativeURLsAgainstTheirBase) {
  Owned baseText(makeString("http://a/b/c/d;p?q"));
  Owned base(CFURLCreateWithString(nullptr, baseText.get(), nullptr));
  // A relative path replaces what follows the base's last slash, so "g" takes the place of "d;p".
  // A lone query keeps "d;p", "//g" replaces the host too, and in "../../../g" the steps above the
  // root are dropped.
  const std::pair<const char *, const char *> cases[] = {
      {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},    {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},         {"?y", "http://a/b/c/d;p?y"}, {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"}, {"//g", "http://g"},
  };
  for (const auto &[relative, expected] : cases) {
    Owned text(makeString(relative));
    Owned url(CFURLCreateWithString(nullptr, text.get(), base.get()));
    // The URL keeps its relative text beside its base; the two are joined here.
    Owned absolute(CFURLCopyAbsoluteURL(url.get()));
    EXPECT_EQ(utf8(CFURLGetString(absolute.get())), expected) << relative;
  }
}

TEST(CFURL, PercentEscapesAreRemovedAndAddedAgain) {
  Owned escaped(makeString("My%20Disk%C3%A4"));
  Owned plain(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(
      nullptr, escaped.get(), CFSTR(""), kCFStringEncodingUTF8));
  EXPECT_EQ(utf8(plain.get()), "My Diskä");
  Owned kept(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(
      nullptr, escaped.get(), nullptr, kCFStringEncodingUTF8));
  EXPECT_EQ(utf8(kept.get()), "My%20Disk%C3%A4") << "null leaves every escape";
  Owned again(CFURLCreateStringByAddingPercentEscapes(nullptr, plain.get(), nullptr, nullptr,
                                                      kCFStringEncodingUTF8));
  EXPECT_EQ(utf8(again.get()), "My%20Disk%C3%A4");
  // E4 begins a three-byte UTF-8 sequence, so alone it cannot be decoded and the whole call gives
  // null.
  Owned bad(makeString("%E4"));
  EXPECT_FALSE(Owned(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(
      nullptr, bad.get(), CFSTR(""), kCFStringEncodingUTF8)));
}

TEST(CFURL, HFSPathsNameTheVolume) {
  tbx_test::ScratchEnvironment scratch;
  // The fifth field of each line is the mount point, with a space written as the octal escape
  // \040. The last component of that mount point becomes the volume's name.
  tbx_test::writeFile(scratch.root() / "mountinfo",
                      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                      "40 22 8:17 / /media/me/Backup\\040Disk rw - ext4 /dev/sdb1 rw\n"
                      "41 22 0:5 / /proc rw - proc proc rw\n");
  scratch.set("TBX_MOUNTINFO", (scratch.root() / "mountinfo").string());
  Owned onRoot(fileURL("/Users/me/a:b", false));
  Owned rootHFS(CFURLCopyFileSystemPath(onRoot.get(), kCFURLHFSPathStyle));
  // The two separators trade places: a colon inside a POSIX name becomes a slash in the HFS path,
  // where colons separate the components.
  EXPECT_EQ(utf8(rootHFS.get()), "Macintosh HD:Users:me:a/b");
  Owned onDisk(fileURL("/media/me/Backup Disk/x", false));
  Owned diskHFS(CFURLCopyFileSystemPath(onDisk.get(), kCFURLHFSPathStyle));
  EXPECT_EQ(utf8(diskHFS.get()), "Backup Disk:x");
  Owned hfs(makeString("Backup Disk:folder:y"));
  // The way back looks the first component up among the volumes and puts its mount point in front
  // of the rest.
  Owned back(CFURLCreateWithFileSystemPath(nullptr, hfs.get(), kCFURLHFSPathStyle, false));
  EXPECT_EQ(posixPath(back.get()), "/media/me/Backup Disk/folder/y");
}

} // namespace
