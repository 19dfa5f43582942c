// Copy, move, rename and delete of one file: the order of the checks with their messages, the
// path forms that reach the same file, where the file lands and that nothing is ever replaced.
#include "mailplugin/filefunctions/FileOperations.h"

#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

// Runs the copy, move, rename and delete implementations on real files in a scratch tree and
// checks the returned error, the result text and the state of the disk. Copy and move share one
// parameterised fixture, where a row of this type supplies the function and the words that differ
// in its messages; rename and delete have plain tests. Each call passes named parameters and gets
// back an error text, empty on success, and a result that copy and move leave without a type when
// they refuse. Because a move consumes its source, the shared tests keep a second copy to compare
// with and to restore from.
struct CopyMoveOperation {
  const char *name;
  Implementation implementation;
  const char *verb;
  const char *failureLeadIn;
  const char *successLeadIn;
  bool move;
};
const CopyMoveOperation kCopyMoveOperations[] = {
    {"copy", File_CopyImp, "copy", "File copy failed: ", "Copied: ", false},
    {"move", File_MoveImp, "move", "File move failed: ", "Moved: ", true},
};

// Each TEST_P below runs once for copy and once for move, with a fresh world and fresh files every
// time.
class CopyMoveTest : public FileFunctionTest,
                     public ::testing::WithParamInterface<CopyMoveOperation> {
protected:
  CopyMoveTest() {
    // The length is given because the text holds a null byte, at which a plain literal would end:
    // 6 + 1 + 4 + 2 makes 13 bytes. The null and the CRLF would expose a copy that treats the file
    // as text.
    writeFile(tree() / "a.txt", std::string("report\0body\r\n", 13));
    // Never passed as a source, so it stays as the reference for the bytes and as the spare after
    // a move.
    writeFile(tree() / "original.txt", std::string("report\0body\r\n", 13));
    fs::create_directories(tree() / "folder");
    fs::create_directories(tree() / "sub");
  }
  CallOutcome run(const std::vector<NamedParameter> &parameters) {
    return callImplementation(GetParam().implementation, parameters);
  }
};

TEST_P(CopyMoveTest, RefusalsComeInTheOrderOfTheChecks) {
  const std::string folderRefusal = std::string("You cannot ") + GetParam().verb +
                                    " folders with this function; you must specify a file.";
  // A missing parent folder makes a path invalid, while a missing file in an existing folder only
  // does not exist. A trailing delimiter in any of the path forms demands an existing folder, so
  // "newfolder/" is not taken as a new file name, and "original.txt/" fails although a file of
  // that name is there.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } cases[] = {
      {{}, "You must specify the source file ('Source' parameter)."},
      {{{"Source", ""}, {"Destination", at("folder")}},
       "You must specify the source file ('Source' parameter)."},
      {{{"Source", at("nofolder/a.txt")}, {"Destination", at("folder")}},
       "Source file is invalid."},
      {{{"Source", "file:"}, {"Destination", at("folder")}}, "Source file is invalid."},
      {{{"Source", at("sub")}, {"Destination", at("folder")}}, folderRefusal},
      {{{"Source", at("none.txt")}, {"Destination", at("folder")}}, "Source file does not exist."},
      // The destination is looked at only once the source has passed.
      {{{"Source", at("none.txt")}}, "Source file does not exist."},
      {{{"Source", at("a.txt")}},
       "You must specify the file destination ('Destination' parameter)."},
      {{{"Source", at("a.txt")}, {"Destination", ""}},
       "You must specify the file destination ('Destination' parameter)."},
      {{{"Source", at("a.txt")}, {"Destination", at("nofolder/b.txt")}},
       "File destination is invalid."},
      {{{"Source", at("a.txt")}, {"Destination", "file:"}}, "File destination is invalid."},
      {{{"Source", at("a.txt")}, {"Destination", "file:exports/"}},
       "File destination does not exist."},
      {{{"Source", at("a.txt")}, {"Destination", at("newfolder/")}},
       "File destination does not exist."},
      {{{"Source", at("a.txt")}, {"Destination", hfsPath(tree() / "newfolder") + ":"}},
       "File destination does not exist."},
      {{{"Source", at("a.txt")}, {"Destination", windowsPath(tree() / "newfolder") + "\\"}},
       "File destination does not exist."},
      {{{"Source", at("a.txt")}, {"Destination", at("original.txt/")}},
       "File destination does not exist."},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = run(test.parameters);
    EXPECT_EQ(outcome.error, test.error);
    // A refusal must leave the result untouched as well as return the message.
    EXPECT_EQ(outcome.result->type(), varTypeNone) << test.error;
    EXPECT_TRUE(fs::exists(tree() / "a.txt")) << test.error;
  }
  EXPECT_TRUE(fs::is_empty(tree() / "folder"));
}

TEST_P(CopyMoveTest, FileLandsInTheFolderOrUnderTheNewNameWithItsBytes) {
  const std::string source = at("a.txt");
  // An existing folder takes the file under its old name, with or without a trailing delimiter;
  // another last part becomes the new name. The answer names the destination in POSIX form without
  // the delimiter, so "Boot:...:folder:" is reported as the plain path of the folder.
  const struct {
    std::string destination;
    std::string landsAt;
    std::string named;
  } cases[] = {
      {at("folder"), "folder/a.txt", at("folder")},
      {at("folder") + "/", "folder/a.txt", at("folder")},
      {hfsPath(tree() / "folder") + ":", "folder/a.txt", at("folder")},
      {windowsPath(tree() / "folder") + "\\", "folder/a.txt", at("folder")},
      {hfsPath(tree() / "folder"), "folder/a.txt", at("folder")},
      {at("folder/renamed.txt"), "folder/renamed.txt", at("folder/renamed.txt")},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = run({{"Source", source}, {"Destination", test.destination}});
    ASSERT_EQ(outcome.error, "") << test.destination;
    EXPECT_EQ(outcome.result->type(), varTypeString);
    EXPECT_EQ(outcome.text(), GetParam().successLeadIn + source + " to: " + test.named);
    EXPECT_TRUE(sameBytes(tree() / test.landsAt, tree() / "original.txt")) << test.destination;
    // The source must be gone after a move and still there after a copy.
    EXPECT_EQ(fs::exists(source), !GetParam().move) << test.destination;
    // Clears the landing place, since the next case often uses the same one and would be refused
    // because the file exists.
    fs::remove(tree() / test.landsAt);
    // The move took the source away, so it is put back for the next case.
    if (GetParam().move)
      fs::copy_file(tree() / "original.txt", source);
  }
}

TEST_P(CopyMoveTest, NothingIsReplaced) {
  writeFile(tree() / "folder/taken.txt", "keep");
  writeFile(tree() / "folder/a.txt", "keep");
  // A folder that bears the source's file name: copying into "sub" would need the path
  // "sub/a.txt", which this folder occupies.
  fs::create_directories(tree() / "sub/a.txt");
  const std::string lead = GetParam().failureLeadIn;
  const struct {
    std::string destination;
    std::string error;
  } cases[] = {
      {at("folder/taken.txt"), lead + "Destination file already exists: taken.txt"},
      {at("folder"), lead + "Destination file already exists: a.txt"},
      {at("folder") + "/", lead + "Destination file already exists: a.txt"},
      {at("sub"), lead + "Destination file name conflicts with an existing folder name: a.txt"},
  };
  // Nothing needs restoring between these cases, because a refused move must leave its source in
  // place.
  for (const auto &test : cases) {
    const CallOutcome outcome = run({{"Source", at("a.txt")}, {"Destination", test.destination}});
    EXPECT_EQ(outcome.error, test.error);
    EXPECT_EQ(outcome.result->type(), varTypeNone);
  }
  EXPECT_EQ(readFile(tree() / "folder/taken.txt"), "keep");
  EXPECT_EQ(readFile(tree() / "folder/a.txt"), "keep");
  // The file must not slip into the folder that has its name either.
  EXPECT_TRUE(fs::is_empty(tree() / "sub/a.txt"));
  EXPECT_TRUE(sameBytes(tree() / "a.txt", tree() / "original.txt"));
}

// The row's name becomes the suffix of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(FileOperations, CopyMoveTest, ::testing::ValuesIn(kCopyMoveOperations),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileFunctionTest, HostPrefixNamesTheFileInTheFrontDatabasesFolder) {
  writeFile(world.databaseFolder() / "report.txt", "from the database folder");
  const std::string databaseFile = (world.databaseFolder() / "report.txt").string();
  // Joining an empty name to the tree gives its path with a trailing slash, so this also covers a
  // folder destination with a delimiter; the answer below shows the path without it.
  CallOutcome outcome =
      callImplementation(File_CopyImp, {{"Source", "file:report.txt"}, {"Destination", at("")}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), "Copied: " + databaseFile + " to: " + tree().string());
  EXPECT_EQ(readFile(tree() / "report.txt"), "from the database folder");
  // A folder behind the prefix, written with its trailing delimiter.
  fs::create_directories(world.databaseFolder() / "exports");
  outcome = callImplementation(File_CopyImp,
                               {{"Source", at("report.txt")}, {"Destination", "file:exports/"}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), "Copied: " + at("report.txt") +
                                " to: " + (world.databaseFolder() / "exports").string());
  EXPECT_TRUE(fs::exists(world.databaseFolder() / "exports/report.txt"));
  // Without the prefix the bare name is taken from the root, where there is no such file.
  outcome = callImplementation(File_CopyImp, {{"Source", "report.txt"}, {"Destination", at("")}});
  EXPECT_EQ(outcome.error, "Source file does not exist.");
}

TEST_F(FileFunctionTest, RenameKeepsTheFolderAndAnswersTheNameAsGiven) {
  writeFile(tree() / "old.txt", "text");
  writeFile(tree() / "taken.txt", "keep");
  fs::create_directories(tree() / "sub");
  // All checks on the file come before the check on the new name: a missing file without a NewName
  // is reported as missing.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } refusals[] = {
      {{}, "You must specify the file to rename ('File' parameter)."},
      {{{"File", ""}, {"NewName", "x"}}, "You must specify the file to rename ('File' parameter)."},
      {{{"File", at("nofolder/old.txt")}}, "File name is invalid."},
      {{{"File", at("sub")}, {"NewName", "x"}},
       "You cannot rename folders with this function; you must specify a file."},
      {{{"File", at("none.txt")}}, "File does not exist."},
      {{{"File", at("old.txt")}},
       "You must specify a new name for the file ('NewName' parameter)."},
      {{{"File", at("old.txt")}, {"NewName", "taken.txt"}},
       "File renaming failed: A file with that name already exists: taken.txt"},
  };
  for (const auto &test : refusals)
    EXPECT_EQ(callImplementation(File_RenameImp, test.parameters).error, test.error);
  EXPECT_EQ(readFile(tree() / "taken.txt"), "keep");

  CallOutcome outcome =
      callImplementation(File_RenameImp, {{"File", at("old.txt")}, {"NewName", "new name.txt"}});
  ASSERT_EQ(outcome.error, "");
  // The old file is answered with its full path, the new one only with the name that was passed
  // in.
  EXPECT_EQ(outcome.text(), "Renamed: " + at("old.txt") + " to: new name.txt");
  EXPECT_EQ(readFile(tree() / "new name.txt"), "text");

  // A "/" in the new name is part of the name: the file never leaves its folder.
  outcome = callImplementation(File_RenameImp,
                               {{"File", at("new name.txt")}, {"NewName", "sub/escaped.txt"}});
  EXPECT_FALSE(fs::exists(tree() / "sub/escaped.txt"));
  // Either outcome is accepted, a refusal or a rename. On success the slash is stored as a colon,
  // so "sub/escaped.txt" becomes the single name "sub:escaped.txt" in the same folder.
  if (outcome.error.empty()) {
    EXPECT_EQ(outcome.text(), "Renamed: " + at("new name.txt") + " to: sub/escaped.txt");
    EXPECT_EQ(readFile(tree() / "sub:escaped.txt"), "text");
  }
  // Catches a file that reached the sub-folder under any name, not just the expected one.
  for (const auto &entry : fs::directory_iterator(tree() / "sub"))
    ADD_FAILURE() << "moved into the sub-folder: " << entry.path();
}

TEST_F(FileFunctionTest, DeleteRemovesTheFileAtOnce) {
  writeFile(tree() / "gone.txt", "text");
  fs::create_directories(tree() / "sub");
  // An existing folder is refused by its kind and a missing file by its absence, each with its own
  // message; the folder must still be there afterwards.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } refusals[] = {
      {{}, "You must specify a file to delete ('File' parameter)."},
      {{{"File", ""}}, "You must specify a file to delete ('File' parameter)."},
      {{{"File", at("nofolder/gone.txt")}}, "File is invalid."},
      {{{"File", "file:"}}, "File is invalid."},
      {{{"File", at("sub")}},
       "You cannot delete folders with this function; you must specify a file."},
      {{{"File", at("none.txt")}}, "File does not exist."},
  };
  for (const auto &test : refusals)
    EXPECT_EQ(callImplementation(File_DeleteImp, test.parameters).error, test.error);
  EXPECT_TRUE(fs::exists(tree() / "sub"));

  // The path goes in with backslashes and no drive, and the answer gives the same file in POSIX
  // form.
  const CallOutcome outcome =
      callImplementation(File_DeleteImp, {{"File", windowsPath(tree() / "gone.txt")}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), "Deleted: " + at("gone.txt"));
  EXPECT_FALSE(fs::exists(tree() / "gone.txt"));
  // Removed, not moved to a trash folder.
  EXPECT_FALSE(fs::exists(world.scratch().home() / ".local/share/Trash"));
}

} // namespace
