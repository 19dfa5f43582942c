// Parsing path texts into file references, escaping names, and rendering references back in
// every path style.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include <CoreFoundation/CoreFoundation.h>

namespace {

// Path texts go into HLXFileRef, and the tests compare the items, protocol and error text that
// come out with tables of expected values; the rendering tests go the other way, from hand-made
// item lists back to text. Items are held in an escaped form, with %2F, %5C and %25 standing for
// characters that would otherwise read as delimiters or escapes, and much of the checking is about
// when these are added or taken away. The expectations rest on two mounted volumes, Boot at / and
// Data at /media/Data. A loop prints the row's text with most checks, so a failure points to its
// row.
struct ParseCase {
  const char *text;
  const char *protocol;
  const char *items;
};

// A first item that names a mounted volume selects that volume, and other absolute paths fall
// under Boot: /Data/x gives Volumes, Data, x, while /media/Data/x stays a plain Boot path. The
// word Volumes is matched without regard to case and stored in one spelling, but the volume name
// after it keeps the caller's, as /volumes/data/x shows.
TEST_F(FileRefTest, ParsesEveryPathForm) {
  // Below a volume, ".." is resolved at once and stops at the volume: /a/../../b gives Volumes,
  // Boot, b. Below "~" it is kept as an item, so ~/a/../b has four items. Only a lone "~" item
  // means home; "~x" is an ordinary name under Boot.
  const ParseCase cases[] = {
      {"/Users/me/a.txt", "", "Volumes, Boot, Users, me, a.txt"},
      {"/Volumes/Data/x", "", "Volumes, Data, x"},
      {"/volumes/data/x", "", "Volumes, data, x"},
      {"/Data/x", "", "Volumes, Data, x"},
      {"/media/Data/x", "", "Volumes, Boot, media, Data, x"},
      {"filemac:/Boot/Users/me", "filemac", "Volumes, Boot, Users, me"},
      {"FILEMAC:/Data/x", "FILEMAC", "Volumes, Data, x"},
      {"Boot:Users:me:a/b.txt", "", "Volumes, Boot, Users, me, a%2Fb.txt"},
      {"~/Documents/../x", "", "~, Documents, .., x"},
      {"~/a/../b", "", "~, a, .., b"},
      {"~", "", "~"},
      {"~/", "", "~"},
      {"~x", "", "Volumes, Boot, ~x"},
      {"/a/b/../c", "", "Volumes, Boot, a, c"},
      {"/a/../../b", "", "Volumes, Boot, b"},
      {"/a/./b//c/", "", "Volumes, Boot, a, b, c"},
      {"\\\\srv\\share\\f.txt", "", "Network, srv, share, f.txt"},
      {"/Network/srv/share", "", "Network, srv, share"},
      {"//srv", "", "Network, srv"},
      {"/", "", "Volumes, Boot"},
      {"/Volumes", "", ""},
      {"/Volumes/", "", ""},
      {"/.", "", ""},
      {"filewin:/D:/x", "filewin", "Volumes, Boot, D, x"},
      {"D:\\dir\\a%b", "", "Volumes, Boot, D, dir, a%25b"},
      {"/tmp/a:b", "", "Volumes, Boot, tmp, a%2Fb"},
      {"/tmp/x%2fy\\z", "", "Volumes, Boot, tmp, x%2Fy%5Cz"},
      {"relative/name", "", "Volumes, Boot, relative, name"},
      {"file:relative", "file", "Volumes, Boot, relative"},
  };
  for (const ParseCase &test : cases) {
    // A new reference for each row keeps a protocol or error from one row out of the next.
    HLXFileRef reference;
    EXPECT_TRUE(reference.parsePath(u(test.text))) << test.text;
    // Defined does not mean that there are items: /Volumes parses successfully to an empty list.
    EXPECT_TRUE(reference.defined()) << test.text;
    EXPECT_EQ(utf8(reference.protocol()), test.protocol) << test.text;
    EXPECT_EQ(itemsOf(reference), test.items) << test.text;
    EXPECT_TRUE(reference.errorString().empty()) << test.text;
  }
}

TEST_F(FileRefTest, ParseFailuresLeaveTheReferenceUndefined) {
  // The texts are std::string because two rows hold a NUL. The explicit lengths 9 and 7 count it
  // in; a plain literal would end at the NUL and parse as a good path.
  const std::pair<std::string, const char *> cases[] = {
      {"", "No path or file name was specified."},
      {"file:", "No path or file name was specified."},
      {"IMAGEWIN:", "No path or file name was specified."},
      {"//", "UNC Path does not appear to be complete (missing server name and share name)."},
      {std::string("/tmp/a\0/b", 9), "A path cannot hold a NUL character."},
      {std::string("file:a\0", 7), "A path cannot hold a NUL character."},
  };
  for (const auto &[text, message] : cases) {
    // The reference starts out defined, so the later check shows that a failed parse withdraws the
    // earlier result.
    HLXFileRef reference(u("/a"));
    ASSERT_TRUE(reference.defined());
    EXPECT_FALSE(reference.parsePath(u(text))) << text;
    EXPECT_FALSE(reference.defined()) << text;
    EXPECT_EQ(utf8(reference.errorString()), message) << text;
  }
}

// The variable must be set before this runs, since std::string cannot be built from the null that
// getenv returns for an unset name.
bool frontDatabaseInTree(HLXFileRef *reference) {
  return reference->parsePath(u(std::string(getenv("TBX_TEST_FRONT_DATABASE"))));
}
bool applicationInTree(HLXFileRef *reference) {
  return reference->parsePath(u(std::string(getenv("TBX_TEST_APPLICATION"))));
}
// Returning false reports that there is no such location, which sends the parser on to its next
// choice.
bool noLocation(HLXFileRef *) {
  return false;
}

// The order of choice is the front database's folder, then the application's folder, then the root
// of Boot. The test takes the locations away one at a time to reach each step.
TEST_F(FileRefTest, RelativeHostPathsCountFromTheFrontDatabaseThenTheApplication) {
  scratch.set("TBX_TEST_FRONT_DATABASE", "/srv/db/Contacts.tbx");
  scratch.set("TBX_TEST_APPLICATION", "/opt/Tabrix/Tabrix.app");
  HLXFileRefLocations &locations = hlxFileRefLocations();
  // The locations are shared by the whole process and changed through a reference, so a copy is
  // kept and put back at the end. The checks in between are EXPECT, not ASSERT, so that a failing
  // one still reaches the restoring line.
  const HLXFileRefLocations saved = locations;
  locations.frontDatabaseLocation = frontDatabaseInTree;
  locations.tbAppLocation = applicationInTree;
  HLXFileRef reference;
  // The database's own file name is dropped first: /srv/db/Contacts.tbx gives the folder /srv/db,
  // and sub/r.pdf is added to that.
  EXPECT_TRUE(reference.parsePath(u("file:sub/r.pdf")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, srv, db, sub, r.pdf");
  EXPECT_EQ(utf8(reference.protocol()), "file");
  // The ".." takes db off srv, db and leaves srv, up.png. The backslash counts as a delimiter
  // here.
  EXPECT_TRUE(reference.parsePath(u("imagewin:..\\up.png")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, srv, up.png");
  // Without a protocol a relative text counts from the root.
  EXPECT_TRUE(reference.parsePath(u("sub/r.pdf")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, sub, r.pdf");
  locations.frontDatabaseLocation = noLocation;
  // With no front database the application's folder serves: Tabrix.app is dropped and clip.mov
  // lands in /opt/Tabrix.
  EXPECT_TRUE(reference.parsePath(u("movie:clip.mov")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, opt, Tabrix, clip.mov");
  locations.tbAppLocation = noLocation;
  EXPECT_TRUE(reference.parsePath(u("movie:clip.mov")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, clip.mov");
  locations = saved;
}

TEST_F(FileRefTest, EscapesNamesOnce) {
  // One delimiter is chosen for the whole text and the others become part of names: "a:b/c" splits
  // at the colon and gives a/b%2Fc, while "a\b/c" splits at the backslash. Existing escapes are
  // kept, with their hex digits in upper case, but only %2F, %5C and %25 count as escapes; the
  // percent sign of %41 is itself escaped, giving %2541.
  const std::pair<const char *, const char *> normalized[] = {
      {"x%2fy", "x%2Fy"},   {"D:\\a%b", "D/a%25b"},      {"/D:/x", "/D/x"},
      {"a:b/c", "a/b%2Fc"}, {"/a:b\\c", "/ab%5Cc"},      {"a\\b/c", "a/b%2Fc"},
      {"50%", "50%25"},     {"%25%5c%2F", "%25%5C%2F"},  {"C:/x", "C/x"},
      {"plain", "plain"},   {"/ab:c", "/ab%2Fc"},        {"%41", "%2541"},
      {"a%5", "a%255"},     {"C:\\t:x\\y", "C/t%2Fx/y"},
  };
  // A one-letter first item followed by ":" is read as a drive letter ("/a:b" loses the colon).
  for (const auto &[text, expected] : normalized) {
    ucstring path = u(text);
    HLXFileRef::normalizePathDelimiters(&path);
    EXPECT_EQ(utf8(path), expected) << text;
  }
  // Here the text is a single name, so nothing in it is a delimiter: both slashes are escaped,
  // while a colon stays as it is, unlike in normalizePathDelimiters.
  const std::pair<const char *, const char *> names[] = {
      {"a%2Fb", "a%2Fb"},    {"50%", "50%25"}, {"a/b", "a%2Fb"},
      {"a\\b:c", "a%5Cb:c"}, {"%2f", "%2F"},   {"", ""},
  };
  for (const auto &[text, expected] : names) {
    ucstring name = u(text);
    HLXFileRef::encodeSlashes(&name);
    EXPECT_EQ(utf8(name), expected) << text;
    HLXFileRef reference;
    // Adding an item must escape exactly as encodeSlashes does, and it also makes the new
    // reference defined, even for an empty name.
    reference.addItem(u(text));
    EXPECT_TRUE(reference.defined());
    EXPECT_EQ(itemsOf(reference), expected) << text;
  }
  // A character from the private-use area is a name's own and survives the escaping.
  ucstring privateUse = u("a\xEF\x80\x80%b");
  HLXFileRef::normalizePathDelimiters(&privateUse);
  EXPECT_EQ(utf8(privateUse), "a\xEF\x80\x80%25b");
  // Null is accepted by both calls; the check is simply that they return.
  HLXFileRef::normalizePathDelimiters(nullptr);
  HLXFileRef::encodeSlashes(nullptr);
}

TEST_F(FileRefTest, ExtractsNamesAndExtensions) {
  EXPECT_EQ(utf8(HLXFileRef::extractFileName(u("/a/b/c.txt"))), "c.txt");
  // The name comes back in stored form, with the slash inside it still escaped, and not in the
  // form used on disk.
  EXPECT_EQ(utf8(HLXFileRef::extractFileName(u("Boot:dir:a/b.txt"))), "a%2Fb.txt");
  EXPECT_EQ(utf8(HLXFileRef::extractFileName(u("C:\\dir\\x.pdf"))), "x.pdf");
  EXPECT_EQ(utf8(HLXFileRef::extractFileName(u("name"))), "name");
  EXPECT_EQ(utf8(HLXFileRef::extractFileName(u(""))), "");
  EXPECT_EQ(utf8(HLXFileRef::extractFileExtension(u("a.tar.gz"))), ".gz");
  EXPECT_EQ(utf8(HLXFileRef::extractFileExtension(u("README"))), "");
  // The extension runs from the last dot to the end of the text without regard to delimiters, so a
  // caller who has a path must extract the file name first.
  EXPECT_EQ(utf8(HLXFileRef::extractFileExtension(u("dir.d/file"))), ".d/file");
}

TEST_F(FileRefTest, ItemOperationsKeepTheRoot) {
  // The root is two items long for Volumes and Network and one for "~". Removal stops there, so
  // //srv/share shrinks to Network, srv and then no further.
  const std::pair<const char *, const char *> removals[] = {
      {"/Volumes/Data", "Volumes, Data"},
      {"~", "~"},
      {"~/a", "~"},
      {"//srv/share", "Network, srv"},
      {"//srv", "Network, srv"},
      {"/Volumes/Data/x", "Volumes, Data"},
  };
  for (const auto &[text, expected] : removals) {
    HLXFileRef reference(u(text));
    reference.removeLastItem();
    EXPECT_EQ(itemsOf(reference), expected) << text;
  }
  // A list built with addItem has no root in front and can be emptied completely.
  HLXFileRef plain;
  plain.addItem(u("x"));
  plain.addItem(u("y"));
  plain.removeLastItem();
  EXPECT_EQ(itemsOf(plain), "x");
  plain.removeLastItem();
  EXPECT_EQ(itemsOf(plain), "");

  // An item that belongs to the root is not handed out as a last item: //srv gives an empty text,
  // //srv/share gives share.
  const std::pair<const char *, const char *> lastItems[] = {
      {"/Volumes/Data", ""}, {"/Volumes/Data/a%2Fb", "a:b"}, {"~", ""}, {"~/x%25y", "x%y"},
      {"//srv", ""},         {"//srv/share", "share"},
  };
  for (const auto &[text, expected] : lastItems) {
    HLXFileRef reference(u(text));
    EXPECT_EQ(utf8(reference.getLastItem(pathStylePOSIX)), expected) << text;
  }
  // One name with all three escapes shows how the styles differ. POSIX turns %2F into a colon,
  // Windows replaces both slashes with "-", and the host style decodes only %5C, leaving %2F and
  // %25 escaped.
  HLXFileRef named(u("/tmp/a%2Fb%5Cc%25d"));
  EXPECT_EQ(utf8(named.getLastItem(pathStyleStored)), "a%2Fb%5Cc%25d");
  EXPECT_EQ(utf8(named.getLastItem(pathStylePOSIX)), "a:b\\c%d");
  EXPECT_EQ(utf8(named.getLastItem(pathStyleWindows)), "a-b-c%d");
  EXPECT_EQ(utf8(named.getLastItem(pathStyleHost)), "a%2Fb\\c%25d");

  HLXFileRef undefined;
  HLXFileRef copy(u("filemac:/Data/x"));
  // Assigning from an undefined reference clears the items and the protocol but leaves the target
  // defined, so defined() does not tell whether the source held a path.
  copy.assign(undefined);
  EXPECT_TRUE(copy.defined());
  EXPECT_EQ(itemsOf(copy), "");
  EXPECT_TRUE(copy.protocol().empty());
  HLXFileRef source(u("filemac:/Data/x"));
  // Only the items are carried over; the source's filemac protocol is not.
  copy.assign(source);
  EXPECT_EQ(itemsOf(copy), "Volumes, Data, x");
  EXPECT_TRUE(copy.protocol().empty());
}

TEST_F(FileRefTest, AppendParsesTheJoinedPath) {
  HLXFileRef reference(u("/Volumes/Data/x"));
  // The joined path is parsed again, so ".." removes the y just added. The colon is part of a name
  // because the slash is the delimiter, which gives z%2Fw.
  EXPECT_TRUE(reference.append(u("y/../z:w")));
  EXPECT_EQ(itemsOf(reference), "Volumes, Data, x, z%2Fw");
  HLXFileRef home(u("~/a"));
  EXPECT_TRUE(home.append(u("../b")));
  EXPECT_EQ(itemsOf(home), "~, a, .., b");
  HLXFileRef network(u("//srv/share"));
  // The backslash splits the appended text, though in a path that starts with a slash it would be
  // escaped to %5C: the added part is read with its own delimiter.
  EXPECT_TRUE(network.append(u("dir\\f.txt")));
  EXPECT_EQ(itemsOf(network), "Network, srv, share, dir, f.txt");
  HLXFileRef undefined;
  // Appending to an undefined reference parses the text as if it stood alone, so it starts at
  // Boot.
  EXPECT_TRUE(undefined.append(u("x/y")));
  EXPECT_EQ(itemsOf(undefined), "Volumes, Boot, x, y");
  HLXFileRef withProtocol(u("filemac:/Data/x"));
  // Append drops the protocol, so a caller who needs it must keep it and set it again.
  EXPECT_TRUE(withProtocol.append(u("y")));
  EXPECT_TRUE(withProtocol.protocol().empty());
}

// The items are in stored form. With withLast false the last item is left out, which gives the
// folder of a file.
struct RenderCase {
  std::vector<const char *> items;
  const char *protocol;
  bool withLast;
  const char *stored;
  const char *posix; // "HOME" stands for the home folder
  const char *host;  // "HOME" likewise
};

TEST_F(FileRefTest, RendersEveryStyle) {
  const std::string home = scratch.home().string();
  // The POSIX column puts a volume's mount point in place of its name, so Data becomes
  // /media/Data, found without regard to case. It also resolves the ".." that the stored form
  // keeps after "~". An item x%252F is decoded once only, to x%2F, and not further to a colon.
  const RenderCase cases[] = {
      {{"Volumes", "Boot", "Users", "me", "a%2Fb.txt"},
       "filemac",
       true,
       "/Volumes/Boot/Users/me/a%2Fb.txt",
       "/Users/me/a:b.txt",
       "filemac:/Boot/Users/me/a%2Fb.txt"},
      {{"Volumes", "Boot", "Users", "me", "a%2Fb.txt"},
       "",
       false,
       "/Volumes/Boot/Users/me",
       "/Users/me",
       "/Boot/Users/me"},
      {{"Volumes", "Data", "x"}, "", true, "/Volumes/Data/x", "/media/Data/x", "//media/Data/x"},
      {{"Volumes", "Data", "x"}, "", false, "/Volumes/Data", "/media/Data", "//media/Data"},
      {{"Volumes", "Boot", "x"}, "", false, "/Volumes/Boot", "/", "/Boot"},
      {{"~", "Documents", "..", "x"}, "", true, "~/Documents/../x", "HOME/x", "/BootHOME/x"},
      {{"~"}, "", true, "~", "HOME", "/BootHOME"},
      {{"~", "..", "..", "x"}, "", true, "~/../../x", "PARENT2/x", "/BootPARENT2/x"},
      {{"Network", "srv", "share", "f.txt"},
       "filewin",
       true,
       "/Network/srv/share/f.txt",
       "/srv/share/f.txt",
       "filewin:/srv/share/f.txt"},
      {{"Network", "srv"}, "", true, "/Network/srv", "/srv", "/srv"},
      {{"Network", "srv"}, "", false, "/Network", "/srv", "/"},
      {{"Network", "srv"}, "image", false, "/Network", "/srv", "image:/"},
      {{"Volumes", "Boot"}, "", true, "/Volumes/Boot", "/", "/Boot"},
      {{}, "", true, "/", "/", "/"},
      {{"Volumes", "Boot", "n%2Fa%5Cb%25c"},
       "",
       true,
       "/Volumes/Boot/n%2Fa%5Cb%25c",
       "/n:a\\b%c",
       "/Boot/n%2Fa\\b%25c"},
      {{"Volumes", "Boot", "x%252F"}, "", true, "/Volumes/Boot/x%252F", "/x%2F", "/Boot/x%252F"},
      // A volume that is not mounted: in POSIX form it stays below /Volumes, where nothing of
      // another volume can be reached.
      {{"Volumes", "Gone", "x"}, "", true, "/Volumes/Gone/x", "/Volumes/Gone/x", "/Gone/x"},
      {{"Volumes", "data", "x"}, "", true, "/Volumes/data/x", "/media/Data/x", "/data/x"},
  };
  // This is the folder two levels above home, where ~/../../x leads.
  const std::string parent2 = scratch.home().parent_path().parent_path().string();
  // Replaces the first occurrence of each mark, which is enough because no row holds a mark twice.
  auto expand = [&](std::string text) {
    for (const auto &[mark, value] : {std::pair<std::string, std::string>{"HOME", home},
                                      std::pair<std::string, std::string>{"PARENT2", parent2}}) {
      const size_t at = text.find(mark);
      if (at != std::string::npos)
        text.replace(at, mark.size(), value);
    }
    return text;
  };
  for (const RenderCase &test : cases) {
    HLXFileRef reference;
    // The reference is filled by hand so that rendering is tested apart from the parser. The flag
    // has to be set, because an undefined reference renders as an empty text, as the end of this
    // test shows.
    reference.setDefined(true);
    for (const char *item : test.items)
      reference.mutablePathList().push_back(u(item));
    reference.mutableProtocol() = u(test.protocol);
    const std::string label = std::string(test.stored) + (test.withLast ? "" : " (folder)");
    EXPECT_EQ(utf8(reference.pathAsString(pathStyleStored, test.withLast)), test.stored) << label;
    EXPECT_EQ(utf8(reference.pathAsString(pathStylePOSIX, test.withLast)), expand(test.posix))
        << label;
    EXPECT_EQ(utf8(reference.pathAsString(pathStyleHost, test.withLast)), expand(test.host))
        << label;
    // Windows style gives an empty text for each of these rows, as does a style value outside the
    // enumeration; neither falls back to another style.
    EXPECT_EQ(utf8(reference.pathAsString(pathStyleWindows, test.withLast)), "") << label;
    EXPECT_EQ(utf8(reference.pathAsString(static_cast<HLXFileRefPathStyle>(7), true)), "");
  }
  HLXFileRef undefined;
  EXPECT_EQ(utf8(undefined.pathAsString(pathStylePOSIX, true)), "");
}

// Stored text must survive parsing unchanged: the 50%25 in the list must not grow to 50%2525, and
// the ".." after "~" must stay. Only the items are compared, not the protocol.
TEST_F(FileRefTest, StoredFormParsesBackToTheSameItems) {
  for (const char *text : {"/Volumes/Data/x/y", "~/a/../b", "//srv/share/a%2Fb", "/tmp/50%25",
                           "/Volumes/Boot/a%5Cb", "filewin:C:\\tmp:C:\\t\\n.txt"}) {
    HLXFileRef reference(u(text));
    HLXFileRef again(reference.pathAsString(pathStyleStored, true));
    EXPECT_EQ(itemsOf(again), itemsOf(reference)) << text;
  }
}

TEST_F(FileRefTest, DecodesAndEndsPaths) {
  struct {
    HLXFileRefPathStyle style;
    const char *expected;
  } cases[] = {{pathStyleStored, "a%5Cb%2Fc%25d%252F"},
               {pathStylePOSIX, "a\\b:c%d%2F"},
               {pathStyleWindows, "a-b-c%d%2F"},
               {pathStyleHost, "a\\b%2Fc%25d%252F"}};
  // Each escape is decoded once: %252F becomes %2F in POSIX style and stops there. Decoding %25
  // first and %2F in a second pass would wrongly turn it into a colon.
  for (const auto &test : cases) {
    ucstring text = u("a%5Cb%2Fc%25d%252F");
    HLXFileRef::decodeSlashes(&text, test.style);
    EXPECT_EQ(utf8(text), test.expected) << test.style;
  }
  HLXFileRef::decodeSlashes(nullptr, pathStylePOSIX);
  ucstring empty;
  // An empty text still receives the delimiter, while a text that already ends in one is not given
  // a second.
  HLXFileRef::addEndingPathDelimiter(&empty, pathStyleWindows);
  EXPECT_EQ(utf8(empty), "\\");
  ucstring ended = u("/a/");
  HLXFileRef::addEndingPathDelimiter(&ended, pathStylePOSIX);
  EXPECT_EQ(utf8(ended), "/a/");
  ucstring open = u("/a");
  HLXFileRef::addEndingPathDelimiter(&open, pathStyleHost);
  EXPECT_EQ(utf8(open), "/a/");
  HLXFileRef::addEndingPathDelimiter(&open, static_cast<HLXFileRefPathStyle>(9));
  EXPECT_EQ(utf8(open), "/a/");
  HLXFileRef::addEndingPathDelimiter(nullptr, pathStylePOSIX);
}

TEST_F(FileRefTest, ReferencesFromURLs) {
  // These are real POSIX paths, so a colon is stored as %2F and a percent sign is always escaped:
  // a literal %2F in a name becomes %252F. A volume below /Volumes is accepted even if it is not
  // mounted, as Other shows.
  const std::pair<const char *, const char *> cases[] = {
      {"/", "Volumes, Boot"},
      {"/media/Data/x", "Volumes, Boot, media, Data, x"},
      {"/Volumes/Data/x", "Volumes, Data, x"},
      {"/Volumes/Other/x", "Volumes, Other, x"},
      {"/tmp/a:b%2F\\c/", "Volumes, Boot, tmp, a%2Fb%252F%5Cc"},
  };
  for (const auto &[path, expected] : cases) {
    CFStringRef pathString = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, pathString, kCFURLPOSIXPathStyle, false);
    // The reference starts with a protocol and an old error to show that set replaces the items
    // and clears the error but keeps the protocol, unlike assign and append.
    HLXFileRef reference(u("filemac:/x"));
    reference.mutableErrorString() = u("old");
    EXPECT_TRUE(reference.set(url)) << path;
    EXPECT_TRUE(reference.defined());
    EXPECT_TRUE(reference.errorString().empty());
    EXPECT_EQ(utf8(reference.protocol()), "filemac");
    EXPECT_EQ(itemsOf(reference), expected) << path;
    // Both objects come from Core Foundation Create functions, so this code owns them and must
    // release them.
    CFRelease(url);
    CFRelease(pathString);
  }
  HLXFileRef reference;
  ucstringlist home;
  reference.getUserPath(&home);
  EXPECT_EQ(utf8(stringlistJoinWithString(home, u(", "))), homeItems());
  reference.getUserPath(nullptr);
}

// A path is valid if it exists or if its parent folder does, so a file about to be created passes:
// missing.txt is valid, missing/x.txt is not.
TEST_F(FileRefTest, ValidityIsExistenceOrAnExistingParent) {
  std::filesystem::create_directories(tree() + "/folder");
  tbx_test::writeFile(tree() + "/file.txt", "x");
  struct {
    std::string path;
    bool valid, isDir, isFile;
  } cases[] = {
      {tree() + "/folder", true, true, false},
      {tree() + "/file.txt", true, false, true},
      {tree() + "/missing.txt", true, false, false},
      {tree() + "/missing/x.txt", false, false, false},
      {"/no-such-item-below-the-root", true, false, false},
      {"/", true, true, false},
  };
  for (const auto &test : cases) {
    HLXFileRef reference(u(test.path));
    // Both flags start as true, so a false afterwards proves that the call wrote them.
    bool isDir = true;
    bool isFile = true;
    EXPECT_EQ(reference.isValid(&isDir, &isFile), test.valid) << test.path;
    EXPECT_EQ(isDir, test.isDir) << test.path;
    EXPECT_EQ(isFile, test.isFile) << test.path;
    EXPECT_EQ(reference.isValid(), test.valid) << test.path;
  }
  HLXFileRef undefined;
  bool isDir = true;
  // The flag is written even for an undefined reference, and either pointer may be null.
  EXPECT_FALSE(undefined.isValid(&isDir, nullptr));
  EXPECT_FALSE(isDir);
}

TEST_F(FileRefTest, FindsUniqueFileNames) {
  HLXFileRef folder(treePath());
  // A free name comes back unchanged; a number is added only when the name is taken.
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("report.pdf"), 0)), "report.pdf");
  tbx_test::writeFile(tree() + "/report.pdf", "");
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("report.pdf"), 0)), "report1.pdf");
  // The second argument is the number of digits: 2 gives report01.pdf, while 0 uses as many as the
  // number needs.
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("report.pdf"), 2)), "report01.pdf");
  // A folder with the candidate's name counts as taken too, so the search moves on to 2.
  std::filesystem::create_directories(tree() + "/report1.pdf");
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("report.pdf"), 0)), "report2.pdf");
  tbx_test::writeFile(tree() + "/x.txt", "");
  for (int n = 1; n <= 9; ++n)
    tbx_test::writeFile(tree() + "/x" + std::to_string(n) + ".txt", "");
  // With one digit only 1 to 9 can be tried, and all are taken. The result is an empty text, which
  // callers must check for before using it as a name.
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("x.txt"), 1)), "");
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("x.txt"), 0)), "x10.txt");
  // The request a/b is found as a:b on disk, and the result is given in stored form. There is no
  // extension, so the number goes to the end.
  tbx_test::writeFile(tree() + "/a:b", "");
  EXPECT_EQ(utf8(folder.findUniqueFileName(u("a/b"), 0)), "a%2Fb1");
}

} // namespace
