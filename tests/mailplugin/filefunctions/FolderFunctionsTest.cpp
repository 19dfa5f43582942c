// The folder functions: create, delete in its three modes, exists, rename, the standard locations
// and the listing of one folder, checked against find, os.listdir and time.localtime.
#include "mailplugin/filefunctions/FolderFunctions.h"

#include <array>
#include <cstdio>

#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

// What a command prints.
std::string commandOutput(const std::string &command) {
  // The command runs through the shell and its exit status is dropped. A command that fails
  // therefore looks like one that printed nothing, and callers that depend on the output have to
  // check that it is not empty.
  std::string output;
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return output;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  // The byte count goes to append, so the last, shorter piece is not padded with old buffer
  // content and zero bytes in the output survive.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), got);
  // pclose also waits for the command to end, so no child process is left behind.
  pclose(pipe);
  return output;
}

CallOutcome deleteFolder(const std::vector<NamedParameter> &parameters) {
  // Folder_DeleteImp gets a plain pointer to the result, which stays in the outcome. The outcome
  // is filled here by hand, so the delete tests can read error and text as the other tests do.
  CallOutcome outcome;
  outcome.error = utf8(Folder_DeleteImp(namedParameters(parameters), outcome.result.get()));
  return outcome;
}

TEST_F(FileFunctionTest, CreateMakesMissingParentsAndAcceptsAnExistingFolder) {
  // Only "a" exists beforehand, so a single call has to make both b and c.
  fs::create_directories(tree() / "a");
  writeFile(tree() / "file", "x");
  CallOutcome outcome = callImplementation(Folder_CreateImp, {{"Folder", at("a/b/c")}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), "Created: " + at("a/b/c"));
  EXPECT_TRUE(fs::is_directory(tree() / "a/b/c"));
  // An existing folder is no error; the result text alone tells the caller that nothing was made.
  outcome = callImplementation(Folder_CreateImp, {{"Folder", at("a/b")}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), "Folder already exists.");
  // rfind with position 0 can match only at the start, so this is a "begins with" check. The rest
  // of the message is the reason for the failure and is left open.
  EXPECT_EQ(callImplementation(Folder_CreateImp, {{"Folder", at("file")}})
                .error.rfind("Folder creation failed: ", 0),
            0u);
  EXPECT_EQ(callImplementation(Folder_CreateImp, {}).error,
            "You must specify a name for the new folder ('Folder' parameter).");
}

// The folder "full" holds files on three levels and, deep inside, a link to the folder "outside".
// A deletion that went through the link would take kept.txt with it, so that file shows whether
// links are left unfollowed.
class FolderDeleteTest : public FileFunctionTest {
protected:
  FolderDeleteTest() {
    writeFile(tree() / "full/one.txt", "1");
    writeFile(tree() / "full/inner/two.txt", "2");
    writeFile(tree() / "full/inner/deeper/three.txt", "3");
    writeFile(tree() / "outside/kept.txt", "kept");
    fs::create_directory_symlink(tree() / "outside", tree() / "full/inner/link");
  }
  // Changing into the folder first makes find print relative paths, and sort makes their order
  // fixed. find does not enter links and counts them as neither f nor d, so the link to "outside"
  // shows up in neither list. The path stands in single quotes and must not contain one.
  std::string findUnder(const std::string &folder, const char *type) {
    return commandOutput("cd '" + at(folder) + "' && find . -type " + type + " | sort");
  }
};

TEST_F(FolderDeleteTest, WithoutDeleteContentsOnlyAnEmptyFolderGoes) {
  const CallOutcome outcome = deleteFolder({{"Folder", at("full")}});
  // The layer names the folder and the system's reason.
  EXPECT_EQ(outcome.error.rfind(
                "Folder deletion failed: Could not delete folder (possibly not empty?): full", 0),
            0u)
      << outcome.error;
  // The refusal must come before anything is removed, so the first file has to be still there.
  EXPECT_TRUE(fs::exists(tree() / "full/one.txt"));
  // A folder that holds nothing but .DS_Store counts as empty and is deleted even without
  // DeleteContents. "No" behaves like leaving the parameter out.
  writeFile(tree() / "finder/.DS_Store", "x");
  ASSERT_EQ(deleteFolder({{"Folder", at("finder")}, {"DeleteContents", "No"}}).error, "");
  EXPECT_FALSE(fs::exists(tree() / "finder"));
}

TEST_F(FolderDeleteTest, DeleteContentsTrueRemovesTheTreeButNothingBehindALink) {
  // The text "Yes" and the number 1 both ask for the whole tree to be removed.
  for (const NamedParameter &value :
       {NamedParameter("DeleteContents", "Yes"), NamedParameter("DeleteContents", 1.0)}) {
    // The first turn deletes the fixture's full tree, link included. The second starts from the
    // folder made again at the end of the loop, so it needs this file to have some content to
    // delete.
    writeFile(tree() / "full/one.txt", "1");
    const CallOutcome outcome = deleteFolder({{"Folder", at("full")}, value});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text(), "Deleted: " + at("full"));
    EXPECT_FALSE(fs::exists(tree() / "full"));
    // The link has gone with the tree, but what it pointed to must be untouched.
    EXPECT_EQ(readFile(tree() / "outside/kept.txt"), "kept");
    fs::create_directories(tree() / "full");
  }
}

TEST_F(FolderDeleteTest, DeleteContentsTwoRemovesEveryFileAndKeepsTheFolders) {
  // The number 2 and the text " 2" mean the same, so leading space in the text does not matter.
  for (const NamedParameter &value :
       {NamedParameter("DeleteContents", 2.0), NamedParameter("DeleteContents", " 2")}) {
    // The first turn has removed these files, and without writing them again the second would have
    // nothing to delete.
    writeFile(tree() / "full/one.txt", "1");
    writeFile(tree() / "full/inner/deeper/three.txt", "3");
    const CallOutcome outcome = deleteFolder({{"Folder", at("full")}, value});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(findUnder("full", "f"), "") << "every file is gone";
    // The folder itself and both levels below it have to be left standing, empty of files.
    EXPECT_EQ(findUnder("full", "d"), ".\n./inner\n./inner/deeper\n");
    EXPECT_EQ(readFile(tree() / "outside/kept.txt"), "kept");
  }
}

TEST_F(FolderDeleteTest, RefusesWhatIsNotAFolder) {
  // As with files, a missing parent folder makes the path invalid, while a missing item in an
  // existing folder does not exist. A file is refused with its own message instead of being
  // deleted.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } cases[] = {
      {{}, "You must specify a folder to delete ('Folder' parameter)."},
      {{{"Folder", at("nofolder/x")}}, "Folder is invalid."},
      {{{"Folder", at("full/one.txt")}},
       "You cannot delete files with this function; you must specify a folder."},
      {{{"Folder", at("none")}}, "Folder does not exist."},
  };
  for (const auto &test : cases)
    EXPECT_EQ(deleteFolder(test.parameters).error, test.error);
}

TEST_F(FileFunctionTest, ExistsAnswersOneOnlyForAFolder) {
  writeFile(tree() / "file.txt", "x");
  // The counterpart of the file test: here a file is answered with 0 and the tree's root with 1,
  // in either notation of its path. Nothing found is 0 as well, without an error.
  const struct {
    std::string path;
    int64_t exists;
  } cases[] = {
      {at(""), 1}, {hfsPath(tree()), 1}, {at("file.txt"), 0}, {at("none"), 0}, {"file:", 0},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(Folder_ExistsImp, {{"Folder", test.path}});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.result->type(), varTypeInteger);
    EXPECT_EQ(outcome.result->integerValue(), test.exists) << test.path;
  }
  EXPECT_EQ(callImplementation(Folder_ExistsImp, {}).error,
            "You must specify a folder to find ('Folder' parameter).");
}

TEST_F(FileFunctionTest, RenameAnswersTheNewNameAsPassed) {
  fs::create_directories(tree() / "old");
  fs::create_directories(tree() / "taken");
  writeFile(tree() / "file.txt", "x");
  // The cases also fix the order of the checks. A missing folder with an empty NewName is reported
  // as the missing folder, so the folder is examined before the new name.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } refusals[] = {
      {{}, "You must specify the folder to rename ('Folder' parameter)."},
      {{{"Folder", at("nofolder/x")}}, "Folder name is invalid."},
      {{{"Folder", at("file.txt")}, {"NewName", "x"}},
       "You cannot rename files with this function; you must specify a folder."},
      {{{"Folder", at("none")}, {"NewName", ""}}, "Folder does not exist."},
      {{{"Folder", at("old")}},
       "You must specify a new name for the folder ('NewName' parameter)."},
  };
  for (const auto &test : refusals)
    EXPECT_EQ(callImplementation(Folder_RenameImp, test.parameters).error, test.error);
  // "taken" already exists, so the rename has to fail and leave "old" in place; the successful
  // rename below still needs it.
  EXPECT_EQ(callImplementation(Folder_RenameImp, {{"Folder", at("old")}, {"NewName", "taken"}})
                .error.rfind("Folder renaming failed: ", 0),
            0u);
  const CallOutcome outcome =
      callImplementation(Folder_RenameImp, {{"Folder", at("old")}, {"NewName", "new name"}});
  ASSERT_EQ(outcome.error, "");
  // The text gives the old folder by its full path but the new name just as it was passed, without
  // a path.
  EXPECT_EQ(outcome.text(), "Renamed: " + at("old") + " to: new name");
  EXPECT_TRUE(fs::is_directory(tree() / "new name"));
}

TEST_F(FileFunctionTest, GetPathGivesEveryStandardLocation) {
  const fs::path home = world.scratch().home();
  const std::string desktop = (home / "Desktop").string();
  const std::string documents = (home / "Documents").string();
  fs::create_directories(documents);
  // Type is matched without regard to case or surrounding spaces, and short forms such as "DOCS",
  // "temp" and "DB" stand for the longer names. "Root" answers the name of the volume, not a path
  // that starts with a slash.
  const struct {
    std::string type;
    std::string path;
  } cases[] = {
      {"Desktop", desktop},
      {" desktop ", desktop},
      {"Documents", documents},
      {"DOCS", documents},
      {"Temporary", world.scratch().temporary().string()},
      {"temp", world.scratch().temporary().string()},
      {"Root", "Boot"},
      {"DB", world.databaseFolder().string()},
      {"Database", world.databaseFolder().string()},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(Folder_GetPathImp, {{"Type", test.type}});
    ASSERT_EQ(outcome.error, "") << test.type;
    EXPECT_EQ(outcome.text(), test.path) << test.type;
  }
  // These locations depend on the machine, so only their form is checked: the parent has to be a
  // folder and the path must not end in a slash. The location itself need not exist.
  for (const char *type : {"Preferences", "Prefs", "Applications", "Apps", "Tb", "Tabrix"}) {
    const CallOutcome outcome = callImplementation(Folder_GetPathImp, {{"Type", type}});
    ASSERT_EQ(outcome.error, "") << type;
    EXPECT_TRUE(fs::is_directory(fs::path(outcome.text()).parent_path()))
        << type << ": " << outcome.text();
    EXPECT_NE(outcome.text().back(), '/') << type;
  }
  // This program stands outside a bundle: its own folder holds it.
  EXPECT_EQ(callImplementation(Folder_GetPathImp, {{"Type", "Tabrix"}}).text(),
            fs::canonical("/proc/self/exe").parent_path().string());
  // "Desk" shows that the beginning of a known name is not enough. An unknown type and an empty
  // one get different messages.
  EXPECT_EQ(callImplementation(Folder_GetPathImp, {{"Type", "Desk"}}).error,
            "Unknown path type. Specify \"Database\", \"Tabrix\", \"Root\", \"Desktop\", "
            "\"Preferences\", \"Temporary\", \"Applications\", \"Documents\", or \"Plugin\".");
  EXPECT_EQ(callImplementation(Folder_GetPathImp, {{"Type", ""}}).error,
            "You must specify the path type to get ('Type' parameter).  Specify \"Database\", "
            "\"Tabrix\", \"Root\", \"Desktop\", \"Preferences\", \"Temporary\", "
            "\"Applications\", \"Documents\", or \"Plugin\".");
  // The plug-in is linked into this program, not loaded from its bundle.
  EXPECT_EQ(callImplementation(Folder_GetPathImp, {{"Type", "Plug-in"}}).error,
            "Could not get path to the plugin.");
}

TEST(FolderGetPathInMemoryTest, AnInMemoryDatabaseHasNoFolder) {
  // With false as the second argument the world has no database file on disk, so "DB", which gives
  // a path in the fixture's world, has to answer with an error.
  FileFunctionWorld world(60, false);
  EXPECT_EQ(callImplementation(Folder_GetPathImp, {{"Type", "DB"}}).error,
            "Could not get path to database. (Is this a hosted file?)");
}

TEST_F(FileFunctionTest, ListFiltersByWildcard) {
  // Each name is there to be caught or missed by one rule: capitals, a further ending after .txt,
  // one letter against two, and axb against a literal dot.
  for (const char *name :
       {"report.txt", "NOTES.TXT", "report.txt.bak", "a.txt", "ab.txt", "axb", "a.b"})
    writeFile(tree() / "files" / name, "x");
  // A wildcard has to cover the whole name, so *.txt leaves out report.txt.bak, and it ignores
  // case, so NOTES.TXT is in. The dot stands for itself, so a.b does not match axb, and square
  // brackets work as a set of letters.
  const struct {
    std::string wildcard;
    std::vector<std::string> listed;
  } cases[] = {
      {"*.txt", {"NOTES.TXT", "a.txt", "ab.txt", "report.txt"}},
      {"?.txt", {"a.txt"}},
      {"a.b", {"a.b"}},
      {"[ab]*.b", {"a.b"}},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(
        Folder_ListImp,
        {{"Path", at("files")}, {"Wildcard", test.wildcard}, {"RowSeperator", "\n"}});
    ASSERT_EQ(outcome.error, "") << test.wildcard;
    std::vector<std::string> names;
    std::string rows = outcome.text();
    // Each turn takes the first row up to the line feed, keeps what stands before the first "||"
    // and erases the row. From "a.txt||file||1||..." it keeps "a.txt". This works because every
    // row, the last one too, ends with the separator.
    for (size_t end = rows.find('\n'); end != std::string::npos; end = rows.find('\n')) {
      names.push_back(rows.substr(0, rows.find("||")));
      rows.erase(0, end + 1);
    }
    // The order of the rows is not part of this check. Sorting is by byte value, so capitals come
    // first and the expected lists are written in that order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, test.listed) << test.wildcard;
  }
  // A lone bracket passes into the expression unchanged, and the message shows it between ^ and $,
  // which tie the match to the whole name.
  const std::string error =
      callImplementation(Folder_ListImp, {{"Path", at("files")}, {"Wildcard", "("}}).error;
  EXPECT_EQ(error.rfind("Could not compile wildcard regular expression: ^($; Error: ", 0), 0u)
      << error;
  // Something has to follow "Error: ", but its wording belongs to the expression engine and is not
  // compared.
  EXPECT_GT(error.size(),
            std::string("Could not compile wildcard regular expression: ^($; Error: ").size());
}

TEST_F(FileFunctionTest, AWildcardTheEngineCannotFinishEndsTheCall) {
  // Forty letters can be shared out among the nested repeats in a vast number of ways, and with no
  // b in the name none of them succeeds. A backtracking engine gives up at its limit, which has to
  // end the call with an error rather than count as a name that does not match.
  writeFile(tree() / "files" / std::string(40, 'a'), "x");
  const CallOutcome outcome =
      callImplementation(Folder_ListImp, {{"Path", at("files")}, {"Wildcard", "(((a*)*)*)*b"}});
  EXPECT_EQ(outcome.error.rfind("Could not list files: Could not Match Regular Expression: ", 0),
            0u)
      << outcome.error;
  // No partial list is handed back beside the error.
  EXPECT_EQ(outcome.result->type(), varTypeNone);
}

TEST_F(FileFunctionTest, ListRowsMatchPythonsListingAndLocalTimes) {
  writeFile(tree() / "listed/twelve.bytes", "twelve bytes");
  fs::create_directories(tree() / "listed/sub folder");
  writeFile(tree() / "listed/.hidden", "");
  // Python builds the expected text with the default separators: "||" between fields and a
  // carriage return after each row, with size 0 for folders and dates in UTC. Both texts are
  // compared whole, so the rows also have to come in the order os.listdir gives, hidden files
  // included.
  const std::string expected = commandOutput(
      "TZ=UTC python3 -c '"
      "import os, sys, time\n"
      "folder = sys.argv[1]\n"
      "for name in os.listdir(folder):\n"
      "    path = os.path.join(folder, name)\n"
      "    folderItem = os.path.isdir(path)\n"
      "    size = 0 if folderItem else os.path.getsize(path)\n"
      "    date = time.strftime(\"%m/%d/%Y %H:%M:%S\", time.localtime(os.path.getmtime(path)))\n"
      "    sys.stdout.write(\"%s||%s||%d||%s\\r\" % (name, \"dir\" if folderItem else \"file\", "
      "size, date))\n"
      "' '" +
      at("listed") + "'");
  // Empty output means that the Python command failed, which would make the comparison below
  // meaningless.
  ASSERT_FALSE(expected.empty());
  CallOutcome outcome = callImplementation(Folder_ListImp, {{"Path", at("listed")}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.text(), expected);
  // An empty FieldSeperator falls back to "||", as the check below shows, while the given
  // RowSeperator is used as it stands.
  outcome = callImplementation(Folder_ListImp, {{"Path", at("listed")},
                                                {"FieldSeperator", ""},
                                                {"RowSeperator", "<row>\n"},
                                                {"Wildcard", "twelve.*"}});
  ASSERT_EQ(outcome.error, "");
  // The first 24 characters are the name (12), "file" (4), "12" (2) and three separators of two
  // characters. The date after them is left out.
  EXPECT_EQ(outcome.text().substr(0, 24), "twelve.bytes||file||12||") << outcome.text();
  EXPECT_EQ(outcome.text().substr(outcome.text().size() - 6), "<row>\n");
  outcome = callImplementation(
      Folder_ListImp,
      {{"Path", at("listed")}, {"FieldSeperator", " :: "}, {"Wildcard", "twelve.*"}});
  // With separators of four characters the same fields take 12 + 4 + 2 + 3 * 4 = 30.
  EXPECT_EQ(outcome.text().substr(0, 30), "twelve.bytes :: file :: 12 :: ");

  fs::create_directories(tree() / "empty");
  // An empty folder is a success with an empty string as its result, not a result without a type.
  outcome = callImplementation(Folder_ListImp, {{"Path", at("empty")}});
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.result->type(), varTypeString);
  EXPECT_EQ(outcome.text(), "");
  EXPECT_EQ(callImplementation(Folder_ListImp, {}).error,
            "You must specify the path to list ('Path' parameter).");
  EXPECT_EQ(callImplementation(Folder_ListImp, {{"Path", at("none")}})
                .error.rfind("Path is not valid: ", 0),
            0u);
}

} // namespace
