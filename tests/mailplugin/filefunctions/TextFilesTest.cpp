// Reading text files by bytes and by lines into a host text, and writing them in every character
// set (checked against Python's codecs), line ending and action for an existing file, and into a
// new file in a folder another user may change.
#include "mailplugin/filefunctions/TextFiles.h"

#include <map>

#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUsers.h"
#include <CoreServices/FolderWalk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

// Reads and writes text files through the plug-in and compares texts, bytes on disk and messages.
// Reads go through readThroughPlugin, which keeps "no result" apart from "empty result"; writes go
// through writeText, which passes the options as the numbers the callbacks use. Each test makes
// its own files below the tree and looks at them afterwards without the plug-in, with Python as
// the judge of character sets. The last tests disturb a write on purpose, with a file-size limit
// and with a second user, and check what is left in the folder.
struct ReadOutcome {
  std::string error;
  bool set = false;
  ucstring text;
};

ReadOutcome readThroughPlugin(const std::vector<NamedParameter> &parameters) {
  tbx::DataUniquePtr result;
  ReadOutcome outcome;
  outcome.error = utf8(File_ReadImp(namedParameters(parameters), *result));
  // A native type of 0 is taken as a result that was not set. The text is fetched only when there
  // is one, so an unset result and an empty text stay distinguishable.
  outcome.set = result->GetNativeType() != 0;
  if (outcome.set)
    outcome.text = ucstringFromTBXText(result->GetAsText());
  return outcome;
}

class TextFilesTest : public FileFunctionTest {
protected:
  std::string readText(const std::string &path, std::vector<NamedParameter> more = {}) {
    // The list is a copy, so putting the path in front does not change the caller's parameters.
    more.insert(more.begin(), {"File", path});
    const ReadOutcome outcome = readThroughPlugin(more);
    EXPECT_EQ(outcome.error, "") << path;
    return utf8(outcome.text);
  }
};

TEST_F(TextFilesTest, LinesModeEndsEveryLineWithCarriageReturn) {
  writeFile(tree() / "ended.txt", "a\nb\nc\n");
  writeFile(tree() / "open.txt", "a\nb\nc");
  writeFile(tree() / "mixed.txt", "a\r\nb\rc\n");
  writeFile(tree() / "marked.txt", "\xEF\xBB\xBFone\ntwo");
  writeFile(tree() / "empty.txt", "");
  // Start counts lines from 0, or from the end when negative, and Amount 0 means the rest. The
  // text after the last line ending counts as a line, so in "a\nb\nc\n" Start -1 gives the empty
  // piece and -2 gives "c\r". A negative Amount gives one line. With Start 0 the byte order mark
  // stays in the text; a Start before the beginning reads from the first line without it.
  const struct {
    std::string file;
    double start;
    double amount;
    std::string text;
  } cases[] = {
      {"ended.txt", 0, 0, "a\rb\rc\r"},  {"ended.txt", 1, 1, "b"},
      {"ended.txt", -1, 0, ""},          {"ended.txt", -2, 0, "c\r"},
      {"ended.txt", 0, -5, "a"},         {"ended.txt", 5, 0, ""},
      {"open.txt", 0, 0, "a\rb\rc"},     {"open.txt", -1, 0, "c"},
      {"mixed.txt", 0, 0, "a\rb\rc\r"},  {"marked.txt", 0, 0, "\xEF\xBB\xBFone\rtwo"},
      {"marked.txt", -5, 0, "one\rtwo"}, {"empty.txt", 0, 0, ""},
  };
  for (const auto &test : cases)
    EXPECT_EQ(readText(at(test.file),
                       {{"Start", test.start}, {"Amount", test.amount}, {"ReadLines", "Yes"}}),
              test.text)
        << test.file << " " << test.start << " " << test.amount;
}

TEST_F(TextFilesTest, BytesModeReadsTheRangeInsideTheFile) {
  writeFile(tree() / "ten.txt", "0123456789");
  writeFile(tree() / "mixed.txt", "a\r\nb\rc\n");
  writeFile(tree() / "empty.txt", "");
  // A Start before the file moves to its beginning and Amount counts from there, so -100 with 3
  // gives "012". Too large an Amount stops at the end of the file. When no bytes remain or Amount
  // is negative, the result is not set at all, unlike the empty text of lines mode. Line endings
  // come through unchanged.
  const struct {
    std::string file;
    double start;
    double amount;
    bool set;
    std::string text;
  } cases[] = {
      {"ten.txt", 0, 0, true, "0123456789"}, {"ten.txt", -3, 0, true, "789"},
      {"ten.txt", 4, 100, true, "456789"},   {"ten.txt", 4, 2, true, "45"},
      {"ten.txt", 10, 0, false, ""},         {"ten.txt", 0, -1, false, ""},
      {"ten.txt", 10, -1, false, ""},        {"ten.txt", -100, 0, true, "0123456789"},
      {"ten.txt", -100, 3, true, "012"},     {"mixed.txt", 0, 0, true, "a\r\nb\rc\n"},
      {"empty.txt", 0, 0, false, ""},
  };
  for (const auto &test : cases) {
    const ReadOutcome outcome = readThroughPlugin(
        {{"File", at(test.file)}, {"Start", test.start}, {"Amount", test.amount}});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.set, test.set) << test.start << " " << test.amount;
    EXPECT_EQ(utf8(outcome.text), test.text) << test.start << " " << test.amount;
  }
}

TEST_F(TextFilesTest, BytesModeReachesBeyondFourGigabytesOfASparseFile) {
  const int64_t size = int64_t(5) << 30;
  writeFile(tree() / "large.bin", "");
  fs::resize_file(tree() / "large.bin", static_cast<uintmax_t>(size));
  {
    std::FILE *file = std::fopen(at("large.bin").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // 9 * 2^29 + 5 is 4831838213, which does not fit in 32 bits; cut down it would be 536870917,
    // where the file holds zeros. The seek therefore has to use the 64-bit fseeko.
    ASSERT_EQ(fseeko(file, (int64_t(9) << 29) + 5, SEEK_SET), 0); // 4.5 GiB and 5 bytes
    std::fputs("far away", file);
    // Closing writes out the buffered text, which has to be in the file before the plug-in reads
    // it.
    std::fclose(file);
  }
  // A double holds whole numbers exactly up to 2^53, so this position loses nothing as a number
  // parameter. "far away" is 8 bytes long.
  const ReadOutcome outcome = readThroughPlugin(
      {{"File", at("large.bin")}, {"Start", double((int64_t(9) << 29) + 5)}, {"Amount", 8.0}});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(utf8(outcome.text), "far away");
  // The whole file is more than one host text can hold: refused, never cut.
  EXPECT_EQ(readThroughPlugin({{"File", at("large.bin")}}).error,
            "Could not allocate memory for buffer.");
}

TEST_F(TextFilesTest, ReadRefusesWhatIsNotAFile) {
  fs::create_directories(tree() / "sub");
  // A folder, a missing file and a missing parent folder each have a message of their own, and
  // none of them may leave a result set.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } cases[] = {
      {{}, "You must specify a file to read ('File' parameter)."},
      {{{"File", at("sub")}}, "The specified path is a folder; you must specify a file."},
      {{{"File", at("none.txt")}}, "File does not exist."},
      {{{"File", at("nofolder/none.txt")}}, "File is invalid."},
  };
  for (const auto &test : cases) {
    const ReadOutcome outcome = readThroughPlugin(test.parameters);
    EXPECT_EQ(outcome.error, test.error);
    EXPECT_FALSE(outcome.set);
  }
}

// File_WriteImp with the numbers the callbacks hand over.
CallOutcome writeText(const std::string &data, const std::string &path, int64_t action = 0,
                      int64_t characterSet = 0, int64_t lineEnding = 100, bool mark = false) {
  HLXVariableArray parameters = namedParameters({{"Data", data}, {"File", path}});
  // As the tests below use them, the actions are 0 and 1 to keep an existing item, 2 to overwrite,
  // 3 to back up first, 4 to append and 5 to find a free name. They go in as integers, while the
  // mark is passed as "Yes" or "No".
  parameters.addIntegerVariable(u("FileExistsAction"), action);
  parameters.addIntegerVariable(u("CharacterSet"), characterSet);
  parameters.addIntegerVariable(u("LineEndingType"), lineEnding);
  parameters.addStringVariable(u("IncludeUnicodeBOM"), u(mark ? "Yes" : "No"));
  CallOutcome outcome;
  outcome.error = utf8(File_WriteImp(parameters, outcome.result.get()));
  return outcome;
}

TEST_F(TextFilesTest, WrittenBytesEqualPythonsCodecs) {
  const fs::path folder = tree() / "codecs";
  fs::create_directories(folder);
  const std::string script =
      std::string(TBX_SOURCE_DIR) + "/tests/mailplugin/filefunctions/write_codecs.py";
  // The script writes one sample per codec into the folder. Both paths reach the shell without
  // quotes, so they must not contain spaces.
  ASSERT_EQ(std::system(("python3 " + script + " samples " + folder.string()).c_str()), 0);
  // Python's codec names and the character-set codes plus 1 that the callbacks hand over.
  const std::map<std::string, int64_t> codes = {
      {"utf_8", 2},      {"utf_16_le", 1},   {"mac_roman", 4}, {"mac_latin2", 6}, {"koi8_r", 24},
      {"iso8859_2", 5},  {"iso8859_3", 8},   {"iso8859_4", 9}, {"iso8859_5", 10}, {"iso8859_6", 11},
      {"iso8859_9", 12}, {"iso8859_15", 13}, {"cp1250", 14},   {"cp1251", 15},    {"cp1252", 16},
      {"cp1253", 17},    {"cp1254", 18},     {"cp1255", 19},   {"cp1256", 20},    {"cp1257", 21},
      {"big5", 22},      {"gb2312", 23},     {"euc_kr", 25},   {"iso2022_jp", 7},
  };
  for (const auto &[codec, code] : codes) {
    const std::string out = (folder / (codec + ".out")).string();
    // Line ending 0 leaves the text as it is, so the bytes depend on the character set and the
    // mark alone. Action 2 allows the output file to exist.
    const CallOutcome outcome =
        writeText(readFile(folder / (codec + ".txt")), out, 2, code, 0, true);
    ASSERT_EQ(outcome.error, "") << codec;
    EXPECT_EQ(outcome.text(), "Wrote to file: " + out);
  }
  // The second run of the script judges the .out files, and anything but exit status 0 counts as a
  // mismatch.
  EXPECT_EQ(std::system(("python3 " + script + " check " + folder.string()).c_str()), 0);
}

TEST_F(TextFilesTest, UTF8JoinsSurrogatePairsAcrossEveryPiece) {
  // A pair placed where the writer's pieces meet.
  const std::string text = std::string((size_t(1) << 20) - 1, 'a') + "\xF0\x9F\x98\x80" + "b";
  // In UTF-16 the emoji is two units, here at positions 1048575 and 1048576, on either side of
  // 2^20. A writer that converted its pieces separately would see two lone halves and not write
  // the four UTF-8 bytes expected below.
  ASSERT_EQ(writeText(text, at("emoji.txt"), 1, 2, 0).error, "");
  EXPECT_EQ(readFile(tree() / "emoji.txt"), text);
}

TEST_F(TextFilesTest, LineEndingsBecomeTheChosenOne) {
  const std::string data = "a\r\nb\rc\n";
  // "\r\n" counts as one ending, so line ending 2 turns "a\r\nb" into "a\nb" and not into two line
  // feeds. 100 gives the same as 1, a carriage return, and 0 changes nothing.
  const struct {
    int64_t lineEnding;
    std::string written;
  } cases[] = {
      {2, "a\nb\nc\n"}, {3, "a\r\nb\r\nc\r\n"}, {1, "a\rb\rc\r"}, {100, "a\rb\rc\r"}, {0, data},
  };
  for (const auto &test : cases) {
    ASSERT_EQ(writeText(data, at("lines.txt"), 2, 2, test.lineEnding).error, "");
    EXPECT_EQ(readFile(tree() / "lines.txt"), test.written) << test.lineEnding;
  }
}

TEST_F(TextFilesTest, ExistingItemsAreKeptAsTheActionAsks) {
  writeFile(tree() / "report.txt", "old");
  writeFile(tree() / "README", "old readme");
  fs::create_directories(tree() / "folder");
  // Without further arguments the action is 0, which refuses to touch an existing file.
  EXPECT_EQ(writeText("new", at("report.txt")).error,
            "Could not write file because there is an existing file with the name report.txt");
  EXPECT_EQ(writeText("new", at("folder"), 1).error,
            "Could not write file because there is an existing folder with the name folder");
  EXPECT_EQ(writeText("new", at("folder"), 3).error,
            "Could not backup existing file (folder) because it's not a file, it's a folder.");
  EXPECT_EQ(readFile(tree() / "report.txt"), "old");

  // The old content moves to "report Backup.txt" before the new text is written. That name is
  // taken the second time, so the next backup becomes "report Backup1.txt" with "second" in it. A
  // name without an extension just gets the word at its end.
  ASSERT_EQ(writeText("second", at("report.txt"), 3).error, "");
  ASSERT_EQ(writeText("third", at("report.txt"), 3).error, "");
  ASSERT_EQ(writeText("new readme", at("README"), 3).error, "");
  EXPECT_EQ(readFile(tree() / "report Backup.txt"), "old");
  EXPECT_EQ(readFile(tree() / "report Backup1.txt"), "second");
  EXPECT_EQ(readFile(tree() / "report.txt"), "third");
  EXPECT_EQ(readFile(tree() / "README Backup"), "old readme");

  // report.txt exists, so the number goes in front of the extension and counts up past names in
  // use. The result has to name the file really written, since the caller cannot know it
  // otherwise.
  for (const std::string name : {"report1.txt", "report2.txt"}) {
    const CallOutcome outcome = writeText("unique", at("report.txt"), 5);
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text(), "Wrote to file: " + at(name));
    EXPECT_EQ(readFile(tree() / name), "unique");
  }

  ASSERT_EQ(writeText(" appended", at("report.txt"), 4, 2, 100, true).error, "");
  EXPECT_EQ(readFile(tree() / "report.txt"), "third appended") << "Append writes no mark";
  // Append makes the file when there is none, and even then leaves out the mark that was asked
  // for.
  ASSERT_EQ(writeText("fresh", at("appended.txt"), 4, 2, 100, true).error, "");
  EXPECT_EQ(readFile(tree() / "appended.txt"), "fresh");

  // Empty text leaves a file of 0 bytes, although the mark was asked for.
  ASSERT_EQ(writeText("", at("report.txt"), 2, 2, 100, true).error, "");
  EXPECT_EQ(readFile(tree() / "report.txt"), "");
  EXPECT_EQ(writeText("x", at("folder"), 2).error.rfind("Error creating file '" + at("folder"), 0),
            0u);
}

TEST_F(TextFilesTest, FailuresLeaveNothingLookingComplete) {
  EXPECT_EQ(writeText("x", "").error, "You must specify the file to write ('File' parameter).");
  EXPECT_EQ(writeText("x", at("nofolder/report.txt"), 2).error, "File is invalid: ");
  // A missing parent folder is refused, not created on the way.
  EXPECT_FALSE(fs::exists(tree() / "nofolder"));

  // Every action meets the file-size limit part of the way through: the file is as it was.
  const std::string data(100000, 'x'), old(3000, 'o');
  // The old file of 3000 bytes fits under the limit of 4096 and the 100000 new bytes do not. Even
  // append can place 1096 bytes before it fails, so it has something to take back.
  const struct {
    const char *name;
    int action;
    const char *target;
    std::vector<std::pair<std::string, std::string>> after;
  } cases[] = {
      {"overwrite", 2, "report.txt", {{"report.txt", old}}},
      {"append", 4, "report.txt", {{"report.txt", old}}},
      {"backup", 3, "report.txt", {{"report.txt", old}}},
      {"unique", 5, "report.txt", {{"report.txt", old}}},
      {"new file", 1, "new.txt", {{"report.txt", old}}},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path folder = tree() / test.name;
    fs::create_directories(folder);
    writeFile(folder / "report.txt", old);
    {
      // The limit lives in its own block, so it is gone before the folder is examined and the next
      // case writes its files.
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.active());
      EXPECT_EQ(writeText(data, (folder / test.target).string(), test.action).error,
                "Error writing to file stream.");
    }
    std::vector<std::pair<std::string, std::string>> found;
    // The whole folder is compared, not just the target, so a leftover partial file, a backup or a
    // numbered name would show up as an extra entry.
    for (const auto &entry : fs::directory_iterator(folder))
      found.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    EXPECT_EQ(found, test.after);
  }
}

// Another member of a team renames a new file away in their shared folder (no sticky bit) as it is
// made, and puts a file of theirs, open to all, under its name: the text never reaches their file,
// and the call says the file was moved away instead of answering that it wrote it.
TEST_F(TextFilesTest, ANewFileSwappedByAnotherUserNeverHandsThemTheText) {
  const fs::path scratch = world.scratch().root();
  if (const std::string why = whyNoOtherUser(scratch); !why.empty())
    GTEST_SKIP() << why;
  constexpr uid_t kOtherUser = 65534;
  const fs::path team = tree() / "team";
  fs::create_directories(team);
  // The other user needs to pass through these folders to reach the shared one.
  for (const fs::path &folder : {scratch, tree()})
    chmod(folder.c_str(), 0755);
  // Write permission on a folder without the sticky bit lets any user rename files in it, whoever
  // owns them; the swap depends on this.
  chmod(team.c_str(), 0777);
  const fs::path target = team / "report.txt", moved = team / "moved away.txt";
  bool swapped = false;
  // The hook runs when a new item has been made, which places the swap between the creation of the
  // file and the writing of the text. It ignores other paths and refers to local variables, so it
  // has to be removed before they go out of scope.
  TBXSetNewItemHook([&](int, const char *made) {
    const std::string path = made;
    if (path != target.string())
      return;
    swapped = true;
    // The answer is 0 for a complete swap, 1 when the rename failed and 2 when the replacement
    // could not be made.
    const int answer = runAsUser(kOtherUser, {kOtherUser}, [&](std::string &) {
      if (rename(target.c_str(), moved.c_str()) != 0)
        return 1;
      const int file = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      // The umask may have narrowed the mode given to open, so fchmod sets it again. The
      // replacement has to be writable by anyone, or a write by name would fail on permissions and
      // prove nothing.
      const bool written = file >= 0 && fchmod(file, 0666) == 0 && write(file, "theirs", 6) == 6;
      return file >= 0 && close(file) == 0 && written ? 0 : 2;
    });
    EXPECT_EQ(answer, 0) << "the other user's swap";
  });
  const CallOutcome outcome = writeText("the caller's text", target.string());
  TBXSetNewItemHook(nullptr);
  // Without this check the test could pass although the hook had not met the target.
  EXPECT_TRUE(swapped);
  EXPECT_EQ(readFile(target), "theirs");
  EXPECT_EQ(outcome.error, "The file was moved away while it was written: " + target.string());
}

} // namespace
