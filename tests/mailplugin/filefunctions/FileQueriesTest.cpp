// Exists, size and timestamp of one file: the kinds of item each answers for, the size's type by
// host version, and dates equal to what stat reports.
#include "mailplugin/filefunctions/FileQueries.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "mailplugin/core/Debug.h"
#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

// Calls the functions that answer for one file and checks their error text, result type and value.
// The fixture lays out a small tree of files, a folder and links before each of its tests; most
// tests then walk a table of paths or parameters through callImplementation and compare the
// CallOutcome it returns. Expected dates come from stat and statx on the same file, so the plug-in
// is measured against the system. The log test switches a debug mode that is shared state and has
// to switch it off again before it reads what was written.
constexpr int64_t kFiveGigabytes = int64_t(5) << 30;

// The file has to exist before resize_file can stretch it, hence the empty write first. On file
// systems with sparse files the added range reads as zeros without taking up disk blocks, which
// keeps a file of several gigabytes cheap.
void makeSparseFile(const fs::path &path, int64_t size) {
  writeFile(path, "");
  fs::resize_file(path, static_cast<uintmax_t>(size));
}

class FileQueriesTest : public FileFunctionTest {
protected:
  FileQueriesTest() {
    // The text is exactly 12 bytes long. The size test expects 12 for it and the debug log test
    // looks for a tab followed by 12, so changing the text means changing both.
    writeFile(tree() / "report.txt", "twelve bytes");
    writeFile(tree() / "empty.txt", "");
    fs::create_directories(tree() / "sub");
    fs::create_symlink(tree() / "report.txt", tree() / "link to file");
    fs::create_symlink(tree() / "sub", tree() / "link to folder");
  }
};

TEST_F(FileQueriesTest, ExistsAnswersOneOnlyForAFile) {
  // This file lies in the database folder. The table finds it as "file:beside.txt" but not as bare
  // "beside.txt", so it is the prefix that makes a name relative to that folder.
  writeFile(world.databaseFolder() / "beside.txt", "x");
  // Links are followed: a link to a file counts as a file and a link to a folder does not.
  // Whatever cannot be found, even below a missing parent folder or as a bare "file:", is answered
  // with 0 and no error.
  const struct {
    std::string path;
    int64_t exists;
  } cases[] = {
      {at("report.txt"), 1},
      {hfsPath(tree() / "report.txt"), 1},
      {windowsPath(tree() / "report.txt"), 1},
      {at("link to file"), 1},
      {"file:beside.txt", 1},
      {"beside.txt", 0},
      {at("sub"), 0},
      {at("link to folder"), 0},
      {at("none.txt"), 0},
      {at("nofolder/none.txt"), 0},
      {"file:", 0},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(File_ExistsImp, {{"File", test.path}});
    ASSERT_EQ(outcome.error, "") << test.path;
    EXPECT_EQ(outcome.result->type(), varTypeInteger) << test.path;
    EXPECT_EQ(outcome.result->integerValue(), test.exists) << test.path;
  }
  // A missing parameter and an empty one get the same error, unlike a path that is given but finds
  // nothing, which is the answer 0.
  for (const auto &parameters :
       {std::vector<NamedParameter>{}, std::vector<NamedParameter>{{"File", ""}}})
    EXPECT_EQ(callImplementation(File_ExistsImp, parameters).error,
              "You must specify a file to find ('File' parameter).");
}

TEST_F(FileQueriesTest, SizeRefusesWhatIsNotAFile) {
  // The messages tell apart a missing parent folder ("File is invalid."), a missing file in an
  // existing folder ("File does not exist.") and a folder, whether reached directly or through a
  // link.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } cases[] = {
      {{}, "You must specify a file to get its size ('File' parameter)."},
      {{{"File", ""}}, "You must specify a file to get its size ('File' parameter)."},
      {{{"File", at("nofolder/x")}}, "File is invalid."},
      {{{"File", "file:"}}, "File is invalid."},
      {{{"File", at("sub")}},
       "You cannot get the size of folders with this function; you must specify a file."},
      {{{"File", at("link to folder")}},
       "You cannot get the size of folders with this function; you must specify a file."},
      {{{"File", at("none.txt")}}, "File does not exist."},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(File_SizeImp, test.parameters);
    EXPECT_EQ(outcome.error, test.error);
    // A refused call leaves the result without a type, so an error cannot be mistaken for a size
    // of 0.
    EXPECT_EQ(outcome.result->type(), varTypeNone);
  }
}

TEST_F(FileQueriesTest, SizeIsExactAndFollowsLinks) {
  // The size is 5 * 2^30 = 5368709120, more than 32 bits can hold. Cut to 32 bits it would come
  // out as 1073741824, so the comparison catches a narrowing anywhere on the way.
  makeSparseFile(tree() / "large.bin", kFiveGigabytes);
  const struct {
    std::string path;
    int64_t size;
  } cases[] = {
      {at("empty.txt"), 0},
      {at("report.txt"), 12},
      {at("link to file"), 12},
      {at("large.bin"), kFiveGigabytes},
  };
  for (const auto &test : cases) {
    const CallOutcome outcome = callImplementation(File_SizeImp, {{"File", test.path}});
    ASSERT_EQ(outcome.error, "") << test.path;
    EXPECT_EQ(outcome.result->type(), varTypeInteger) << test.path;
    EXPECT_EQ(outcome.result->integerValue(), test.size) << test.path;
  }
}

TEST(FileSizeOlderHostTest, SizeIsItsDecimalTextOnHostsUpToVersion58) {
  // 58 and 59 stand on either side of the change of type. Each turn builds its own world for its
  // version, which is why this is a plain TEST without the fixture.
  for (const int16_t version : {58, 59}) {
    FileFunctionWorld world(version);
    makeSparseFile(world.tree() / "large.bin", kFiveGigabytes);
    const CallOutcome outcome = callImplementation(File_SizeImp, {{"File", world.at("large.bin")}});
    ASSERT_EQ(outcome.error, "");
    // Only the type depends on the version; the digits read as text have to be the same on both.
    EXPECT_EQ(outcome.result->type(), version == 58 ? varTypeFloatString : varTypeInteger);
    EXPECT_EQ(outcome.text(), "5368709120") << version;
  }
}

boost::posix_time::ptime localMoment(const struct timespec &moment) {
  // TZ is UTC in these tests, so the local time is the universal time.
  return boost::posix_time::from_time_t(moment.tv_sec) +
         boost::posix_time::milliseconds(moment.tv_nsec / 1000000);
}

// The birth time the file system keeps, or nothing when it keeps none.
std::optional<struct timespec> birthTime(const fs::path &path) {
  // Zeroed first, so the mask holds no stray bits when it is tested.
  struct statx status {};
  // statx can succeed and still not know the birth time; it then leaves STATX_BTIME out of
  // stx_mask, so both the return value and the mask are checked. Flags of 0 follow a symbolic link
  // to its target.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0 ||
      (status.stx_mask & STATX_BTIME) == 0)
    return std::nullopt;
  return timespec{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
}

TEST_F(FileQueriesTest, TimestampIsTheModificationOrTheCreationDate) {
  // A modification date far from the creation date tells the two apart.
  const struct timespec modified[2] = {{978310861, 250000000}, {978310861, 250000000}};
  // utimensat takes the access time first and the modification time second, so both are given the
  // same moment, 2001-01-01 01:01:01.25 UTC.
  ASSERT_EQ(utimensat(AT_FDCWD, at("report.txt").c_str(), modified, 0), 0);
  struct stat status {};
  // The date is read back instead of reusing the values just set, because a file system may store
  // times more coarsely than asked.
  ASSERT_EQ(stat(at("report.txt").c_str(), &status), 0);
  const boost::posix_time::ptime modification = localMoment(status.st_mtim);
  const std::optional<struct timespec> birth = birthTime(tree() / "report.txt");

  // "Yes", "1" and the positive number choose the creation date. "No", "0", a negative number,
  // empty text or a parameter of another name leave the modification date.
  const struct {
    NamedParameter creation;
    bool chooseCreation;
  } cases[] = {
      {{"CreationTimestamp", "Yes"}, true}, {{"CreationTimestamp", "1"}, true},
      {{"CreationTimestamp", 2.0}, true},   {{"CreationTimestamp", "No"}, false},
      {{"CreationTimestamp", "0"}, false},  {{"CreationTimestamp", -1.0}, false},
      {{"CreationTimestamp", ""}, false},   {{"Other", "Yes"}, false},
  };
  for (const auto &test : cases) {
    // The path is the link, whose own dates are recent, while the expected dates are those of
    // report.txt. A call that did not follow the link would fail on the 2001 date.
    const CallOutcome outcome =
        callImplementation(File_TimestampImp, {{"File", at("link to file")}, test.creation});
    const std::string label =
        test.creation.name + "=" +
        (test.creation.isNumber ? std::to_string(test.creation.number) : test.creation.text);
    if (test.chooseCreation && !birth) {
      // The file system keeps no birth time: the layer's text says so.
      EXPECT_EQ(outcome.error.rfind("Getting file timestamp failed: ", 0), 0u) << label;
      continue;
    }
    ASSERT_EQ(outcome.error, "") << label;
    EXPECT_EQ(outcome.result->type(), varTypeTimestamp) << label;
    // Dates are kept to the millisecond, rounded.
    const boost::posix_time::time_duration difference =
        outcome.result->timestampValue().dateTime() -
        (test.chooseCreation ? localMoment(*birth) : modification);
    // localMoment cuts to whole milliseconds while the plug-in rounds: 250.7 ms becomes 250 here
    // and 251 there. That is a difference of 1000 microseconds, the most that is allowed.
    EXPECT_LE(std::abs(difference.total_microseconds()), 1000) << label;
  }
  // The skip comes last so that the modification dates have been checked by then.
  if (!birth)
    GTEST_SKIP() << "this file system keeps no birth times; creation dates were not compared";
}

TEST_F(FileQueriesTest, TimestampRefusesWhatIsNotAFile) {
  // The second case asks for the creation date with an empty path and still gets the message about
  // the missing file.
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } cases[] = {
      {{}, "You must specify a file to get its timestamp ('File' parameter)."},
      {{{"File", ""}, {"CreationTimestamp", "Yes"}},
       "You must specify a file to get its timestamp ('File' parameter)."},
      {{{"File", at("nofolder/x")}}, "File is invalid."},
      {{{"File", at("sub")}},
       "You cannot get the timestamp of folders with this function; you must specify a file."},
      {{{"File", at("none.txt")}}, "File does not exist."},
  };
  for (const auto &test : cases)
    EXPECT_EQ(callImplementation(File_TimestampImp, test.parameters).error, test.error);
}

std::string readLogFolder(const std::string &folder) {
  std::string log;
  // directory_iterator throws on an empty path, so a missing folder name has to be caught here and
  // gives an empty log.
  if (folder.empty())
    return log;
  for (const auto &entry : fs::directory_iterator(folder))
    log += readFile(entry.path());
  return log;
}

TEST_F(FileQueriesTest, DebugModeLogsEachResultOrErrorUnderThePluginSource) {
  setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0"));
  // One call that succeeds and one that is refused, because the log has to hold the result of the
  // first and the error text of the second.
  callImplementation(File_SizeImp, {{"File", at("report.txt")}});
  callImplementation(File_SizeImp, {{"File", at("sub")}});
  // The folder name is taken while debug mode is on, since the next call replaces the mode and its
  // names with empty ones.
  const std::string folder = utf8(debugLogFolderName());
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  const std::string log = readLogFolder(folder);
  EXPECT_NE(log.find("Plugin_FileMain"), std::string::npos);
  EXPECT_NE(log.find("File_SizeImp"), std::string::npos);
  EXPECT_NE(log.find("\t12"), std::string::npos) << log;
  EXPECT_NE(log.find("You cannot get the size of folders"), std::string::npos);

  // The same folder is read again and must give the same text, so neither a new line nor a new
  // file may appear.
  callImplementation(File_TimestampImp, {{"File", at("report.txt")}});
  EXPECT_EQ(readLogFolder(folder), log) << "nothing is written with debug mode off";
}

} // namespace
