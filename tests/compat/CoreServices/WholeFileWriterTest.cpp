// Replacing files: what a file keeps depending on who replaces it (owner, group, mode,
// access-control list, attributes, creation date, second links) or its refusal with the file
// unchanged, new contents nobody else can read while they are written, the order write, sync,
// rename, folder sync in the system calls, kills that never cut a file, what a new file gets in
// its folder, targets that are not regular files left alone, and failures that leave the target as
// it was with nothing beside it.
#include <CoreServices/WholeFileWriter.h>

#include <CoreFoundation/CFFileCreationDate.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/FullDisk.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kReadOnlyChildVariable = "TBX_WHOLE_FILE_READ_ONLY_FOLDER";
const char *const kTracedChildVariable = "TBX_WHOLE_FILE_TRACED_TARGET";

// The file's owner, the group it shares with its team, a team member, and a user the
// access-control list names.
constexpr uid_t kOwner = 4242;
constexpr gid_t kOwnerGroup = 4242;
constexpr gid_t kTeam = 4343;
constexpr uid_t kMember = 65534;
constexpr gid_t kMemberGroup = 65534;
constexpr uid_t kListed = 4444;
constexpr CFAbsoluteTime kCreated = 100000000.0;

// Sets the umask for the lifetime of the object.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask &) = delete;
  ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
  mode_t previous_;
};

int WriteText(const std::string &path, const std::string &text, std::string &error) {
  return TBXWriteWholeFile(
      path,
      [&text](int descriptor) { return TBXWriteAllBytes(descriptor, text.data(), text.size()); },
      error);
}

mode_t ModeOf(const fs::path &path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

std::vector<std::string> NamesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> AttributeOf(const fs::path &path, const char *name) {
  std::string value(4096, '\0');
  const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0)
    return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

// Everything a replacement keeps of a file but its contents and, where it is renamed, its inode.
struct Identity {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::optional<std::string> accessList, tag;
  CFAbsoluteTime created = 0;
  nlink_t links = 0;
  bool operator==(const Identity &) const = default;
};

Identity IdentityOf(const fs::path &path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  Identity identity{status.st_uid, status.st_gid, status.st_mode, {}, {}, 0, status.st_nlink};
  identity.accessList = AttributeOf(path, "system.posix_acl_access");
  identity.tag = AttributeOf(path, "user.tag");
  CFFileGetCreationDate(AT_FDCWD, path.c_str(), false, &identity.created);
  return identity;
}

std::ostream &operator<<(std::ostream &out, const Identity &identity) {
  return out << identity.owner << ":" << identity.group << " " << std::oct << identity.mode
             << std::dec << " acl " << (identity.accessList ? "yes" : "no") << " tag "
             << identity.tag.value_or("-") << " created " << identity.created << " links "
             << identity.links;
}

ino_t InodeOf(const fs::path &path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_ino;
}

bool HavePeers(const std::vector<std::string> &programs) {
  return std::all_of(programs.begin(), programs.end(), tbx_test::havePeer);
}

class WholeFileWriterTest : public ::testing::Test {
protected:
  fs::path folder() const { return scratch.root() / "out"; }
  void SetUp() override {
    fs::create_directories(folder());
    umask(022);
  }
  // Lets the users the test runs work as reach the folders inside the scratch folder, and share
  // its temporary folder as they share /tmp.
  void OpenScratchToOtherUsers() {
    chmod(scratch.root().c_str(), 0755);
    chmod(folder().c_str(), 0755);
    chmod(scratch.temporary().c_str(), 01777);
  }
  // The staged files a replacement leaves in the scratch folder, its temporary folder among it.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(scratch.root())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".tbx-staged-") || name.starts_with(".TemporaryItems"))
        found.push_back(entry.path().string());
    }
    return found;
  }

  tbx_test::ScratchEnvironment scratch;
};

TEST_F(WholeFileWriterTest, ANewFileGetsTheModeTheUmaskGivesAndAReplacedFileKeepsItsOwn) {
  struct Case {
    mode_t umask;
    mode_t existing; // 0: no file there before
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0, 0644}, {027, 0, 0640}, {077, 0, 0600}, {022, 0664, 0664}, {027, 0604, 0604},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "umask " << row.umask << ", existing " << row.existing);
    const fs::path target = folder() / "picture.png";
    fs::remove(target);
    if (row.existing != 0) {
      tbx_test::writeFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), row.existing), 0);
    }
    ScopedUmask mask(row.umask);
    std::string error;
    ASSERT_EQ(WriteText(target, "new bytes", error), 0) << error;
    EXPECT_EQ(tbx_test::readFile(target), "new bytes");
    EXPECT_EQ(ModeOf(target) & 07777, row.expected);
    EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"picture.png"});
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A new file gets what a file made in its folder by open(2) gets: the group of a set-group-id
// folder, and the mode and access-control list its default list gives.
TEST_F(WholeFileWriterTest, ANewFileGetsWhatItsFolderGives) {
  if (geteuid() != 0 || !HavePeers({"setfacl"}))
    GTEST_SKIP() << "needs root (for a folder of another group) and setfacl";
  const fs::path team = folder() / "team";
  fs::create_directories(team);
  ASSERT_EQ(chown(team.c_str(), 0, kTeam), 0);
  ASSERT_EQ(chmod(team.c_str(), 02775), 0);
  const struct {
    const char *what;
    const char *defaults; // nullptr: no default list
  } cases[] = {
      {"a set-group-id folder", nullptr},
      {"and a default list", "d:u::rwx,d:u:4444:rw,d:g::rx,d:m::rwx,d:o::r"},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.what);
    if (row.defaults != nullptr) {
      const tbx_test::PeerResult set = tbx_test::runPeer({"setfacl", "-m", row.defaults, team});
      ASSERT_EQ(set.exitCode, 0) << set.errors;
    }
    const fs::path made = team / (std::string("made by open ") + row.what);
    const int descriptor = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    const fs::path replaced = team / (std::string("written ") + row.what);
    std::string error;
    ASSERT_EQ(WriteText(replaced, "new", error), 0) << error;
    Identity expected = IdentityOf(made), written = IdentityOf(replaced);
    expected.created = written.created = 0;
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.group, kTeam);
  }
}

// Who replaces a file decides how: where the process may give a new file everything the file has
// (root; the owner with a group it belongs to, one name, a folder it may change), the new file
// takes its place; where it may not, the new contents are written into the file itself, which
// keeps everything; a file it may not write is refused and left as it was. Every row keeps the
// owner, group, mode, access-control list, attribute, creation date and second link.
TEST_F(WholeFileWriterTest, WhatAFileKeepsDependsOnWhoReplacesIt) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  if (!HavePeers({"setfacl"}))
    GTEST_SKIP() << "setfacl is not installed";
  OpenScratchToOtherUsers();
  enum class Outcome { renamed, writtenInto, refused };
  struct Caller {
    uid_t user;
    std::vector<gid_t> groups;
  };
  const Caller root{0, {0}}, owner{kOwner, {kOwnerGroup, kTeam}}, ownerAlone{kOwner, {kOwnerGroup}},
      ownerWithoutGroups{kOwner, {}}, member{kMember, {kMemberGroup, kTeam}};
  struct Folder {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  const Folder rootsFolder{0, 0, 0755}, ownersFolder{kOwner, kOwnerGroup, 0755},
      teamFolder{kOwner, kTeam, 02775};
  // Every file is the owner's, of the team's group unless the row names another.
  struct Row {
    const char *what;
    Caller caller;
    Folder folder;
    mode_t fileMode;
    bool secondLink;
    Outcome outcome;
    gid_t fileGroup = kTeam;
  };
  const std::vector<Row> rows = {
      {"root, another user's file", root, rootsFolder, 0640, false, Outcome::renamed},
      {"root, a second link", root, rootsFolder, 0640, true, Outcome::writtenInto},
      {"the owner, a group it belongs to", owner, ownersFolder, 0664, false, Outcome::renamed},
      {"the owner, no member of the group", ownerAlone, ownersFolder, 0664, false,
       Outcome::writtenInto},
      // A service, or a process started with its supplementary groups cleared: its own group is
      // the one it runs with.
      {"the owner without supplementary groups, the group it runs with", ownerWithoutGroups,
       ownersFolder, 0664, false, Outcome::renamed, kOwnerGroup},
      {"the owner, a second link", owner, ownersFolder, 0664, true, Outcome::writtenInto},
      {"the owner, a folder it may not change", owner, rootsFolder, 0664, false,
       Outcome::writtenInto},
      {"a team member, in the team's folder", member, teamFolder, 0664, false,
       Outcome::writtenInto},
      {"a team member, a file the team may only read", member, teamFolder, 0644, false,
       Outcome::refused},
  };
  int number = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path place = folder() / ("row " + std::to_string(++number));
    fs::create_directories(place);
    const fs::path file = place / "notes.txt", second = place / "second name.txt";
    tbx_test::writeFile(file, "old contents");
    ASSERT_EQ(chown(file.c_str(), kOwner, row.fileGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), row.fileMode), 0);
    const tbx_test::PeerResult listed =
        tbx_test::runPeer({"setfacl", "-m", "u:" + std::to_string(kListed) + ":r", file});
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    ASSERT_EQ(setxattr(file.c_str(), "user.tag", "kept", 4, 0), 0);
    ASSERT_EQ(CFFileSetCreationDate(AT_FDCWD, file.c_str(), false, kCreated), 0);
    if (row.secondLink)
      fs::create_hard_link(file, second);
    ASSERT_EQ(chown(place.c_str(), row.folder.owner, row.folder.group), 0);
    ASSERT_EQ(chmod(place.c_str(), row.folder.mode), 0);
    const Identity before = IdentityOf(file);
    const ino_t inode = InodeOf(file);
    const std::vector<std::string> names = NamesIn(place);

    std::string message;
    const int answer = tbx_test::runAsUser(
        row.caller.user, row.caller.groups,
        [&](std::string &error) { return WriteText(file, "new contents", error); }, &message);
    const bool done = row.outcome != Outcome::refused;
    if (done) {
      EXPECT_EQ(answer, 0) << message;
    } else {
      EXPECT_EQ(answer, EACCES);
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    }
    EXPECT_EQ(tbx_test::readFile(file), done ? "new contents" : "old contents");
    EXPECT_EQ(IdentityOf(file), before);
    EXPECT_EQ(IdentityOf(file).created, kCreated);
    if (row.outcome == Outcome::renamed) {
      EXPECT_NE(InodeOf(file), inode) << "the new file took its place";
    } else {
      EXPECT_EQ(InodeOf(file), inode) << "the file itself was written";
    }
    if (row.secondLink) {
      EXPECT_EQ(tbx_test::readFile(second), tbx_test::readFile(file));
    }
    EXPECT_EQ(NamesIn(place), names);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The new contents are written into a file only their writer can open, whatever the replaced
// file allows: another user cannot open it while it is written, by any name.
TEST_F(WholeFileWriterTest, NewContentsAreUnreadableByOthersWhileTheyAreWritten) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  OpenScratchToOtherUsers();
  ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
  const fs::path openToAll = folder() / "open to all.pdf";
  tbx_test::writeFile(openToAll, "old document");
  ASSERT_EQ(chmod(openToAll.c_str(), 0644), 0);
  const struct {
    const char *what;
    fs::path target;
  } cases[] = {
      {"a file every user may read", openToAll},
      {"a new file in a folder every user may change", folder() / "new.pdf"},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.what);
    std::string error;
    const int answer = TBXWriteWholeFile(
        row.target,
        [](int descriptor) {
          if (int failure = TBXWriteAllBytes(descriptor, "private pages", 13))
            return failure;
          struct stat status {};
          EXPECT_EQ(fstat(descriptor, &status), 0);
          EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << status.st_mode;
          const std::string staged =
              fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor)).string();
          std::string seen;
          const int opened = tbx_test::runAsUser(
              kMember, {kMemberGroup},
              [&staged](std::string &) {
                const int reader = ::open(staged.c_str(), O_RDONLY);
                return reader >= 0 ? 0 : errno;
              },
              &seen);
          EXPECT_EQ(opened, EACCES) << staged;
          return 0;
        },
        error);
    ASSERT_EQ(answer, 0) << error;
    EXPECT_EQ(tbx_test::readFile(row.target), "private pages");
  }
  EXPECT_EQ(ModeOf(openToAll) & 07777, 0644u);
}

// The system calls of one replacement, as strace records them: the staged file's last write, its
// sync, the rename into place and the sync of the file's folder, in this order, for a new file
// and for a replaced one.
TEST_F(WholeFileWriterTest, TheNewContentsAreSyncedBeforeTheRenameAndTheFolderAfter) {
  if (!HavePeers({"strace"}))
    GTEST_SKIP() << "strace is not installed";
  const std::string self = fs::read_symlink("/proc/self/exe");
  const fs::path canonicalFolder = fs::canonical(folder());
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a replaced file" : "a new file");
    const fs::path target = canonicalFolder / "traced.png";
    fs::remove(target);
    if (existing)
      tbx_test::writeFile(target, "old");
    const fs::path log = scratch.root() / "calls.log";
    scratch.set(kTracedChildVariable, target.string());
    // A sanitized build's leak check cannot run under a tracer.
    const char *sanitizer = getenv("ASAN_OPTIONS");
    scratch.set("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
    const tbx_test::PeerResult traced =
        tbx_test::runPeer({"strace", "-f", "-qq", "-y", "-o", log.string(), "-e",
                           "trace=write,pwrite64,fsync,fdatasync,rename,renameat,renameat2", self,
                           "--gtest_filter=WholeFileWriterChild.WritesTheTracedFile"});
    if (traced.exitCode != 0 && traced.errors.find("ptrace") != std::string::npos)
      GTEST_SKIP() << "strace may not trace here: " << traced.errors;
    ASSERT_EQ(traced.exitCode, 0) << traced.output << traced.errors;
    ASSERT_EQ(tbx_test::readFile(target), "traced contents");
    std::istringstream lines(tbx_test::readFile(log));
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);) {
      // Each line begins with the process id when strace follows more than one process.
      const std::size_t call = line.find_first_not_of("0123456789 ");
      if (call != std::string::npos && (line.find(".tbx-staged-") != std::string::npos ||
                                        line.find("fsync(") != std::string::npos))
        calls.push_back(line.substr(call));
    }
    auto position = [&](const std::function<bool(const std::string &)> &matches, bool last) {
      long found = -1;
      for (std::size_t index = 0; index < calls.size(); ++index)
        if (matches(calls[index]) && (last || found < 0))
          found = static_cast<long>(index);
      return found;
    };
    const long written = position(
        [](const std::string &call) {
          return call.starts_with("write(") || call.starts_with("pwrite64(");
        },
        true);
    const long synced = position(
        [](const std::string &call) {
          return call.starts_with("fsync(") && call.find(".tbx-staged-") != std::string::npos;
        },
        true);
    const long renamed = position(
        [&](const std::string &call) {
          return call.starts_with("rename") && call.find("\"traced.png\"") != std::string::npos;
        },
        false);
    const long folderSynced = position(
        [&](const std::string &call) {
          return call.starts_with("fsync(") &&
                 call.find("<" + canonicalFolder.string() + ">") != std::string::npos;
        },
        false);
    std::string shown;
    for (const std::string &call : calls)
      shown += call + "\n";
    EXPECT_GE(written, 0) << shown;
    EXPECT_LT(written, synced) << shown;
    EXPECT_LT(synced, renamed) << shown;
    EXPECT_LT(renamed, folderSynced) << shown;
  }
}

TEST(WholeFileWriterChild, WritesTheTracedFile) {
  const char *target = getenv(kTracedChildVariable);
  if (target == nullptr)
    GTEST_SKIP() << "runs inside TheNewContentsAreSyncedBeforeTheRenameAndTheFolderAfter only";
  std::string error;
  EXPECT_EQ(WriteText(target, "traced contents", error), 0) << error;
}

// A kill while the new contents are staged leaves the file whole and the staged file behind, which
// the next replacement staging there removes; a kill while they are copied into a file that keeps
// its identity (a second link) leaves them whole under the kept name, which no replacement
// removes.
TEST_F(WholeFileWriterTest, AKillNeverCutsAFileAndTheNextReplacementClearsUp) {
  const fs::path target = folder() / "report.pdf";
  tbx_test::writeFile(target, "the old report");
  auto killedWhile = [&](const std::function<void()> &work) {
    const pid_t child = fork();
    if (child == 0) {
      work();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };
  ASSERT_TRUE(killedWhile([&] {
    std::string error;
    TBXWriteWholeFile(
        target,
        [](int descriptor) {
          TBXWriteAllBytes(descriptor, "half a", 6);
          raise(SIGKILL);
          return 0;
        },
        error);
  }));
  EXPECT_EQ(tbx_test::readFile(target), "the old report");
  EXPECT_EQ(Leftovers().size(), 1u) << "the killed replacement's staged file";
  std::string error;
  ASSERT_EQ(WriteText(target, "the new report", error), 0) << error;
  EXPECT_EQ(tbx_test::readFile(target), "the new report");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  const fs::path second = folder() / "second name.pdf";
  fs::create_hard_link(target, second);
  const std::string large(1 << 20, 'n');
  ASSERT_TRUE(killedWhile([&] {
    TBXObserveFileReplacements([](TBXReplacementStep step, uint64_t copied) {
      if (step == TBXReplacementStep::copiedIntoFile && copied > 0)
        raise(SIGKILL);
    });
    std::string ignored;
    WriteText(target, large, ignored);
  }));
  std::vector<fs::path> kept;
  for (const auto &entry : fs::recursive_directory_iterator(scratch.root()))
    if (entry.path().filename().string().starts_with(".tbx-kept-"))
      kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(tbx_test::readFile(kept[0]) == large);
  ASSERT_EQ(WriteText(target, "after", error), 0) << error;
  EXPECT_EQ(tbx_test::readFile(second), "after");
  EXPECT_TRUE(fs::exists(kept[0]));
}

// A complete file the caller wrote in its own private folder takes the path's place as staged
// contents do, and the file keeps what it had.
TEST_F(WholeFileWriterTest, ACompleteFileTakesThePlaceAsStagedContentsDo) {
  const fs::path target = folder() / "movie.mov";
  tbx_test::writeFile(target, "old movie");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(CFFileSetCreationDate(AT_FDCWD, target.c_str(), false, kCreated), 0);
  const fs::path privateFolder = folder() / ".export";
  fs::create_directories(privateFolder);
  chmod(privateFolder.c_str(), 0700);
  const fs::path complete = privateFolder / "movie.mov";
  tbx_test::writeFile(complete, "new movie");
  TBXFileReplacement replacement;
  std::string error;
  const int held = open(privateFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(replacement.beginWithCompleteFile(target, held, "movie.mov", error), 0) << error;
  close(held);
  ASSERT_EQ(replacement.commit(error), 0) << error;
  EXPECT_EQ(tbx_test::readFile(target), "new movie");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  CFAbsoluteTime created = 0;
  ASSERT_EQ(CFFileGetCreationDate(AT_FDCWD, target.c_str(), false, &created), 0);
  EXPECT_EQ(created, kCreated);
  EXPECT_FALSE(fs::exists(complete));
}

// A writer that writes the staged file by name through a replacement of its own puts a new file in
// its place (as a movie export does): that file is what takes the path's place, with the file's
// identity, and where the file keeps its identity (a second link) it is what is copied into it.
TEST_F(WholeFileWriterTest, AStagedFileAWriterReplacedByNameIsTheOneThatCounts) {
  const fs::path target = folder() / "clip.mov";
  for (const bool secondLink : {false, true}) {
    SCOPED_TRACE(secondLink ? "written into" : "renamed");
    tbx_test::writeFile(target, "old clip");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(setxattr(target.c_str(), "user.tag", "kept", 4, 0), 0);
    if (secondLink)
      fs::create_hard_link(target, folder() / "second name.mov");
    TBXFileReplacement replacement;
    std::string error;
    ASSERT_EQ(replacement.begin(target, error), 0) << error;
    const fs::path staged = replacement.heldStagedPath();
    const ino_t made = InodeOf(staged);
    ASSERT_EQ(WriteText(staged, "exported clip", error), 0) << error;
    ASSERT_NE(InodeOf(staged), made) << "the export's own replacement renamed a new file there";
    ASSERT_EQ(replacement.commit(error), 0) << error;
    EXPECT_EQ(tbx_test::readFile(target), "exported clip");
    EXPECT_EQ(ModeOf(target) & 07777, 0640u);
    EXPECT_EQ(AttributeOf(target, "user.tag"), "kept");
  }
  EXPECT_EQ(tbx_test::readFile(folder() / "second name.mov"), "exported clip");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// What the observer puts at the staged name just before the rename, or nothing.
std::string gStagedPathToReplace;
std::string gForeignFileToPut;

void PutForeignFileJustBeforeTheRename(TBXReplacementStep step, uint64_t) {
  if (step == TBXReplacementStep::stagedSynced && !gStagedPathToReplace.empty()) {
    ASSERT_EQ(rename(gForeignFileToPut.c_str(), gStagedPathToReplace.c_str()), 0)
        << std::strerror(errno);
  }
}

// Only the file a replacement made and holds takes the path's place: a file another process put at
// the staged name (here one that shows this user as its owner, as any file of the caller's user
// would) before the commit or at the moment of the rename, or a staged file that is gone, answers
// an error and leaves the path as it was; the file put there is never renamed into place. Run
// once more on disks without rename flags (the network-share seam), where the rename is checked
// just before it is made.
TEST_F(WholeFileWriterTest, OnlyTheFileMadeAndHeldIsCommitted) {
  enum class Put { beforeCommit, justBeforeTheRename, nothingAsTheStagedFileIsGone };
  struct Case {
    const char *name;
    bool existing;
    Put put;
  };
  const std::vector<Case> cases = {
      {"a foreign file put before the commit over a file", true, Put::beforeCommit},
      {"a foreign file put before the commit at a new path", false, Put::beforeCommit},
      {"a foreign file put just before the rename over a file", true, Put::justBeforeTheRename},
      {"a foreign file put just before the rename at a new path", false, Put::justBeforeTheRename},
      {"a staged file that is gone, over a file", true, Put::nothingAsTheStagedFileIsGone},
      {"a staged file that is gone, at a new path", false, Put::nothingAsTheStagedFileIsGone},
  };
  const fs::path foreign = scratch.root() / "foreign.txt";
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path target = folder() / "doc.txt";
    fs::remove(target);
    if (row.existing) {
      tbx_test::writeFile(target, "the caller's old text");
      ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    }
    tbx_test::writeFile(foreign, "the other user's text");
    ASSERT_EQ(chmod(foreign.c_str(), 0666), 0);
    const ino_t foreignInode = InodeOf(foreign);
    TBXFileReplacement replacement;
    std::string error;
    ASSERT_EQ(replacement.begin(target, error), 0) << error;
    ASSERT_EQ(
        replacement.writeStaged(
            [](int descriptor) { return TBXWriteAllBytes(descriptor, "the new text", 12); }, error),
        0)
        << error;
    const std::string staged = replacement.heldStagedPath();
    const fs::path shownStaged =
        fs::read_symlink(fs::path(staged).parent_path()) / fs::path(staged).filename();
    switch (row.put) {
    case Put::beforeCommit:
      ASSERT_EQ(rename(foreign.c_str(), staged.c_str()), 0);
      break;
    case Put::justBeforeTheRename:
      gStagedPathToReplace = shownStaged;
      gForeignFileToPut = foreign;
      TBXObserveFileReplacements(PutForeignFileJustBeforeTheRename);
      break;
    case Put::nothingAsTheStagedFileIsGone:
      ASSERT_EQ(unlink(staged.c_str()), 0);
      break;
    }
    const int failure = replacement.commit(error);
    TBXObserveFileReplacements(nullptr);
    gStagedPathToReplace.clear();
    EXPECT_NE(failure, 0);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    if (row.existing) {
      EXPECT_EQ(tbx_test::readFile(target), "the caller's old text");
      EXPECT_EQ(ModeOf(target) & 07777, 0600u);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    if (row.put != Put::nothingAsTheStagedFileIsGone) {
      EXPECT_NE(InodeOf(target), foreignInode);
      // The file put there is left where it was put, its own.
      EXPECT_EQ(tbx_test::readFile(shownStaged), "the other user's text");
      EXPECT_EQ(InodeOf(shownStaged), foreignInode);
      fs::remove(shownStaged);
    }
    replacement.abandon();
    for (const std::string &left : Leftovers())
      EXPECT_FALSE(fs::path(left).filename().string().starts_with(".tbx-staged-")) << left;
  }
}

TEST_F(WholeFileWriterTest, ATargetThatIsNoRegularFileIsLeftAsItWasWithAnError) {
  const fs::path regular = folder() / "regular.txt";
  tbx_test::writeFile(regular, "kept");
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> make;
    int error;
    const char *says;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path &path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, EEXIST,
       "a FIFO"},
      {"full",
       [](const fs::path &path) {
         // Without the right to make device nodes the row is passed over.
         if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
           return;
       },
       EEXIST, "a character device"},
      {"link", [&regular](const fs::path &path) { fs::create_symlink(regular, path); }, ELOOP,
       "a symbolic link"},
      {"dangling", [](const fs::path &path) { fs::create_symlink("nowhere.png", path); }, ELOOP,
       "a symbolic link"},
      {"folder", [](const fs::path &path) { fs::create_directory(path); }, EISDIR, "a folder"},
      {"locked",
       [](const fs::path &path) {
         tbx_test::writeFile(path, "locked");
         std::string finder(32, '\0');
         finder[25] = 0x01;
         if (setxattr(path.c_str(), "user.com.apple.FinderInfo", finder.data(), 32, 0) != 0)
           fs::remove(path);
       },
       EPERM, "locked"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path target = folder() / row.name;
    row.make(target);
    if (!fs::exists(fs::symlink_status(target)))
      continue;
    const mode_t before = ModeOf(target);
    const std::vector<std::string> namesBefore = NamesIn(folder());
    std::string error;
    EXPECT_EQ(WriteText(target, "never", error), row.error);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
    EXPECT_EQ(ModeOf(target), before);
    EXPECT_EQ(NamesIn(folder()), namesBefore);
  }
  EXPECT_EQ(tbx_test::readFile(regular), "kept");
  EXPECT_FALSE(fs::exists(folder() / "nowhere.png"));
}

TEST_F(WholeFileWriterTest, AFailedWriteLeavesTheTargetAsItWasAndNothingBesideIt) {
  const fs::path target = folder() / "document.pdf";
  tbx_test::writeFile(target, "the old document");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  std::string error;
  // A writer that fails part-way, as on a full disk.
  {
    tbx_test::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(WriteText(target, "a document longer than the limit", error), EFBIG);
  }
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});

  // A writer that throws: the exception reaches the caller, the file is untouched.
  EXPECT_THROW(TBXWriteWholeFile(
                   target,
                   [](int descriptor) -> int {
                     TBXWriteAllBytes(descriptor, "half", 4);
                     throw std::runtime_error("drawing failed");
                   },
                   error),
               std::runtime_error);
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});

  // A finishing step that fails.
  EXPECT_EQ(TBXWriteWholeFile(
                target, [](int descriptor) { return TBXWriteAllBytes(descriptor, "new", 3); },
                error, [](const std::string &) { return EIO; }),
            EIO);
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"document.pdf"});

  // A file written into whose new contents pass the file-size limit: refused before the copy.
  const fs::path second = folder() / "second name.pdf";
  fs::create_hard_link(target, second);
  {
    TBXFileReplacement replacement;
    ASSERT_EQ(replacement.begin(target, error), 0) << error;
    ASSERT_EQ(ftruncate(replacement.descriptor(), 4096), 0);
    tbx_test::FileSizeLimit limit(20);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(replacement.commit(error), EFBIG);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  }
  EXPECT_EQ(tbx_test::readFile(target), "the old document");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(WholeFileWriterTest, AReadOnlyFolderAnswersAnErrorAndLeavesNothingAsAnUnprivilegedUser) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  tbx_test::writeFile(folder() / "kept.txt", "kept");
  // The scratch folder and the output folder belong to root and are open for reading only.
  OpenScratchToOtherUsers();
  scratch.set(kReadOnlyChildVariable, folder().string());
  const std::string self = fs::read_symlink("/proc/self/exe");
  const tbx_test::PeerResult result =
      tbx_test::runPeer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                         "--gtest_filter=WholeFileWriterChild.WritesIntoAReadOnlyFolder"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  EXPECT_EQ(NamesIn(folder()), std::vector<std::string>{"kept.txt"});
}

TEST(WholeFileWriterChild, WritesIntoAReadOnlyFolder) {
  const char *folder = getenv(kReadOnlyChildVariable);
  if (folder == nullptr)
    GTEST_SKIP() << "runs inside AReadOnlyFolderAnswersAnErrorAndLeavesNothing only";
  for (const char *name : {"new.png", "kept.txt"}) {
    const std::string target = std::string(folder) + "/" + name;
    std::string error;
    EXPECT_EQ(WriteText(target, "never", error), EACCES) << name;
    EXPECT_NE(error.find(target), std::string::npos) << error;
  }
}

// What another member of a team folder without the sticky bit does to a staging folder beside a
// file: once the staged file is made, the folder is renamed away and a folder of theirs, holding
// a file open to all under the staged file's name, takes its name.
struct StagingSwap {
  fs::path team, planted, movedAway;
};
StagingSwap gStagingSwap;

void SwapStagingFolder(TBXReplacementStep step, uint64_t) {
  if (step != TBXReplacementStep::staged)
    return;
  const std::string staging = ".TemporaryItems." + std::to_string(geteuid());
  if (rename((gStagingSwap.team / staging).c_str(), gStagingSwap.movedAway.c_str()) != 0 ||
      rename(gStagingSwap.planted.c_str(), (gStagingSwap.team / staging).c_str()) != 0)
    _exit(120);
}

TEST_F(WholeFileWriterTest, AStagingFolderAnotherMemberSwapsGetsNothingAndLosesNothing) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  OpenScratchToOtherUsers();
  // The temporary folder is neither private nor guarded by the sticky bit: the owner stages
  // beside the file.
  const fs::path shared = folder() / "shared temporary";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  scratch.set("TMPDIR", shared.string());
  TBXReplacementOptions options;
  options.stagedName = "notes";
  const std::string stagedName = options.stagedPrefix + options.stagedName;
  for (const bool secondLink : {false, true}) {
    SCOPED_TRACE(secondLink ? "written into" : "renamed");
    const fs::path team = folder() / (secondLink ? "team written into" : "team renamed");
    fs::create_directories(team);
    ASSERT_EQ(chown(team.c_str(), 0, kTeam), 0);
    ASSERT_EQ(chmod(team.c_str(), 02775), 0);
    const fs::path notes = team / "notes.txt";
    tbx_test::writeFile(notes, "the owner's old notes");
    ASSERT_EQ(chown(notes.c_str(), kOwner, kOwnerGroup), 0);
    ASSERT_EQ(chmod(notes.c_str(), 0600), 0);
    if (secondLink)
      fs::create_hard_link(notes, team / "second name.txt");
    const fs::path planted = team / ".planted";
    fs::create_directories(planted);
    tbx_test::writeFile(planted / stagedName, "");
    for (const fs::path &item : {planted, planted / stagedName}) {
      ASSERT_EQ(chown(item.c_str(), kMember, kMemberGroup), 0);
      ASSERT_EQ(chmod(item.c_str(), fs::is_directory(item) ? 0777 : 0666), 0);
    }
    gStagingSwap = {team, planted, team / "moved away"};

    // The owner writes the staged file by its name, as a writer that takes a path does.
    std::string message;
    const int answer = tbx_test::runAsUser(
        kOwner, {kOwnerGroup, kTeam},
        [&](std::string &error) {
          TBXObserveFileReplacements(SwapStagingFolder);
          TBXFileReplacement replacement;
          if (int failure = replacement.begin(notes, error, options))
            return failure;
          FILE *staged = fopen(replacement.heldStagedPath().c_str(), "w");
          if (staged == nullptr)
            return errno;
          fputs("the owner's new notes", staged);
          fclose(staged);
          return replacement.commit(error);
        },
        &message);
    EXPECT_EQ(answer, 0) << message;
    EXPECT_EQ(tbx_test::readFile(notes), "the owner's new notes");
    EXPECT_EQ(IdentityOf(notes).owner, kOwner);
    EXPECT_EQ(ModeOf(notes) & 07777, 0600u);
    // The other member's folder took the staging folder's name and got nothing; the staging
    // folder they moved is left where they put it.
    const fs::path plantedNow = team / (".TemporaryItems." + std::to_string(kOwner));
    EXPECT_EQ(tbx_test::readFile(plantedNow / stagedName), "");
    EXPECT_EQ(NamesIn(plantedNow), std::vector<std::string>{stagedName});
    EXPECT_TRUE(fs::is_directory(gStagingSwap.movedAway));
  }
}

// The contents of a file that keeps its identity, copied into it on a disk that cannot reserve
// space: with no room for what lies beyond the file's end nothing changes; with no room for a hole
// in the middle of a sparse file the copy fails after changing what lies before it, and says where
// the new contents are kept whole.
TEST_F(WholeFileWriterTest, AFullDiskThatCannotReserveChangesNothingOrSaysWhereTheContentsAreKept) {
  const char *const expected[] = {"answer 28, unchanged, nothing kept",
                                  "answer 28, changed, kept whole and named"};
  for (std::size_t row = 0; row < tbx_test::linkedFilesOnFullDisk().size(); ++row) {
    const tbx_test::LinkedFileOnFullDisk &linked = tbx_test::linkedFilesOnFullDisk()[row];
    SCOPED_TRACE(linked.what);
    const std::string fresh(linked.newSize, 'n');
    const std::string outcome =
        tbx_test::runWithLinkedFileOnFullDisk(scratch.root(), linked, [&](const fs::path &file) {
          const std::string before = tbx_test::readFile(file);
          TBXFileReplacement replacement;
          std::string error;
          int answer = replacement.begin(file, error);
          if (answer == 0)
            answer = TBXWriteAllBytes(replacement.descriptor(), fresh.data(), fresh.size());
          if (answer == 0)
            answer = replacement.commit(error);
          std::string said = "answer " + std::to_string(answer);
          said += tbx_test::readFile(file) == before ? ", unchanged" : ", changed";
          if (!replacement.changedBeforeFailing())
            return said + ", nothing kept";
          const bool whole = tbx_test::readFile(replacement.keptPath()) == fresh;
          const bool named = error.find(replacement.keptPath()) != std::string::npos;
          return said + (whole ? ", kept whole" : ", kept cut") + (named ? " and named" : "");
        });
    if (outcome.starts_with("skip: "))
      GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, expected[row]);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// On a disk that answers writes before it has them and reports a refusal only at a later sync, as
// a full sshfs share does (the late-write-error seam, with which CTest runs this test: run without
// it, it is skipped), a file that keeps its identity (a second link) and grows keeps every old
// byte: what lies beyond its end is synced, and the file cut back when the sync is refused, before
// anything of it is overwritten.
TEST_F(WholeFileWriterTest, ASyncRefusedBeyondTheEndLeavesTheOldContentsOnALateDisk) {
  if (std::getenv("TBX_EXPECT_SEAM") == nullptr)
    GTEST_SKIP() << "runs with the late-write-error seam preloaded";
  struct Case {
    const char *what;
    std::string before;
    std::size_t newSize;
  };
  const Case cases[] = {
      {"a file lengthened to many times its length", "the old words of the file\n", 1 << 20},
      {"an empty file given contents", "", 100 << 10},
      {"a file lengthened by a few bytes", std::string(600 << 10, 'o'), (600 << 10) + 10},
  };
  const fs::path refusing = fs::canonical(folder());
  scratch.set("TBX_SEAM_SYNC_FAILS_IN", refusing.string());
  for (const Case &item : cases) {
    SCOPED_TRACE(item.what);
    const fs::path file = refusing / "shared.dat", second = refusing / "second name.dat";
    tbx_test::writeFile(file, item.before);
    fs::create_hard_link(file, second);
    std::string error;
    EXPECT_EQ(WriteText(file, std::string(item.newSize, 'n'), error), ENOSPC) << error;
    EXPECT_EQ(fs::file_size(file), item.before.size());
    EXPECT_TRUE(tbx_test::readFile(file) == item.before) << "the old contents were overwritten";
    EXPECT_EQ(error.find("kept"), std::string::npos) << error;
    fs::remove(file);
    fs::remove(second);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Two writers of one file that keeps its identity (a second link) never mix their contents: the
// file is locked for the whole copy, and ends as one of them, whole.
std::atomic<int> gLockedDuringCopy{-1};
fs::path gLockedFile;

void TryTheLockDuringTheCopy(TBXReplacementStep step, uint64_t) {
  if (step != TBXReplacementStep::copiedIntoFile || gLockedDuringCopy.load() != -1)
    return;
  const int other = open(gLockedFile.c_str(), O_RDONLY | O_CLOEXEC);
  gLockedDuringCopy = flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(other);
}

TEST_F(WholeFileWriterTest, TwoWritersOfAFileThatKeepsItsIdentityNeverMix) {
  const fs::path target = folder() / "shared.dat";
  tbx_test::writeFile(target, "old");
  fs::create_hard_link(target, folder() / "second name.dat");
  const std::string first(2 << 20, 'a'), second(3 << 20, 'b');

  gLockedFile = target;
  TBXObserveFileReplacements(TryTheLockDuringTheCopy);
  std::string error;
  ASSERT_EQ(WriteText(target, first, error), 0) << error;
  TBXObserveFileReplacements(nullptr);
  EXPECT_EQ(gLockedDuringCopy.load(), 1) << "the file was not locked while it was copied into";

  // The other writer's copy may take long on a busy machine: the wait here is a minute.
  TBXReplacementOptions patient;
  patient.lockWaitMilliseconds = 60000;
  std::atomic<int> failures{0};
  auto writer = [&](const std::string &contents) {
    for (int round = 0; round < 10; ++round) {
      std::string ignored;
      if (TBXWriteWholeFile(
              target,
              [&contents](int descriptor) {
                return TBXWriteAllBytes(descriptor, contents.data(), contents.size());
              },
              ignored, {}, patient) != 0)
        ++failures;
    }
  };
  std::thread one(writer, first), two(writer, second);
  one.join();
  two.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string after = tbx_test::readFile(target);
  EXPECT_TRUE(after == first || after == second) << "the file mixes both writers' contents";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Processes of one user that start at once may each find a file out of date and replace it (the
// e-mail plug-in's certificate file at every start-up): every replacement answers 0, the file
// holds one writer's whole contents, and nothing is left beside it. Each replacement's exchange
// must not take another's new file for a stranger's and put the old file back.
TEST_F(WholeFileWriterTest, ProcessesReplacingOneFileAtOnceAllSucceed) {
  const fs::path target = folder() / "bundle.crt";
  tbx_test::writeFile(target, "the old bundle");
  constexpr int kWriters = 8;
  constexpr int kRounds = 25;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      // The other writers may hold the file's lock long on a busy machine: the wait is a minute.
      TBXReplacementOptions patient;
      patient.lockWaitMilliseconds = 60000;
      const std::string contents(4096 * (writer + 1), static_cast<char>('a' + writer));
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        std::string error;
        if (TBXWriteWholeFile(
                target,
                [&contents](int descriptor) {
                  return TBXWriteAllBytes(descriptor, contents.data(), contents.size());
                },
                error, {}, patient) != 0) {
          std::fprintf(stderr, "writer %d: %s\n", writer, error.c_str());
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    writers.push_back(child);
  }
  int failedWriters = 0;
  for (const pid_t child : writers) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failedWriters;
  }
  EXPECT_EQ(failedWriters, 0);
  const std::string after = tbx_test::readFile(target);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after, std::string(after.size(), after[0])) << "the file mixes writers' contents";
  EXPECT_EQ(after.size(), 4096u * static_cast<std::size_t>(after[0] - 'a' + 1));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Whether the file at gTurnProbePath could be locked while the new contents were being synced,
// and just after the new file took the name.
std::string gTurnProbePath;
std::atomic<int> gLockableDuringSync{-1};
std::atomic<int> gLockableAfterRename{-1};

int LockableNow(const std::string &path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int lockable = file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
  if (file >= 0)
    close(file);
  return lockable;
}

void ProbeTheTurn(TBXReplacementStep step, uint64_t) {
  if (gTurnProbePath.empty())
    return;
  if (step == TBXReplacementStep::stagedSynced)
    gLockableDuringSync = LockableNow(gTurnProbePath);
  else if (step == TBXReplacementStep::renamed)
    gLockableAfterRename = LockableNow(gTurnProbePath);
}

// A replacement takes the file's turn only after its new contents are synced: a sync can last
// seconds on a busy disk, and every other writer of the file, waiting that long for the turn,
// would give up waiting and exchange unlocked beside it. The new file is held from before it
// takes the name until the rename's checks: a writer who found it there at once and took its turn
// on it would exchange it away before those checks, which would then take it for a stranger's.
TEST_F(WholeFileWriterTest, TheTurnCoversTheRenameAndNotTheSync) {
  const fs::path target = folder() / "bundle.crt";
  tbx_test::writeFile(target, "the old bundle");
  gTurnProbePath = target;
  gLockableDuringSync = -1;
  gLockableAfterRename = -1;
  TBXObserveFileReplacements(ProbeTheTurn);
  std::string error;
  const int failure = WriteText(target, "the new bundle", error);
  TBXObserveFileReplacements(nullptr);
  gTurnProbePath.clear();
  ASSERT_EQ(failure, 0) << error;
  EXPECT_EQ(gLockableDuringSync.load(), 1) << "the old file was held through the sync";
  EXPECT_EQ(gLockableAfterRename.load(), 0) << "the new file was free before the checks";
  EXPECT_EQ(tbx_test::readFile(target), "the new bundle");
  EXPECT_EQ(LockableNow(target), 1);
}

// A reader may hold a shared lock on a file it may read for as long as it likes (`flock -s`, an
// editor on NFS): a copy into the file waits a bounded time for it, then answers EBUSY with the
// file as it was and nothing beside it. The setting bounds the wait where the option does not; a
// wait of 0 tries once, so nothing here depends on how fast the machine runs.
TEST_F(WholeFileWriterTest, AReadersLockHeldPastTheWaitAnswersBusyWithTheFileUnchanged) {
  const fs::path target = folder() / "notes.txt";
  tbx_test::writeFile(target, "the notes as they were");
  fs::create_hard_link(target, folder() / "second name.txt");
  const int reader = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);

  TBXReplacementOptions options;
  options.lockWaitMilliseconds = 0;
  std::string error;
  const auto write = [](int descriptor) { return TBXWriteAllBytes(descriptor, "new", 3); };
  EXPECT_EQ(TBXWriteWholeFile(target.string(), write, error, {}, options), EBUSY);
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_NE(error.find("lock"), std::string::npos) << error;

  ASSERT_EQ(setenv("TBX_FILE_LOCK_WAIT_MS", "50", 1), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TBXWriteWholeFile(target.string(), write, error), EBUSY) << error;
  const auto waited = std::chrono::steady_clock::now() - start;
  unsetenv("TBX_FILE_LOCK_WAIT_MS");
  EXPECT_GE(waited, std::chrono::milliseconds(50)) << "it did not wait for the lock";
  EXPECT_LT(waited, std::chrono::seconds(30)) << "it waited far beyond its bound";
  EXPECT_NE(error.find("50 ms"), std::string::npos) << error;
  EXPECT_EQ(tbx_test::readFile(target), "the notes as they were");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // Once the reader lets go, the next write goes through.
  close(reader);
  EXPECT_EQ(TBXWriteWholeFile(target.string(), write, error, {}, options), 0) << error;
  EXPECT_EQ(tbx_test::readFile(target), "new");
}

} // namespace
