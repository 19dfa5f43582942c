// Existence tests, creation, removal, dates, standard folders, file-name cleaning and sub-folder
// selection, over a small tree: a folder (holding a file and a sub-folder), a file, a missing
// item and an item whose folder is missing too.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

// Fixture for tests that run one HLXFileRef operation against real files and then check three
// things: the return value, the error string kept in the reference, and what is left on disk. The
// tree under tree() is the state they share, so a test either rebuilds it with makeTree() or adds
// the entries it needs itself. Expected error texts are compared in full wherever they do not
// depend on the system.
class FileRefOperationsTest : public FileRefTest {
protected:
  // Deletes the old tree first, so nothing that an earlier table row created or removed carries
  // over into the next one.
  void makeTree() {
    fs::remove_all(tree());
    fs::create_directories(tree() + "/folder/sub");
    tbx_test::writeFile(tree() + "/folder/inner.txt", "inner");
    tbx_test::writeFile(tree() + "/file.txt", "file");
  }
  // The references of the table, by what they name.
  ucstring reference(const std::string &kind) const {
    // Turns the table's words into paths. Only the path is built here, nothing is created, so
    // "missing" stays missing until an operation makes it.
    if (kind == "folder")
      return treePath("folder");
    if (kind == "file")
      return treePath("file.txt");
    if (kind == "missing")
      return treePath("missing");
    // Every other word lands here, including the table's "invalid". The path is well formed, but
    // its parent folder is absent too. Most operations answer that with "Path is invalid.", while
    // createDir creates both levels.
    return treePath("nofolder/missing");
  }
};

// One table row: the call to make, what it is made on, and the answer, error text and disk state
// expected afterwards.
struct OperationCase {
  // Key into the operations map. It is looked up with at(), so a misspelt name throws instead of
  // being skipped.
  const char *operation;
  const char *reference; // folder, file, missing, invalid
  const char *child;     // empty: none
  bool result;
  // The whole error text. An empty string is checked as well and means the operation must leave no
  // error behind.
  const char *error;
  const char *exists; // a path below the tree that must exist afterwards, or ""
  const char *gone;   // a path below the tree that must be gone afterwards, or ""
};

// Runs each row on a fresh tree. With a child name the operation works on that item inside the
// reference, without one on the reference itself.
TEST_F(FileRefOperationsTest, OperationsAnswerByWhatTheReferenceNames) {
  // With a child, the parent is judged first: "file" with "x" complains about file.txt, not x. A
  // slash in a child name does not make a sub-path: "a/b" becomes the single file "a:b" on disk.
  // createDir fills in missing levels above the reference, so "invalid" with "child" makes three
  // folders, yet "missing" with "x" fails and must not create "missing".
  const OperationCase cases[] = {
      {"fileExists", "folder", "", false, "File is not a file (it's a folder): folder", "", ""},
      {"fileExists", "folder", "inner.txt", true, "", "", ""},
      {"fileExists", "folder", "sub", false, "File is not a file (it's a folder): sub", "", ""},
      {"fileExists", "folder", "gone", false, "File does not exist: gone", "", ""},
      {"fileExists", "file", "", true, "", "", ""},
      {"fileExists", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt",
       "", ""},
      {"fileExists", "missing", "", false, "File does not exist: missing", "", ""},
      {"fileExists", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"fileExists", "invalid", "", false, "Path is invalid.", "", ""},
      {"fileExists", "invalid", "x", false, "Path is invalid.", "", ""},

      {"dirExists", "folder", "", true, "", "", ""},
      {"dirExists", "folder", "sub", true, "", "", ""},
      {"dirExists", "folder", "inner.txt", false, "Folder is not a folder (it's a file): inner.txt",
       "", ""},
      {"dirExists", "folder", "gone", false, "Folder does not exist: gone", "", ""},
      {"dirExists", "file", "", false, "Folder is not a folder (it's a file): file.txt", "", ""},
      {"dirExists", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt", "",
       ""},
      {"dirExists", "missing", "", false, "Folder does not exist: missing", "", ""},
      {"dirExists", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"dirExists", "invalid", "", false, "Path is invalid.", "", ""},

      {"createFileAccepting", "missing", "", true, "", "missing", ""},
      {"createFileAccepting", "file", "", true, "", "file.txt", ""},
      {"createFile", "file", "", false, "File already exists: file.txt", "", ""},
      {"createFile", "folder", "", false, "A folder with that name already exists: folder", "", ""},
      {"createFile", "folder", "new.txt", true, "", "folder/new.txt", ""},
      {"createFile", "folder", "a/b", true, "", "folder/a:b", ""},
      {"createFile", "folder", "inner.txt", false, "File already exists: inner.txt", "", ""},
      {"createFileAccepting", "folder", "inner.txt", true, "", "", ""},
      {"createFile", "folder", "sub", false, "A folder with that name already exists: sub", "", ""},
      {"createFile", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt",
       "", ""},
      {"createFile", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"createFile", "invalid", "", false, "Path is invalid.", "", "nofolder"},

      {"createDir", "missing", "", true, "", "missing", ""},
      {"createDir", "invalid", "", true, "", "nofolder/missing", ""},
      {"createDir", "invalid", "child", true, "", "nofolder/missing/child", ""},
      {"createDir", "folder", "", false, "Folder already exists: folder", "", ""},
      {"createDir", "folder", "new", true, "", "folder/new", ""},
      {"createDir", "folder", "sub", false, "Folder already exists: sub", "", ""},
      {"createDir", "folder", "inner.txt", false, "A file with that name already exists: inner.txt",
       "", ""},
      {"createDir", "file", "", false, "A file with that name already exists: file.txt", "", ""},
      {"createDir", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt", "",
       ""},
      {"createDir", "missing", "x", false, "Parent folder does not exist: missing", "", "missing"},

      {"removeFile", "file", "", true, "", "", "file.txt"},
      {"removeFile", "folder", "inner.txt", true, "", "folder", "folder/inner.txt"},
      {"removeFile", "folder", "", false, "File is not a file (it's a folder): folder", "folder",
       ""},
      {"removeFile", "folder", "sub", false, "File is not a file (it's a folder): sub",
       "folder/sub", ""},
      {"removeFile", "folder", "gone", false, "File does not exist: gone", "", ""},
      {"removeFile", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt",
       "file.txt", ""},
      {"removeFile", "missing", "", false, "File does not exist: missing", "", ""},
      {"removeFile", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"removeFile", "invalid", "", false, "Path is invalid.", "", ""},

      {"removeDir", "folder", "sub", true, "", "folder", "folder/sub"},
      {"removeDirContents", "folder", "", true, "", "", "folder"},
      {"removeDir", "folder", "inner.txt", false, "Folder is not a folder (it's a file): inner.txt",
       "folder/inner.txt", ""},
      {"removeDir", "folder", "gone", false, "Folder does not exist: gone", "", ""},
      {"removeDir", "file", "", false, "Folder is not a folder (it's a file): file.txt", "file.txt",
       ""},
      {"removeDir", "file", "x", false, "Parent folder is not a folder (it's a file): file.txt", "",
       ""},
      {"removeDir", "missing", "", false, "Folder does not exist: missing", "", ""},
      {"removeDir", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"removeDir", "invalid", "", false, "Path is invalid.", "", ""},

      {"modificationDate", "missing", "", false, "File or folder does not exist: missing", "", ""},
      {"modificationDate", "missing", "x", false, "Parent folder does not exist: missing", "", ""},
      {"modificationDate", "folder", "gone", false, "Item does not exist: gone", "", ""},
      {"modificationDate", "file", "x", false,
       "Parent folder is not a folder (it's a file): file.txt", "", ""},
      {"modificationDate", "invalid", "", false, "Path is invalid.", "", ""},
      {"creationDate", "missing", "", false, "File or folder does not exist: missing", "", ""},
      {"creationDate", "folder", "gone", false, "Item does not exist: gone", "", ""},
  };
  // Gives calls with different parameters and return types one signature, so the loop can treat
  // them alike. The names ending in Accepting and Contents are the same methods as createFile and
  // removeDir with the flag set to true.
  const std::map<std::string, std::function<bool(HLXFileRef &, const ucstring *)>> operations = {
      {"fileExists", [](HLXFileRef &r, const ucstring *c) { return r.fileExists(c); }},
      {"dirExists", [](HLXFileRef &r, const ucstring *c) { return r.dirExists(c); }},
      {"createFile", [](HLXFileRef &r, const ucstring *c) { return r.createFile(c, false); }},
      {"createFileAccepting",
       [](HLXFileRef &r, const ucstring *c) { return r.createFile(c, true); }},
      {"createDir", [](HLXFileRef &r, const ucstring *c) { return r.createDir(c); }},
      {"removeFile", [](HLXFileRef &r, const ucstring *c) { return r.removeFile(c); }},
      {"removeDir", [](HLXFileRef &r, const ucstring *c) { return r.removeDir(c, false); }},
      {"removeDirContents", [](HLXFileRef &r, const ucstring *c) { return r.removeDir(c, true); }},
      {"modificationDate",
       [](HLXFileRef &r, const ucstring *c) {
         // This call returns a date, not a success flag, and a failure yields the start of 1970.
         // Any date within the first hour of 1 January 1970 therefore counts as failure here.
         const HLXDateTimeComponents when = r.modificationDate(c).decodeDateTime();
         return !(when.year == 1970 && when.month == 1 && when.day == 1 && when.hour == 0);
       }},
      {"creationDate",
       [](HLXFileRef &r, const ucstring *c) {
         // Same test as for the modification date. The table lists only failing rows for
         // creationDate, because success depends on whether the file system keeps birth times.
         const HLXDateTimeComponents when = r.creationDate(c).decodeDateTime();
         return !(when.year == 1970 && when.month == 1 && when.day == 1 && when.hour == 0);
       }},
  };
  for (const OperationCase &test : cases) {
    // Needed for each row, as rows change the tree: after removeDirContents has deleted "folder",
    // the next row would report a missing parent instead of inner.txt being a file.
    makeTree();
    // The this-> is required. The new variable's name is already in scope in its own initializer
    // and hides the member function.
    HLXFileRef reference(this->reference(test.reference));
    // Plants a stale error, so that rows expecting an empty text prove that a successful operation
    // clears it.
    reference.mutableErrorString() = u("left over");
    const ucstring child = u(test.child);
    const std::string label =
        std::string(test.operation) + " " + test.reference + " '" + test.child + "'";
    // An empty child is passed as a null pointer, which selects the reference itself, and not as a
    // pointer to an empty name.
    EXPECT_EQ(operations.at(test.operation)(reference, child.empty() ? nullptr : &child),
              test.result)
        << label;
    EXPECT_EQ(utf8(reference.errorString()), test.error) << label;
    if (*test.exists) {
      EXPECT_TRUE(fs::exists(tree() + "/" + test.exists)) << label;
    }
    if (*test.gone) {
      EXPECT_FALSE(fs::exists(tree() + "/" + test.gone)) << label;
    }
  }
}

// With the accepting flag, createFile succeeds on an existing file without truncating it, and
// creates an absent one with zero bytes.
TEST_F(FileRefOperationsTest, AcceptedFilesAreLeftAlone) {
  makeTree();
  HLXFileRef file(treePath("file.txt"));
  EXPECT_TRUE(file.createFile(nullptr, true));
  EXPECT_EQ(tbx_test::readFile(tree() + "/file.txt"), "file");
  HLXFileRef created(treePath("empty.txt"));
  EXPECT_TRUE(created.createFile(nullptr, true));
  EXPECT_EQ(fs::file_size(tree() + "/empty.txt"), 0u);
}

TEST_F(FileRefOperationsTest, FolderRemovalWithoutContentsAllowsOnlyALoneDSStore) {
  struct {
    std::vector<std::string> contents;
    bool removed;
  } cases[] = {
      {{}, true},         {{".DS_Store"}, true},      {{".DS_Store", "other"}, false},
      {{"other"}, false}, {{"sub/.DS_Store"}, false},
  };
  for (const auto &test : cases) {
    // A refused removal leaves the box in place, so it is cleared before the next case fills it.
    fs::remove_all(tree() + "/box");
    fs::create_directories(tree() + "/box");
    for (const std::string &item : test.contents)
      tbx_test::writeFile(tree() + "/box/" + item, "x");
    HLXFileRef box(treePath("box"));
    EXPECT_EQ(box.removeDir(nullptr, false), test.removed) << test.contents.size();
    EXPECT_EQ(fs::exists(tree() + "/box"), !test.removed);
    if (!test.removed) {
      // Either wording is accepted, with or without a system error. The first is matched only by
      // its beginning, since the system's own text follows it.
      EXPECT_TRUE(
          utf8(box.errorString())
              .starts_with("Could not delete folder (possibly not empty?): box; System Error: ") ||
          utf8(box.errorString()) == "Could not delete folder: box; Unknown error. (Not empty?)")
          << utf8(box.errorString());
      // A refusal must delete nothing. For ".DS_Store" plus "other" this means the .DS_Store must
      // still be there too.
      for (const std::string &item : test.contents)
        EXPECT_TRUE(fs::exists(tree() + "/box/" + item)) << item;
    }
  }
  // The file manager's delegate is cleared again.
  EXPECT_EQ(NSFileManager::defaultManager()->delegate(), nullptr);
}

// The box holds a link to a folder beside it. Removing the box with its contents must delete the
// link itself and leave the link's target and its file untouched.
TEST_F(FileRefOperationsTest, FolderRemovalNeverFollowsLinksOutOfTheTree) {
  fs::create_directories(tree() + "/outside");
  tbx_test::writeFile(tree() + "/outside/keep.txt", "keep");
  fs::create_directories(tree() + "/box");
  fs::create_directory_symlink(tree() + "/outside", tree() + "/box/link");
  HLXFileRef box(treePath("box"));
  EXPECT_TRUE(box.removeDir(nullptr, true));
  EXPECT_FALSE(fs::exists(tree() + "/box"));
  EXPECT_EQ(tbx_test::readFile(tree() + "/outside/keep.txt"), "keep");
}

TEST_F(FileRefOperationsTest, DatesComeFromTheItemOrTheFileItLinksTo) {
  makeTree();
  const std::string file = tree() + "/file.txt";
  // The first entry is the access time, the second the modification time. Only the second has a
  // fraction: 250000 microseconds, which must come back as 250 milliseconds.
  struct timeval times[2] = {{1600000000, 0}, {1600000000, 250000}}; // 2020-09-13 12:26:40.250 UTC
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  // The link is made after the file was dated, so its own modification time is the present.
  // Reading 2020 through it shows that the linked file was asked.
  fs::create_symlink(file, tree() + "/link.txt");
  for (const char *name : {"file.txt", "link.txt"}) {
    HLXFileRef reference(treePath(name));
    const HLXDateTimeComponents when = reference.modificationDate().decodeDateTime();
    EXPECT_EQ(when, (HLXDateTimeComponents{2020, 9, 13, 12, 26, 40, 250})) << name;
    EXPECT_TRUE(reference.errorString().empty());
  }
  HLXFileRef folder(treePath());
  // The same file reached as a child of its folder must give the same year.
  const ucstring name = u("file.txt");
  EXPECT_EQ(folder.modificationDate(&name).decodeDateTime().year, 2020);

  HLXFileRef missing(treePath("missing"));
  // A failed lookup returns exactly the start of 1970, the value by which the table's date
  // operations recognise failure.
  EXPECT_EQ(missing.creationDate().decodeDateTime(),
            (HLXDateTimeComponents{1970, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(utf8(missing.errorString()), "File or folder does not exist: missing");

  HLXFileRef created(treePath("file.txt"));
  const HLXDateTime birth = created.creationDate();
  // Asks the system directly whether this file has a birth time. A zero return is not enough:
  // statx can succeed without supplying the field, and then leaves its bit out of stx_mask.
  struct statx details {};
  const bool hasBirthTime = statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &details) == 0 &&
                            (details.stx_mask & STATX_BTIME);
  // Without birth times creationDate must fail with an error and the 1970 date. The skip returns
  // from the test, so the checks below it do not run.
  if (!hasBirthTime) {
    EXPECT_EQ(utf8(created.errorString()), "Could not get creation date: file.txt; Unknown error.");
    EXPECT_EQ(birth.decodeDateTime().year, 1970);
    GTEST_SKIP() << "the scratch file system keeps no birth times";
  }
  EXPECT_TRUE(created.errorString().empty()) << utf8(created.errorString());
  // utimes cannot set a birth time, so only a lower bound is checked. As the modification date was
  // set to 2020, the bound also shows that the two dates are not mixed up.
  EXPECT_GE(birth.decodeDateTime().year, 2024);
}

TEST_F(FileRefOperationsTest, SystemFolders) {
  const std::string home = scratch.home().string();
  // The second and third paths are replaced below with values from the environment, by index, so
  // the order of these rows matters.
  struct {
    HLXFileRefSystemFolder folder;
    std::string path;
  } cases[] = {
      {systemFolderDesktop, home + "/Desktop"},
      {systemFolderPreferences, scratch.root().string() + "/config/Preferences"},
      {systemFolderApplicationSupport, scratch.root().string() + "/data"},
      {systemFolderTemporary, scratch.temporary().string()},
      {systemFolderLocalApplications, "/usr/share/applications"},
      {systemFolderDocuments, home + "/Documents"},
  };
  const char *configured = getenv("XDG_CONFIG_HOME");
  const char *data = getenv("XDG_DATA_HOME");
  // These must stop the test, because building a std::string from a null pointer is undefined.
  ASSERT_NE(configured, nullptr);
  ASSERT_NE(data, nullptr);
  cases[1].path = std::string(configured) + "/Preferences";
  cases[2].path = data;
  for (const auto &test : cases) {
    // Starts from an unrelated path and an old error, so that both the new path and the cleared
    // error are seen to come from the call.
    HLXFileRef reference(u("/x"));
    reference.mutableErrorString() = u("old");
    EXPECT_TRUE(reference.setToSystemFolder(test.folder)) << test.folder;
    EXPECT_TRUE(reference.errorString().empty());
    EXPECT_EQ(utf8(reference.pathAsString(pathStylePOSIX, true)), test.path) << test.folder;
  }
  HLXFileRef reference(u("/x"));
  // The cast passes a number that setToSystemFolder does not know. The call must fail, repeat the
  // number in its error and keep the old path: /x still splits into "Volumes, Boot, x".
  EXPECT_FALSE(reference.setToSystemFolder(static_cast<HLXFileRefSystemFolder>(6)));
  EXPECT_EQ(utf8(reference.errorString()), "Error getting system folder: Unknown system folder: 6");
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, x");
}

// The folder exists, so the failure comes from its path alone: the unescaped space makes it no
// valid URL. The reference must keep its former path, as with an unknown folder number.
TEST_F(FileRefOperationsTest, TemporaryFolderThatIsNoURLFailsCleanly) {
  fs::create_directories(scratch.root() / "with space");
  scratch.set("TMPDIR", (scratch.root() / "with space").string() + "/");
  HLXFileRef reference(u("/x"));
  EXPECT_FALSE(reference.setToSystemFolder(systemFolderTemporary));
  EXPECT_TRUE(utf8(reference.errorString())
                  .starts_with("Error getting system folder: The temporary folder's path is not a "
                               "valid URL: "))
      << utf8(reference.errorString());
  EXPECT_EQ(itemsOf(reference), "Volumes, Boot, x");
}

TEST_F(FileRefOperationsTest, StripsAndSelects) {
  // The doubled backslash is one character. A colon becomes a dash, while slash, percent sign and
  // backslash become their percent codes 2F, 25 and 5C. The percent sign put in for the slash must
  // not be encoded again, or the result would hold "%252F".
  ucstring name = u("a:b/c%d\\e");
  HLXFileRef::stripSpecialFileNameChars(&name);
  EXPECT_EQ(utf8(name), "a-b%2Fc%25d%5Ce");
  // A null pointer must be tolerated; there is no result to check, only that the call returns.
  HLXFileRef::stripSpecialFileNameChars(nullptr);

  makeTree();
  HLXFileRef reference(treePath("folder"));
  EXPECT_TRUE(reference.selectDirName(u("sub")));
  EXPECT_EQ(utf8(reference.getLastItem(pathStyleStored)), "sub");
  EXPECT_TRUE(reference.defined());
  // The reference now stands on folder/sub, so "none" is looked up there. The failed selection
  // marks the reference undefined, and while that lasts its last item reads as empty.
  EXPECT_FALSE(reference.selectDirName(u("none")));
  EXPECT_FALSE(reference.defined());
  EXPECT_EQ(utf8(reference.errorString()), "Folder does not exist: none");
  EXPECT_EQ(utf8(reference.getLastItem(pathStyleStored)), "");
  // Setting the flag back reveals "sub" again: the failed selection neither added "none" nor
  // dropped the stored path, it only hid it.
  reference.setDefined(true);
  EXPECT_EQ(utf8(reference.getLastItem(pathStyleStored)), "sub");
}

} // namespace
