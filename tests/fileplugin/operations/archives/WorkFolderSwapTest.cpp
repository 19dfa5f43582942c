// The archive functions in a team's folder (group-writable, no sticky bit), where another member
// renames the work folder they made away while the tool runs and renames a folder of the caller's
// to its name: the real tools run through a runner that makes the swap just before or just after
// the first run. The caller's folder keeps every file, its read-only folder included, and the call
// answers its own result or an error, never 0 with another folder's items moved.
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/operations/archives/ArchiveTools.h"
#include "fileplugin/operations/archives/ZipArchives.h"
#include "tests/fileplugin/support/CraftedZip.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/FolderSwap.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/renameshim/RenameShim.h"

#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

constexpr uid_t kCaller = 4242;
constexpr uid_t kOtherMember = 65534;
constexpr gid_t kTeam = 4343;

// The other member of the team: a process of that user's which renames what it is asked to and
// answers the errno, started while the test may still change users. Where it may not (the tests
// run as another user than root), the renames are made by the test's own process.
class OtherMember {
public:
  explicit OtherMember(bool ownProcess) {
    if (!ownProcess || pipe(requests_) != 0 || pipe(answers_) != 0)
      return;
    process_ = fork();
    if (process_ != 0)
      return;
    close(requests_[1]);
    close(answers_[0]);
    const gid_t team = kTeam;
    if (setgroups(1, &team) != 0 || setresgid(kOtherMember, kOtherMember, kOtherMember) != 0 ||
        setresuid(kOtherMember, kOtherMember, kOtherMember) != 0)
      _exit(125);
    for (std::string from, to; readText(requests_[0], from) && readText(requests_[0], to);) {
      const int failure = std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
      if (::write(answers_[1], &failure, sizeof failure) != sizeof failure)
        break;
    }
    _exit(0);
  }
  ~OtherMember() {
    if (process_ <= 0)
      return;
    close(requests_[1]);
    close(answers_[0]);
    waitpid(process_, nullptr, 0);
  }
  OtherMember(const OtherMember &) = delete;
  OtherMember &operator=(const OtherMember &) = delete;

  // 0, or the errno of the rename.
  int rename(const fs::path &from, const fs::path &to) const {
    if (process_ <= 0)
      return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    int failure = EIO;
    if (!writeText(requests_[1], from.string()) || !writeText(requests_[1], to.string()) ||
        ::read(answers_[0], &failure, sizeof failure) != sizeof failure)
      return EIO;
    return failure;
  }

private:
  static bool writeText(int channel, const std::string &text) {
    const uint32_t size = static_cast<uint32_t>(text.size());
    return ::write(channel, &size, sizeof size) == sizeof size &&
           ::write(channel, text.data(), size) == static_cast<ssize_t>(size);
  }
  static bool readText(int channel, std::string &text) {
    uint32_t size = 0;
    if (::read(channel, &size, sizeof size) != sizeof size)
      return false;
    text.assign(size, '\0');
    for (std::size_t got = 0; got < size;) {
      const ssize_t count = ::read(channel, text.data() + got, size - got);
      if (count <= 0)
        return false;
      got += static_cast<std::size_t>(count);
    }
    return true;
  }

  int requests_[2] = {-1, -1}, answers_[2] = {-1, -1};
  pid_t process_ = -1;
};

// When the other member swaps: just before the first tool runs, just after it ran, or as the
// call opens the folder named after the archive, which it has just made; or the folder named
// after the archive, just after the tool ran, while it is being filled; or around an exchange,
// which the test's rename hook makes (the runner then does nothing).
enum class Moment {
  beforeTheTool,
  afterTheTool,
  archiveFolderOpened,
  archiveFolderAfterTheTool,
  aroundTheExchange
};

// What the swap needs: who renames, when, the caller's folder, and where it was put. A plain
// function pointer is the runner, so this is reached through a global.
struct SwapPlan {
  const OtherMember *member = nullptr;
  Moment moment = Moment::beforeTheTool;
  fs::path keep;
  fs::path swappedTo;
  int renameFailure = -1;
};
SwapPlan gPlan;
// What the call wrote to the system log, in the process that made it.
std::string gLogged;

void logToTest(const char *message) {
  gLogged += message;
}

// The folder `made` renamed to "away" beside it, and the caller's folder (which lies beside it
// too) renamed to its name.
void swapOnce(const fs::path &made) {
  if (gPlan.renameFailure >= 0)
    return;
  gPlan.swappedTo = made;
  gPlan.renameFailure = gPlan.member->rename(made, made.parent_path() / "away");
  if (gPlan.renameFailure == 0)
    gPlan.renameFailure = gPlan.member->rename(gPlan.keep, made);
}

// The work folder a run works in or is handed: the folder of those paths named as the functions
// name their work folders.
std::optional<fs::path> workFolderOf(const ShellCommandOptions *options) {
  for (const int descriptor : {options->workingFolderDescriptor, options->descriptorForChild}) {
    if (descriptor < 0)
      continue;
    for (fs::path folder = fs::read_symlink(TBXPathThroughDescriptor(descriptor));
         folder != folder.parent_path(); folder = folder.parent_path())
      if (folder.filename().string().rfind(".varnel-zip-", 0) == 0)
        return folder;
  }
  return std::nullopt;
}

int32_t swappingRun(const ShellCommandOptions *options, const std::vector<std::string> &arguments,
                    const char *workingFolder, tbx::Text &output, int32_t encoding,
                    int32_t *exitStatus) {
  const std::optional<fs::path> work = workFolderOf(options);
  if (work && gPlan.moment == Moment::beforeTheTool)
    swapOnce(*work);
  const int32_t status =
      runProgram(options, arguments, workingFolder, output, encoding, exitStatus);
  if (work && gPlan.moment == Moment::afterTheTool)
    swapOnce(*work);
  if (work && gPlan.moment == Moment::archiveFolderAfterTheTool)
    swapOnce(work->parent_path());
  return status;
}

// Swaps the folder named after the archive as the call is about to take it, just made.
void swapArchiveFolder(int parent, const char *name) {
  if (gPlan.moment != Moment::archiveFolderOpened || parent == AT_FDCWD ||
      std::string(name) != "two" || gPlan.renameFailure >= 0)
    return;
  swapOnce(fs::read_symlink(TBXPathThroughDescriptor(parent)) / name);
}

class WorkFolderSwapTest : public ::testing::Test {
protected:
  void SetUp() override {
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    asOtherUsers = tbx_test::whyNoOtherUser(environment.root()).empty();
    for (const fs::path &folder : {environment.root(), environment.temporary()})
      chmod(folder.c_str(), 0755);
    fs::create_directories(root / "archives");
    writeArchive("one.zip", {tbx_test::entryNamed("notes.txt")});
    writeArchive("two.zip", {tbx_test::entryNamed("a.txt"), tbx_test::entryNamed("b.txt")});
    writeArchive("mac.zip",
                 {tbx_test::entryNamed("notes.txt"), tbx_test::entryNamed("__MACOSX/._notes.txt")});
    tbx_test::writeFile(root / "source" / "src" / "inner" / "x.txt", "x");
    for (const auto &entry : fs::recursive_directory_iterator(root))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    TBXSetNewItemHook(swapArchiveFolder);
    replaceArchiveToolRunner(swappingRun);
  }
  void TearDown() override {
    replaceArchiveToolRunner(nullptr);
    TBXSetNewItemHook({});
    openClosedFolders();
  }

  void writeArchive(const std::string &name, std::vector<tbx_test::CraftedZipEntry> entries) {
    for (tbx_test::CraftedZipEntry &entry : entries)
      entry.data = "from the archive: " + entry.name;
    tbx_test::writeFile(root / "archives" / name, tbx_test::craftZip(entries).bytes);
  }

  // A fresh team folder (the caller's and the other member's group may write to it and to its
  // folders, no sticky bit) holding the caller's files `existing` and, in its folder `keepIn`,
  // the caller's folder keep/ with a file and a read-only folder.
  fs::path makeTeamFolder(const std::vector<std::string> &existing, const std::string &keepIn) {
    openClosedFolders();
    fs::remove_all(team);
    const fs::path keep = team / keepIn / "keep";
    fs::create_directories(keep / "closed");
    tbx_test::writeFile(keep / "precious.txt", "precious");
    tbx_test::writeFile(keep / "closed" / "inside.txt", "inside");
    for (const std::string &name : existing)
      tbx_test::writeFile(team / name, "the caller's " + name);
    for (const auto &entry : fs::recursive_directory_iterator(team)) {
      if (asOtherUsers)
        lchown(entry.path().c_str(), kCaller, kTeam);
      if (entry.is_directory() && entry.path() != keep && entry.path() != keep / "closed")
        chmod(entry.path().c_str(), 02775);
    }
    if (asOtherUsers)
      chown(team.c_str(), 0, kTeam);
    chmod((keep / "closed").c_str(), 0500);
    chmod(team.c_str(), 02775);
    return keep;
  }

  // The read-only folders of the caller's opened again, so that a test run by their owner may
  // remove them.
  void openClosedFolders() {
    if (!fs::exists(team))
      return;
    for (const auto &entry : fs::recursive_directory_iterator(team))
      if (entry.is_directory() && entry.path().filename() == "closed")
        chmod(entry.path().c_str(), 0700);
  }

  // The call's answer, made by the caller (when the tests may change users) while the other
  // member makes its swap.
  std::string callAsTheCaller(Implementation implementation, int16_t id,
                              const std::vector<std::string> &parameters) {
    if (!asOtherUsers)
      return tbx_test::callDirectly(implementation, id, parameters);
    std::string answer;
    const int exit = tbx_test::runAsUser(
        kCaller, {kTeam},
        [&](std::string &message) {
          message = tbx_test::callDirectly(implementation, id, parameters);
          message += "\n" + std::to_string(gPlan.renameFailure) + "\n" + gPlan.swappedTo.string() +
                     "\n" + gLogged;
          return 0;
        },
        &answer);
    EXPECT_EQ(exit, 0);
    const std::size_t first = answer.find('\n'), second = answer.find('\n', first + 1);
    const std::size_t third = answer.find('\n', second + 1);
    if (third == std::string::npos)
      return answer;
    gPlan.renameFailure = std::stoi(answer.substr(first + 1, second - first - 1));
    gPlan.swappedTo = answer.substr(second + 1, third - second - 1);
    gLogged = answer.substr(third + 1);
    return answer.substr(0, first);
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path team = root / "team";
  bool asOtherUsers = false;
  tbx_test::LinkedVarnelPlugin plugin;
};

TEST_F(WorkFolderSwapTest, AFolderPutUnderTheNameOfAFolderMadeIsNeverEmptiedMovedOrDeleted) {
  const std::string one = tbx_test::hfsOf(root / "archives" / "one.zip");
  const std::string two = tbx_test::hfsOf(root / "archives" / "two.zip");
  const std::string mac = tbx_test::hfsOf(root / "archives" / "mac.zip");
  const std::string teamPath = tbx_test::hfsOf(team);
  const std::string archived = "from the archive: ";
  const std::vector<Moment> aroundTheTool = {Moment::beforeTheTool, Moment::afterTheTool};
  struct Row {
    const char *what;
    Implementation implementation;
    int16_t id;
    std::vector<std::string> parameters;
    std::vector<std::string> existing; // the caller's files in the team folder beforehand
    std::string keepIn;                // where the caller's folder is, beside what is swapped
    std::vector<Moment> moments;
    const char *answer;
    // What the team folder holds afterwards but the caller's folder and the folder renamed away:
    // relative paths, with the contents of files.
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"a one-file archive",
       unzipImpl,
       4304,
       {"", one, teamPath},
       {},
       "",
       aroundTheTool,
       "0",
       "notes.txt = " + archived + "notes.txt\n"},
      {"a one-file archive whose file is there",
       unzipImpl,
       4304,
       {"", one, teamPath},
       {"notes.txt"},
       "",
       aroundTheTool,
       "$$-48",
       "notes.txt = the caller's notes.txt\n"},
      {"a one-file archive replacing the file there",
       unzipImpl,
       4304,
       {"-OverwriteExisting", one, teamPath},
       {"notes.txt"},
       "",
       aroundTheTool,
       "0",
       "notes.txt = " + archived + "notes.txt\n"},
      {"a two-file archive, into its folder that is there",
       unzipImpl,
       4304,
       {"-OverwriteExisting", two, teamPath},
       {"two/a.txt"},
       "two",
       aroundTheTool,
       "0",
       "two/\ntwo/a.txt = " + archived + "a.txt\ntwo/b.txt = " + archived + "b.txt\n"},
      {"a two-file archive, into its folder just made",
       unzipImpl,
       4304,
       {"", two, teamPath},
       {},
       "",
       {Moment::archiveFolderOpened},
       "$$-48",
       ""},
      {"a two-file archive, its folder renamed away while it is filled",
       unzipImpl,
       4304,
       {"", two, teamPath},
       {},
       "",
       {Moment::archiveFolderAfterTheTool},
       "$$-43",
       ""},
      {"an archive made on macOS",
       unzipImpl,
       4304,
       {"", mac, teamPath},
       {},
       "",
       aroundTheTool,
       "0",
       "notes.txt = " + archived + "notes.txt\n"},
      {"an archive made",
       createZipImpl,
       4303,
       {"", tbx_test::hfsOf(root / "source" / "src"), tbx_test::hfsOf(team / "src.zip")},
       {},
       "",
       aroundTheTool,
       "0",
       "src.zip\n"},
  };
  const OtherMember member(asOtherUsers);
  for (const Row &row : rows) {
    for (const Moment moment : row.moments) {
      SCOPED_TRACE(std::string(row.what) +
                   (moment == Moment::beforeTheTool  ? ", swapped before the tool ran"
                    : moment == Moment::afterTheTool ? ", swapped after the tool ran"
                                                     : ""));
      const fs::path keep = makeTeamFolder(row.existing, row.keepIn);
      const std::string keepBefore = tbx_test::describeTree(keep);
      gPlan = {&member, moment, keep, {}, -1};
      const std::string answer = callAsTheCaller(row.implementation, row.id, row.parameters);
      ASSERT_EQ(gPlan.renameFailure, 0)
          << "the other member could not make the swap; the call answered " << answer;
      EXPECT_EQ(answer, row.answer);
      // The caller's folder is all there, under the name it was given, its read-only folder too.
      EXPECT_EQ(tbx_test::describeTree(gPlan.swappedTo), keepBefore);
      struct stat closed {};
      ASSERT_EQ(stat((gPlan.swappedTo / "closed").c_str(), &closed), 0);
      EXPECT_EQ(closed.st_mode & 07777, 0500u);
      // The folder made, wherever it was put, was emptied through its descriptor (or never
      // filled); a work folder was also removed from there.
      const fs::path away = gPlan.swappedTo.parent_path() / "away";
      if (moment == Moment::archiveFolderOpened || moment == Moment::archiveFolderAfterTheTool)
        EXPECT_TRUE(fs::is_empty(away));
      else
        EXPECT_FALSE(fs::exists(away));
      // The rest of the team folder holds the call's result and nothing else.
      fs::rename(gPlan.swappedTo, root / "set aside");
      fs::remove(away);
      std::string expected = row.expected;
      if (row.implementation == createZipImpl) {
        const tbx_test::PeerResult listed =
            tbx_test::runPeer({"zipinfo", "-1", (team / "src.zip").string()});
        EXPECT_EQ(listed.output, "src/\nsrc/inner/\nsrc/inner/x.txt\n");
        expected = "src.zip = " + tbx_test::readFile(team / "src.zip") + "\n";
      }
      EXPECT_EQ(tbx_test::describeTree(team), expected);
      fs::rename(root / "set aside", keep);
    }
  }
}

// An item replaced (-OverwriteExisting) is exchanged with the archive's, and the exchange undone
// when what came back is not the item looked at. The other member exchanges the caller's folder in
// at the name just before, and takes the archive's file away just after, so that the undo cannot
// bring the archive's item back: the caller's folder is put back under the name, whole, its
// read-only folder too, nothing of it is removed with the work folder, and the system log says
// where it is.
TEST_F(WorkFolderSwapTest, AnUndoneReplacementKeepsWhatCameBackWhole) {
  const std::string one = tbx_test::hfsOf(root / "archives" / "one.zip");
  const fs::path keep = makeTeamFolder({"notes.txt"}, "");
  const std::string keepBefore = tbx_test::describeTree(keep);
  const OtherMember member(asOtherUsers);
  gPlan = {&member, Moment::aroundTheExchange, keep, {}, -1};
  gLogged.clear();
  const SystemLogWriter previous = replaceSystemLogWriter(logToTest);
  int stage = 0;
  tbx_test::setRenameHook([&](const tbx_test::RenameCall &call) {
    if ((call.flags & RENAME_EXCHANGE) == 0 || std::string(call.to) != "notes.txt")
      return;
    if (!call.after && stage == 0) {
      stage = 1;
      gPlan.renameFailure = member.rename(team / "notes.txt", team / "set aside.txt");
      if (gPlan.renameFailure == 0)
        gPlan.renameFailure = member.rename(keep, team / "notes.txt");
      gPlan.swappedTo = team / "notes.txt";
    } else if (call.after && stage == 1 && gPlan.renameFailure == 0) {
      stage = 2;
      gPlan.renameFailure = member.rename(team / "notes.txt", team / "taken.txt");
    }
  });
  const std::string answer =
      callAsTheCaller(unzipImpl, 4304, {"-OverwriteExisting", one, tbx_test::hfsOf(team)});
  tbx_test::setRenameHook({});
  replaceSystemLogWriter(previous);
  ASSERT_EQ(gPlan.renameFailure, 0) << "the other member's renames; the call answered " << answer;
  EXPECT_EQ(answer, "$$-48");
  EXPECT_EQ(tbx_test::describeTree(team / "notes.txt"), keepBefore);
  struct stat closed {};
  ASSERT_EQ(stat((team / "notes.txt" / "closed").c_str(), &closed), 0);
  EXPECT_EQ(closed.st_mode & 07777, 0500u);
  EXPECT_NE(gLogged.find("is kept as " + (team / "notes.txt").string()), std::string::npos)
      << gLogged;
  EXPECT_EQ(tbx_test::readFile(team / "set aside.txt"), "the caller's notes.txt");
  EXPECT_EQ(tbx_test::readFile(team / "taken.txt"), "from the archive: notes.txt");
  EXPECT_EQ(tbx_test::namesIn(team),
            (std::vector<std::string>{"notes.txt", "set aside.txt", "taken.txt"}));
}

} // namespace
