// Folder listings compared with what find reports for the same tree, tree removal with and
// without the folders, symbolic links inside trees, and failures that need an unprivileged user.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/PeerProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The setpriv arguments further down spell out the same number. The two must agree, or the child
// would run as a user who does not own the files it works on.
const uid_t unprivilegedUser = 65534;

// Builds a tree with the kinds of items a listing can get wrong, and brings both find's output and
// the listing's records into sorted lines of text that can be compared directly.
class FileRefListingTest : public FileRefTest {
protected:
  // list/: a.txt, .hidden, "b c.txt", "colon:name", empty/, sub/ (x.bin, deeper/y), a link to a
  // file, a link to a folder outside the tree, a dangling link; outside/ holds keep.txt.
  void makeTree() {
    // Starts from nothing, so that a test which removes the tree can build it again for its next
    // round.
    fs::remove_all(tree());
    fs::create_directories(tree() + "/list/empty");
    fs::create_directories(tree() + "/list/sub/deeper");
    fs::create_directories(tree() + "/outside");
    tbx_test::writeFile(tree() + "/list/a.txt", "abc");
    tbx_test::writeFile(tree() + "/list/.hidden", "hidden!");
    tbx_test::writeFile(tree() + "/list/b c.txt", "");
    tbx_test::writeFile(tree() + "/list/colon:name", "c");
    // A size unlike those of the other files, so a size put on the wrong record shows up.
    tbx_test::writeFile(tree() + "/list/sub/x.bin", std::string(4099, 'x'));
    tbx_test::writeFile(tree() + "/list/sub/deeper/y", "yy");
    tbx_test::writeFile(tree() + "/outside/keep.txt", "keep");
    fs::create_symlink(tree() + "/list/a.txt", tree() + "/list/file-link");
    fs::create_directory_symlink(tree() + "/outside", tree() + "/list/folder-link");
    // The target is not created anywhere, so this link can be listed only by looking at the link
    // itself.
    fs::create_symlink(tree() + "/nothing-here", tree() + "/list/dangling");
    // The first entry is the access time, the second the modification time. A fixed moment in the
    // past cannot be mistaken for the time at which the tree was built.
    struct timeval times[2] = {{1500000000, 0}, {1500000000, 0}};
    utimes((tree() + "/list/a.txt").c_str(), times);
  }

  // find's lines for the tree, sorted.
  std::vector<std::string> find(const std::string &folder, const std::vector<std::string> &tests,
                                const std::string &format) {
    // With -mindepth 1 find leaves out the folder it starts from, as the listings do.
    std::vector<std::string> arguments = {"find", folder, "-mindepth", "1"};
    // find works through its expression from left to right, so the tests have to stand before
    // -printf; behind it they would no longer hold back any line.
    arguments.insert(arguments.end(), tests.begin(), tests.end());
    arguments.insert(arguments.end(), {"-printf", format});
    const tbx_test::PeerResult result = tbx_test::runPeer(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::vector<std::string> lines;
    std::istringstream stream(result.output);
    // Output is split at line breaks, so this helper suits only trees whose names contain none.
    // The test with such names calls it after they have been removed.
    for (std::string line; std::getline(stream, line);)
      lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The records as "relative-path type size seconds" lines, the sub-folders' "Items" included.
  static void flatten(const HLXVariableArray &records, const std::string &prefix,
                      std::vector<std::string> *lines) {
    // Appends to the caller's lines without clearing them, which lets the recursion gather the
    // whole tree in one list. A field a record lacks keeps its placeholder, so a folder gives a
    // line such as "sub dir - 1500000000".
    for (const HLXVariable &record : records.variableArray()) {
      EXPECT_EQ(record.type(), varTypeArray);
      const std::string path = prefix + utf8(record.name());
      std::string type = "?";
      std::string size = "-";
      std::string seconds = "-";
      for (const HLXVariable &field : record.arrayValue().variableArray()) {
        const std::string name = utf8(field.name());
        if (name == "Type")
          type = utf8(field.stringValue());
        else if (name == "Size")
          size = std::to_string(field.integerValue());
        else if (name == "ModDate")
          seconds = std::to_string(field.timestampValue().seconds());
        else if (name == "Items")
          flatten(field.arrayValue(), path + "/", lines);
      }
      // A folder's own line comes after those of its contents, because "Items" is followed while
      // its fields are read. Callers sort the lines before comparing them.
      lines->push_back(path + " " + type + " " + size + " " + seconds);
    }
  }
};

// Covers the hidden file, the name with a blank, the name with a colon and the three links, each
// of which find reports under the same text.
TEST_F(FileRefListingTest, NameListingEqualsFind) {
  makeTree();
  HLXFileRefEx folder(treePath("list"));
  ucstringlist names;
  // Planted to prove that the listing replaces what the list held; if it only appended, "stale"
  // would be one name more than find reports.
  names.push_back(u("stale"));
  ASSERT_TRUE(folder.listItems(&names, pathStylePOSIX)) << utf8(folder.errorString());
  std::vector<std::string> listed;
  for (const ucstring &name : names)
    listed.push_back(utf8(name));
  // Neither side promises an order, so both are sorted.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, find(tree() + "/list", {"-maxdepth", "1"}, "%f\\n"));

  // An empty folder is a success with no names. The list still holds those of the first listing,
  // so it must also be emptied here.
  HLXFileRefEx empty(treePath("list/empty"));
  EXPECT_TRUE(empty.listItems(&names, pathStyleStored));
  EXPECT_TRUE(names.empty());
}

// find does not follow links by default, so its output has a line for folder-link but none for the
// keep.txt behind it. A listing that went through the link would have a line too many.
TEST_F(FileRefListingTest, RecursiveRecordsEqualFindWithoutDescendingThroughLinks) {
  makeTree();
  HLXFileRefEx folder(treePath("list"));
  HLXVariableArray records;
  // 31 sets the five lowest bits, among them the 2 and 4 that the flat listing below asks for.
  ASSERT_TRUE(folder.listItems(&records, true, 31, pathStylePOSIX)) << utf8(folder.errorString());
  std::vector<std::string> lines;
  flatten(records, "", &lines);
  std::sort(lines.begin(), lines.end());
  // Links are listed as files with their own size (find's %y "l"); folders carry no size.
  std::vector<std::string> expected = find(tree() + "/list", {}, "%P\\t%y\\t%s\\t%T@\\n");
  // Rewrites each of find's lines in the form flatten gives: for a.txt the path, "f", 3 and
  // 1500000000 with its fraction become "a.txt file 3 1500000000".
  for (std::string &line : expected) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    // Split at tabs, not blanks, so that "b c.txt" stays one field.
    for (std::string field; std::getline(stream, field, '\t');)
      fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    // Only "d" counts as a folder; files and links both become "file" and keep their size.
    const bool folder = fields[1] == "d";
    // Dates keep milliseconds, rounded to the nearest: a time in the last half millisecond of a
    // second is the next second.
    const long long seconds =
        static_cast<long long>(std::floor(std::nearbyint(std::stod(fields[3]) * 1000.0) / 1000.0));
    line = fields[0] + " " + (folder ? "dir" : "file") + " " + (folder ? "-" : fields[2]) + " " +
           std::to_string(seconds);
  }
  // Sorted once more, since the rewritten lines may fall in another order than the tab-separated
  // ones did.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  // Every record has a creation date where the file system keeps one.
  for (const HLXVariable &record : records.variableArray()) {
    HLXVariableList::const_iterator created;
    struct statx details {};
    const std::string path = tree() + "/list/" + utf8(record.name());
    // statx can succeed without supplying a creation time, so the mask it returns is checked as
    // well. The flag for not following links makes it describe the link itself, even the dangling
    // one.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &details) == 0 &&
        (details.stx_mask & STATX_BTIME)) {
      EXPECT_TRUE(record.arrayValue().variableWithName(u("CreationDate"), &created)) << path;
    }
  }
  EXPECT_TRUE(fs::exists(tree() + "/outside/keep.txt"));
}

// Asks for type and size only. The folder's record then has just its type, as folders carry no
// size, and dates appear in neither record.
TEST_F(FileRefListingTest, FlatRecordsHoldOnlyTheAskedFields) {
  makeTree();
  HLXFileRefEx folder(treePath("list"));
  HLXVariableArray records;
  ASSERT_TRUE(folder.listItems(&records, false, 2 | 4, pathStyleStored));
  // Four files, the folders empty and sub, and three links make nine; what lies inside sub is not
  // counted in a flat listing.
  EXPECT_EQ(records.variableArray().size(), 9u);
  HLXVariableList::const_iterator sub;
  ASSERT_TRUE(records.variableWithName(u("sub"), &sub));
  std::vector<std::string> fields;
  for (const HLXVariable &field : sub->arrayValue().variableArray())
    fields.push_back(utf8(field.name()) + "=" + utf8(field.variableAsString(lineEndingLF)));
  EXPECT_EQ(fields, (std::vector<std::string>{"Type=dir"}));
  HLXVariableList::const_iterator file;
  ASSERT_TRUE(records.variableWithName(u("a.txt"), &file));
  fields.clear();
  for (const HLXVariable &field : file->arrayValue().variableArray())
    fields.push_back(utf8(field.name()) + "=" + utf8(field.variableAsString(lineEndingLF)));
  EXPECT_EQ(fields, (std::vector<std::string>{"Type=file", "Size=3"}));

  // With neither type nor size asked for, the item still has its record and can be found by name,
  // but the record is empty. The iterator is fetched again because the listing has refilled the
  // records it pointed into.
  ASSERT_TRUE(folder.listItems(&records, false, 1, pathStyleStored));
  ASSERT_TRUE(records.variableWithName(u("a.txt"), &file));
  EXPECT_TRUE(file->arrayValue().variableArray().empty());
}

// Listing names and listing records must report the same text for the same bad reference.
TEST_F(FileRefListingTest, ListingFailures) {
  makeTree();
  struct {
    const char *reference;
    const char *error;
  } cases[] = {
      {"list/a.txt", "Folder is not a folder (it's a file): a.txt"},
      {"list/none", "Folder does not exist: none"},
  };
  for (const auto &test : cases) {
    HLXFileRefEx reference(treePath(test.reference));
    ucstringlist names;
    HLXVariableArray records;
    EXPECT_FALSE(reference.listItems(&names, pathStylePOSIX));
    EXPECT_EQ(utf8(reference.errorString()), test.error);
    EXPECT_FALSE(reference.listItems(&records, true, 31, pathStylePOSIX));
    EXPECT_EQ(utf8(reference.errorString()), test.error);
  }
  // An invalid path is reported in full, beginning with the volume. "Boot" is the name the fixture
  // gives the boot volume.
  HLXFileRefEx invalid(treePath("no/such/folder"));
  ucstringlist names;
  EXPECT_FALSE(invalid.listItems(&names, pathStylePOSIX));
  EXPECT_EQ(utf8(invalid.errorString()),
            "Path is invalid: /Volumes/Boot" + tree() + "/no/such/folder");
  // The folder is a good one, so the missing output list is the only thing that can fail. The
  // casts give the null pointer a type and so say which of the two listings is meant.
  HLXFileRefEx folder(treePath("list"));
  EXPECT_FALSE(folder.listItems(static_cast<ucstringlist *>(nullptr), pathStylePOSIX));
  EXPECT_EQ(utf8(folder.errorString()), "Output item name list is NULL.");
  EXPECT_FALSE(
      folder.listItems(static_cast<HLXVariableArray *>(nullptr), false, 31, pathStylePOSIX));
  EXPECT_EQ(utf8(folder.errorString()), "Output item list is NULL.");
}

// Removal runs once with the folders and once without them. Links count as files here: they go
// even when folders are kept, and the folder behind folder-link must not lose its contents either
// way.
TEST_F(FileRefListingTest, TreeRemovalLeavesNothingOrOnlyTheFolders) {
  for (bool keepFolders : {false, true}) {
    makeTree();
    // Taken before the removal, to compare with the folders that are left afterwards.
    const std::vector<std::string> folders = find(tree() + "/list", {"-type", "d"}, "%P\\n");
    HLXFileRefEx folder(treePath("list"));
    ASSERT_TRUE(folder.removeDirAndFiles(nullptr, keepFolders)) << utf8(folder.errorString());
    EXPECT_TRUE(folder.errorString().empty());
    if (keepFolders) {
      // find fails if its starting folder is missing, and the helper checks its exit code, so this
      // also shows that list itself is still there.
      EXPECT_EQ(find(tree() + "/list", {"-type", "d"}, "%P\\n"), folders);
      EXPECT_EQ(find(tree() + "/list", {"-not", "-type", "d"}, "%P\\n"),
                std::vector<std::string>{});
    } else {
      // symlink_status looks at the item itself, so nothing of that name may be left, not even a
      // link that leads nowhere.
      EXPECT_FALSE(fs::exists(fs::symlink_status(tree() + "/list")));
    }
    // The folder behind the link keeps its files.
    EXPECT_EQ(tbx_test::readFile(tree() + "/outside/keep.txt"), "keep");
    EXPECT_EQ(tbx_test::readFile(tree() + "/outside/keep.txt"), "keep");
  }
}

TEST_F(FileRefListingTest, TreeRemovalOfASubFolderAndItsFailures) {
  makeTree();
  HLXFileRefEx folder(treePath("list"));
  const ucstring sub = u("sub");
  // With a name, only that item below the reference is removed, contents included; its neighbours
  // and the folder referred to stay.
  ASSERT_TRUE(folder.removeDirAndFiles(&sub, false)) << utf8(folder.errorString());
  EXPECT_FALSE(fs::exists(tree() + "/list/sub"));
  EXPECT_TRUE(fs::exists(tree() + "/list/a.txt"));
  struct {
    const char *reference;
    const char *name;
    const char *error;
  } cases[] = {
      {"list", "none", "Folder does not exist: none"},
      {"list/a.txt", "", "Folder is not a Folder (it's a File): a.txt"},
      {"list/a.txt", "x", "Parent Folder is not a Folder (it's a File): a.txt"},
      {"list/none", "", "Folder does not exist: none"},
      {"list/none", "x", "Parent Folder does not exist: none"},
      {"no/such/folder", "", "Path is invalid."},
  };
  // Each of these must fail before anything is removed; a.txt, named by two of the rows, is
  // checked after the loop.
  for (const auto &test : cases) {
    HLXFileRefEx reference(treePath(test.reference));
    const ucstring name = u(test.name);
    EXPECT_FALSE(reference.removeDirAndFiles(*test.name ? &name : nullptr, false));
    EXPECT_EQ(utf8(reference.errorString()), test.error);
  }
  EXPECT_TRUE(fs::exists(tree() + "/list/a.txt"));
  // A reference that is itself a link to a folder: the link goes, the folder's files stay.
  fs::create_directory_symlink(tree() + "/outside", tree() + "/outer-link");
  // With folders kept, the link counts as the folder it leads to and is left standing, and the
  // call still succeeds. Without them the link itself goes. In both cases keep.txt behind it
  // survives.
  HLXFileRefEx link(treePath("outer-link"));
  EXPECT_TRUE(link.removeDirAndFiles(nullptr, true));
  EXPECT_TRUE(fs::is_symlink(tree() + "/outer-link"));
  EXPECT_TRUE(link.removeDirAndFiles(nullptr, false));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree() + "/outer-link")));
  EXPECT_EQ(tbx_test::readFile(tree() + "/outside/keep.txt"), "keep");
}

// Were "%2F" decoded on the way to the disk, "x%2Fy" would turn into a path with a slash and miss
// its file; "50%" ends in what looks like an unfinished escape. That the folder is gone at the end
// proves that each file was reached under its own name.
TEST_F(FileRefListingTest, NamesThatLookLikeEscapesAreRemovedAsThemselves) {
  fs::create_directories(tree() + "/odd");
  tbx_test::writeFile(tree() + "/odd/x%2Fy", "1");
  tbx_test::writeFile(tree() + "/odd/50%", "2");
  tbx_test::writeFile(tree() + "/odd/back\\slash", "3");
  HLXFileRefEx folder(treePath("odd"));
  EXPECT_TRUE(folder.removeDirAndFiles(nullptr, false)) << utf8(folder.errorString());
  EXPECT_FALSE(fs::exists(tree() + "/odd"));
}

// Folders of hostile names: every item is listed under the text of its bytes (Mac Roman where they
// are not UTF-8), blanks and line breaks kept, and removed by those bytes, never by a name that
// could stand for the folder itself.
TEST_F(FileRefListingTest, HostileNamesAreListedAndRemovedByTheirBytes) {
  // 128 names of one byte each, 0x80 to 0xFF. None of them is valid UTF-8 by itself, so each has
  // to be read as Mac Roman.
  std::vector<std::string> everyHighByte;
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    everyHighByte.push_back(std::string(1, static_cast<char>(byte)));
  struct {
    const char *label;
    // The bytes on disk. Literals such as "\x80" "a" are written in two pieces because a hex
    // escape takes in every hex digit that follows, and a and b are hex digits.
    std::vector<std::string> names;
    // The expected texts in UTF-8: byte 0x80 is shown as the two bytes C3 84. Left empty, only the
    // number of different texts is checked.
    std::vector<std::string> shown;
  } cases[] = {
      {"not UTF-8",
       {"\x80"
        "a",
        "\xFF"
        "b"},
       {"\xC3\x84"
        "a",
        "\xCB\x87"
        "b"}},
      {"blanks", {" lead", "trail ", "  "}, {"  ", " lead", "trail "}},
      {"line breaks",
       {"evil\nMacintosh HD:etc:passwd", "\r"},
       {"\r", "evil\nMacintosh HD:etc:passwd"}},
      {"every high byte", everyHighByte, {}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.label);
    const std::string folderPath = tree() + "/hostile";
    fs::create_directories(folderPath + "/sub");
    // The same names go into sub with other contents, so the recursive listing and the removal
    // meet them one level down as well.
    for (const std::string &name : test.names) {
      tbx_test::writeFile(folderPath + "/" + name, "x");
      tbx_test::writeFile(folderPath + "/sub/" + name, "y");
    }
    HLXFileRefEx folder(u(folderPath));
    std::vector<HLXFileRefListEntry> entries;
    ASSERT_TRUE(folder.listEntries(&entries, 31)) << utf8(folder.errorString());
    ucstringlist names;
    ASSERT_TRUE(folder.listItems(&names, pathStylePOSIX));
    // One more than the names, for sub: the last case must give 129 entries.
    ASSERT_EQ(entries.size(), test.names.size() + 1);
    ASSERT_EQ(names.size(), entries.size());
    std::set<std::string> shown;
    for (size_t index = 0; index < entries.size(); ++index) {
      // The two listings are compared by position, so they must agree in their order as well as in
      // their texts.
      EXPECT_EQ(names[index], entries[index].name);
      EXPECT_FALSE(entries[index].name.empty());
      // sub is told apart by its bytes on disk, not by its shown text, and left out of the checks
      // that hold for files only.
      if (entries[index].diskName != "sub") {
        EXPECT_FALSE(entries[index].isFolder);
        EXPECT_EQ(entries[index].size, 1);
        EXPECT_TRUE(entries[index].hasModificationDate);
        shown.insert(utf8(entries[index].name));
      }
    }
    // A set drops duplicates, so an equal count proves that no two names are shown as the same
    // text. If two were, one of the files could not be reached by its name.
    EXPECT_EQ(shown.size(), test.names.size());
    if (!test.shown.empty()) {
      EXPECT_EQ(shown, std::set<std::string>(test.shown.begin(), test.shown.end()));
    }
    // Every name the listing shows reaches its item again.
    for (const std::string &name : shown) {
      HLXFileRef item(u(folderPath + "/" + name));
      EXPECT_TRUE(item.fileExists()) << name << ": " << utf8(item.errorString());
    }
    HLXVariableArray records;
    ASSERT_TRUE(folder.listItems(&records, true, 31, pathStylePOSIX));
    std::vector<std::string> lines;
    flatten(records, "", &lines);
    // Each name has to appear at the top and again inside sub; 128 names need at least 256 lines,
    // and sub adds its own.
    EXPECT_GE(lines.size(), 2 * test.names.size());
    ASSERT_TRUE(folder.removeDirAndFiles(nullptr, true)) << utf8(folder.errorString());
    EXPECT_EQ(find(folderPath, {}, "%P\\n"), std::vector<std::string>{"sub"});
    // sub was emptied by the removal before, so a file is put back to give the full removal a
    // folder with contents to work through.
    tbx_test::writeFile(folderPath + "/sub/" + test.names.front(), "again");
    ASSERT_TRUE(folder.removeDirAndFiles(nullptr, false)) << utf8(folder.errorString());
    EXPECT_FALSE(fs::exists(fs::symlink_status(folderPath)));
  }
}

// The failures below need a user who cannot read a folder; the tests run as root in CI, so they
// run again as an unprivileged user and check from there.
const char *const childVariable = "TBX_FILES_UNREADABLE_CHILD";

// The parent half of a pair: as root it prepares the tree and hands it to another user, then
// starts this same test program again as that user to run FileRefListingChild.
TEST_F(FileRefListingTest, UnreadableFoldersFailAsAnUnprivilegedUser) {
  makeTree();
  fs::create_directories(tree() + "/list/sub/locked");
  tbx_test::writeFile(tree() + "/list/sub/locked/secret", "s");
  if (geteuid() != 0) {
    fs::permissions(tree() + "/list/sub/locked", fs::perms::none);
    GTEST_SKIP() << "runs as root only, where it hands the checks to an unprivileged user";
  }
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  // The child must own the tree, so that only the locked folder can stop it. lchown changes a link
  // itself; following links would fail at the dangling one.
  for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
    lchown(entry.path().c_str(), unprivilegedUser, unprivilegedUser);
  // The iterator gives what lies below the root but not the root itself, so that is handed over
  // separately.
  chown(scratch.root().c_str(), unprivilegedUser, unprivilegedUser);
  // Must come after the loop, which gave this folder away with the rest. Owned by root with mode
  // 0700, it is closed to the child.
  lchown((tree() + "/list/sub/locked").c_str(), 0, 0);
  chmod((tree() + "/list/sub/locked").c_str(), 0700);
  const std::string self = fs::read_symlink("/proc/self/exe");
  // Set before the child starts, as this is how it learns where the tree is and that it is meant
  // to run.
  scratch.set(childVariable, tree());
  const tbx_test::PeerResult result =
      tbx_test::runPeer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                         "--gtest_filter=FileRefListingChild.*"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  // The exit code is not enough: a child that skipped its test, or a filter that matched none,
  // would also end with 0. The summary has to count one passed test.
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  // Looked at from the parent, which as root can see into the locked folder. x.bin lies beside
  // that folder, so it must outlive the failed removal of sub.
  EXPECT_TRUE(fs::exists(tree() + "/list/sub/locked/secret"));
  EXPECT_TRUE(fs::exists(tree() + "/list/sub/x.bin"));
}

TEST(FileRefListingChild, UnreadableFolders) {
  const char *treeFolder = getenv(childVariable);
  // In an ordinary run the variable is not set and the test is skipped; only the parent test
  // provides the tree it needs.
  if (treeFolder == nullptr)
    GTEST_SKIP() << "runs inside UnreadableFoldersFailAsAnUnprivilegedUser only";
  const std::string tree = treeFolder;
  HLXFileRefEx list(u(tree + "/list"));
  HLXVariableArray records;
  // One folder that cannot be read makes the whole recursive listing fail, however much could be
  // listed, and the error gives that folder's full path.
  EXPECT_FALSE(list.listItems(&records, true, 31, pathStylePOSIX));
  EXPECT_TRUE(utf8(list.errorString())
                  .starts_with("Error during recursion: Could not get contents of folder: " + tree +
                               "/list/sub/locked; System Error: "))
      << utf8(list.errorString());
  // The reference to the locked folder can still be made, since its parent is readable; the
  // failure comes only when its contents are asked for.
  HLXFileRefEx locked(u(tree + "/list/sub/locked"));
  ucstringlist names;
  EXPECT_FALSE(locked.listItems(&names, pathStylePOSIX));
  EXPECT_TRUE(utf8(locked.errorString()).starts_with("Could not list items; System Error: "))
      << utf8(locked.errorString());
  // A folder's contents are listed before it is removed, so this removal fails at the listing and
  // puts its own text in front of the listing's error.
  EXPECT_FALSE(locked.removeDirAndFiles(nullptr, false));
  EXPECT_TRUE(utf8(locked.errorString())
                  .starts_with("Could not list files in directory: Could not list items; System "
                               "Error: "))
      << utf8(locked.errorString());
  // The removal of the whole tree stops at the locked folder, after what came before it.
  HLXFileRefEx sub(u(tree + "/list/sub"));
  EXPECT_FALSE(sub.removeDirAndFiles(nullptr, false));
  EXPECT_TRUE(utf8(sub.errorString()).starts_with("Could not remove subdirectory: "))
      << utf8(sub.errorString());
}

} // namespace
