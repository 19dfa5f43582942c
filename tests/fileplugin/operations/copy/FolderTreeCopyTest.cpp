// Copying folder trees that hold links, with both engines: links stay links, nothing is more open
// than its source, and a folder swapped for a link while the copy runs takes nothing from outside
// the tree and leaves no partial copy behind; a copy that another member of a team folder renames
// away, putting a folder or file of the caller's under its name, never removes or changes that.
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "tests/fileplugin/support/FolderSwap.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/OtherUsers.h"

#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

using tbx_test::hfsOf;
using tbx_test::namesIn;

class FolderTreeCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    tbx_test::writeFile(root / "outside" / "secret.txt", "not for the copy");
    tbx_test::writeFile(source / "a.txt", "a");
    fs::permissions(source / "a.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    tbx_test::writeFile(source / "sub" / "b.txt", "b");
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path source = root / "source";
};

const char *const kEngines[] = {"", "-UseCarbonCopy"};

TEST_F(FolderTreeCopyTest, LinksAreCopiedAsLinksByBothEngines) {
  fs::create_symlink("a.txt", source / "to a file");
  fs::create_symlink(root / "outside" / "secret.txt", source / "to a file outside");
  fs::create_directory_symlink(root / "outside", source / "to a folder outside");
  fs::create_symlink("nowhere", source / "dangling");
  fs::create_directory_symlink("..", source / "sub" / "up");
  const std::string expected = tbx_test::describeTree(source);
  tbx_test::LinkedVarnelPlugin plugin;
  for (const char *engine : kEngines) {
    const fs::path copy = root / (std::string("copy") + engine);
    EXPECT_EQ(plugin.call("VnFile_CopyFolder", {engine, hfsOf(source), hfsOf(copy)}), "0")
        << engine;
    EXPECT_EQ(tbx_test::describeTree(copy), expected) << engine;
    EXPECT_EQ(fs::status(copy / "a.txt").permissions(), fs::status(source / "a.txt").permissions())
        << engine;
  }
}

TEST_F(FolderTreeCopyTest, AFolderSwappedForALinkDuringTheCopyIsNotFollowed) {
  tbx_test::LinkedVarnelPlugin plugin;
  for (const char *engine : kEngines) {
    const fs::path copy = root / (std::string("copy") + engine);
    const fs::path aside = root / (std::string("aside") + engine);
    tbx_test::FolderSwapDuringWalk swap(source / "sub", aside, root / "outside");
    EXPECT_NE(plugin.call("VnFile_CopyFolder", {engine, hfsOf(source), hfsOf(copy)}), "0")
        << engine;
    ASSERT_TRUE(swap.swapped()) << engine;
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << engine;
    fs::remove(source / "sub");
    fs::rename(aside, source / "sub");
  }
}

constexpr uid_t kCaller = 4242, kTeammate = 65534;
constexpr gid_t kTeam = 4343;

// Every item of a tree with its mode and owner, beside its contents, so that a change of either
// shows.
std::string describeWithModes(const fs::path &folder) {
  if (!fs::is_directory(fs::symlink_status(folder)))
    return "no folder " + folder.string();
  std::string text = tbx_test::describeTree(folder);
  std::set<std::string> lines;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    lines.insert(fs::relative(entry.path(), folder).string() + " " +
                 std::to_string(status.st_mode & 07777) + " " + std::to_string(status.st_uid));
  }
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

void giveTo(const fs::path &top, uid_t user, gid_t group) {
  lchown(top.c_str(), user, group);
  if (fs::is_directory(fs::symlink_status(top)))
    for (const auto &entry : fs::recursive_directory_iterator(top))
      lchown(entry.path().c_str(), user, group);
}

// An access-control list that gives the teammate everything, as its attribute holds it: the
// owner, the teammate, the owning group, the mask and others, each a tag, permissions and an id.
void letTheTeammateIn(const fs::path &item) {
  const struct {
    uint16_t tag, permissions;
    uint32_t id;
  } entries[] = {
      {0x01, 7, ~0u}, {0x02, 7, kTeammate}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}};
  std::string value("\x02\0\0\0", 4);
  for (const auto &entry : entries)
    value.append(reinterpret_cast<const char *>(&entry), 8);
  ASSERT_EQ(setxattr(item.c_str(), "system.posix_acl_access", value.data(), value.size(), 0), 0)
      << item << ": " << std::strerror(errno);
}

// A team folder (set-group-id, group-writable, no sticky bit) of the caller's, which a teammate
// may also change, holding the caller's folder `keep` (read-only inside) and file `notes.txt`.
// The caller copies a group-writable folder of its own into the team folder; as the copy opens a
// chosen folder of its source, the teammate acts on the team folder.
class TeamFolderCopyTest : public FolderTreeCopyTest {
protected:
  void SetUp() override {
    FolderTreeCopyTest::SetUp();
    const std::string why = tbx_test::whyNoOtherUser(environment.root());
    if (!why.empty())
      GTEST_SKIP() << why;
    for (fs::path folder = team.parent_path(); folder != environment.root().parent_path();
         folder = folder.parent_path())
      chmod(folder.c_str(), 0711);
    tbx_test::writeFile(team / "keep" / "one.txt", "kept one");
    tbx_test::writeFile(team / "keep" / "two.txt", "kept two");
    tbx_test::writeFile(team / "keep" / "read-only" / "inner.txt", "kept inner");
    tbx_test::writeFile(team / "notes.txt", "the caller's notes");
    tbx_test::writeFile(ownSource / "a sub" / "inside.txt", "copied");
    tbx_test::writeFile(ownSource / "b.txt", "copied");
    tbx_test::writeFile(ownSource / "c sub" / "inside.txt", "copied");
    fs::create_directory(team / "into");
    giveTo(team, kCaller, kTeam);
    giveTo(ownSource, kCaller, kTeam);
    for (const fs::path &folder : {team, team / "into", ownSource, ownSource / "a sub"})
      chmod(folder.c_str(), 02775);
    chmod((team / "keep").c_str(), 0755);
    chmod((team / "keep" / "read-only").c_str(), 0500);
    keepBefore = describeWithModes(team / "keep");
  }

  void addUnreadableItem() {
    tbx_test::writeFile(ownSource / "z unreadable.txt", "never read");
    giveTo(ownSource / "z unreadable.txt", kCaller, kTeam);
    chmod((ownSource / "z unreadable.txt").c_str(), 0000);
  }

  // The answer of a copy run as the caller, while the teammate runs `act` (which answers what went
  // wrong, if anything) once the copy opens the source's folder `when`.
  std::string copyAsTheCaller(const char *engine, const fs::path &destination, const char *when,
                              const std::function<std::string()> &act) {
    tbx_test::LinkedVarnelPlugin plugin;
    std::string answer;
    const int exit = tbx_test::runAsUser(
        kCaller, {kCaller, kTeam},
        [&](std::string &message) {
          bool acted = false;
          TBXSetFolderOpenHook([&](int, const char *name) {
            if (acted || std::string(name) != when)
              return;
            acted = true;
            std::string wrong;
            tbx_test::runAsUser(
                kTeammate, {kTeammate, kTeam},
                [&](std::string &said) {
                  said = act();
                  return 0;
                },
                &wrong);
            message += wrong;
          });
          message +=
              plugin.call("VnFile_CopyFolder", {engine, hfsOf(ownSource), hfsOf(destination)});
          TBXSetFolderOpenHook({});
          return acted ? 0 : 1;
        },
        &answer, true);
    EXPECT_EQ(exit, 0) << "the copy never opened " << when;
    return answer;
  }

  // What the teammate does: moves the caller's notes into a folder of the partial copy, which must
  // be refused, then renames the item the copy made away and puts the caller's item there.
  std::string intrude(const std::string &madeFolder, const std::string &made,
                      const std::string &callers) {
    if (std::rename((team / "notes.txt").c_str(), (team / madeFolder / "notes.txt").c_str()) == 0)
      return "the teammate moved a file into the partial copy; ";
    if (std::rename((team / made).c_str(), (team / (made + " moved")).c_str()) != 0 ||
        std::rename((team / callers).c_str(), (team / made).c_str()) != 0)
      return std::string("the teammate's rename failed: ") + std::strerror(errno);
    return {};
  }

  fs::path team = root / "team";
  fs::path ownSource = root / "own source";
  std::string keepBefore;
};

// The caller's folder, swapped in for the new copy, keeps every file, its read-only folder and
// their modes, and no partial copy is left anywhere in the team folder, whether the copy then
// failed on an item the caller may not read or would have succeeded but for the swap.
TEST_F(TeamFolderCopyTest, ACopyRenamedAwayNeverRemovesTheFolderPutUnderItsName) {
  for (const char *engine : kEngines) {
    for (const bool unreadable : {true, false}) {
      SCOPED_TRACE(std::string(engine) + (unreadable ? " unreadable item" : " readable tree"));
      fs::remove(ownSource / "z unreadable.txt");
      if (unreadable)
        addUnreadableItem();
      const std::string answer = copyAsTheCaller(
          engine, team / "backup", "c sub", [&] { return intrude("backup", "backup", "keep"); });
      EXPECT_EQ(answer, unreadable ? (*engine ? "$$-5000" : "$$-47") : "$$-43");
      EXPECT_EQ(describeWithModes(team / "backup"), keepBefore);
      EXPECT_EQ(namesIn(team), (std::vector<std::string>{"backup", "into", "notes.txt"}));
      fs::rename(team / "backup", team / "keep");
    }
  }
}

// The teammate exchanges the new copy with the caller's private folder (mode 0700, holding notes)
// as the copy ends: the copy's information (mode, group, dates) goes to the copy through its
// descriptor, never to what its name leads to, so the private folder keeps its mode and every
// file; the copy answers -43 and leaves nothing of itself, with either engine.
TEST_F(TeamFolderCopyTest, ACopyExchangedWithAPrivateFolderNeverGivesThatFolderItsInformation) {
  tbx_test::writeFile(team / "private" / "notes.txt", "the caller's private notes");
  giveTo(team / "private", kCaller, kTeam);
  chmod((team / "private").c_str(), 0700);
  const std::string privateBefore = describeWithModes(team / "private");
  for (const char *engine : kEngines) {
    SCOPED_TRACE(*engine ? engine : "POSIX engine");
    const std::string answer = copyAsTheCaller(engine, team / "backup", "c sub", [&] {
      return renameat2(AT_FDCWD, (team / "backup").c_str(), AT_FDCWD, (team / "private").c_str(),
                       RENAME_EXCHANGE) == 0
                 ? std::string()
                 : std::string("the teammate's exchange failed: ") + std::strerror(errno);
    });
    EXPECT_EQ(answer, "$$-43");
    struct stat privateFolder {};
    ASSERT_EQ(lstat((team / "backup").c_str(), &privateFolder), 0);
    EXPECT_EQ(privateFolder.st_mode & 07777, 0700u) << "the private folder was opened to others";
    EXPECT_EQ(describeWithModes(team / "backup"), privateBefore);
    EXPECT_EQ(namesIn(team), (std::vector<std::string>{"backup", "into", "keep", "notes.txt"}));
    fs::rename(team / "backup", team / "private");
  }
}

// Copied into a folder that is there already, a folder the copy made there stays closed to the
// teammate once complete, though its source's access-control list lets the teammate in, until
// the whole copy is; renamed away with the caller's file put under its name, the copy fails and
// the file stays as it was.
TEST_F(TeamFolderCopyTest, AnItemMadeInAnExistingFolderIsRemovedOnlyWhileItsNameLeadsToIt) {
  letTheTeammateIn(ownSource / "a sub");
  addUnreadableItem();
  EXPECT_EQ(copyAsTheCaller("", team / "into", "c sub",
                            [&] { return intrude("into/a sub", "into/a sub", "notes.txt"); }),
            "$$-47");
  EXPECT_EQ(tbx_test::readFile(team / "into" / "a sub"), "the caller's notes");
  EXPECT_FALSE(fs::exists(team / "into" / "b.txt"));
  EXPECT_FALSE(fs::exists(team / "into" / "c sub"));
}

// Once complete, a copy made new and one made into an existing folder give every folder its
// source's mode, owner, group and access-control list.
TEST_F(TeamFolderCopyTest, ACompleteCopyGivesEveryFolderItsSourcesModeAndAccessList) {
  letTheTeammateIn(ownSource / "a sub");
  letTheTeammateIn(ownSource / "c sub");
  tbx_test::LinkedVarnelPlugin plugin;
  std::string answers;
  tbx_test::runAsUser(
      kCaller, {kCaller, kTeam},
      [&](std::string &message) {
        message += plugin.call("VnFile_CopyFolder", {"", hfsOf(ownSource), hfsOf(team / "new")});
        message += plugin.call("VnFile_CopyFolder", {"", hfsOf(ownSource), hfsOf(team / "into")});
        return 0;
      },
      &answers);
  EXPECT_EQ(answers, "00");
  for (const fs::path &copy : {team / "new", team / "into"})
    for (const char *folder : {"a sub", "c sub"}) {
      EXPECT_EQ(tbx_test::attribute(copy / folder, "system.posix_acl_access"),
                tbx_test::attribute(ownSource / folder, "system.posix_acl_access"))
          << copy / folder;
      struct stat original {
      }, copied{};
      lstat((ownSource / folder).c_str(), &original);
      lstat((copy / folder).c_str(), &copied);
      EXPECT_EQ(copied.st_mode, original.st_mode) << copy / folder;
      EXPECT_EQ(copied.st_uid, original.st_uid) << copy / folder;
      EXPECT_EQ(copied.st_gid, original.st_gid) << copy / folder;
    }
  EXPECT_EQ(describeWithModes(team / "new"), describeWithModes(ownSource));
}

} // namespace
