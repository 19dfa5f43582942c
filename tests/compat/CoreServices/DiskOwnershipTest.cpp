// What a disk keeps of owners and modes, learned from the disk and never from an item found at a
// name: a local disk and a FUSE mount that passes owners through keep them, and a folder of
// another mode swapped in there is still refused; a FUSE mount with a forced owner and fixed
// permissions does not, and a folder just made there is taken; asked of a file, the disk is
// what was learned of its mount. Each kind of disk answers what it keeps: owners, links, the
// case of names, one inode number for a file's names. And without /proc, work that hands
// held items on as /proc/self/fd paths fails at its start, saying so, and changes nothing.
#include "tests/support/Namespaces.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/DiskOwnership.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/PrivateFolderAtPath.h>
#include <CoreServices/WholeFileWriter.h>
#include <CoreServices/WorkFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The names in a folder, one a line.
std::string namesIn(const fs::path &folder) {
  std::string names;
  for (const auto &entry : fs::directory_iterator(folder))
    names += entry.path().filename().string() + "\n";
  return names;
}

// Runs `body` with `backing` mounted through bindfs at `mount` with `options`, in a child with
// mounts of its own, unmounted before it ends (the bindfs process ends with its mount); answers
// body's text, or "skip: ..." where no FUSE mount can be made here.
std::string onBindfs(const fs::path &backing, const fs::path &mount,
                     const std::vector<std::string> &options,
                     const std::function<std::string()> &body) {
  if (geteuid() != 0)
    return "skip: mounting needs root";
  if (access("/dev/fuse", F_OK) != 0)
    return "skip: /dev/fuse is missing";
  if (!tbx_test::havePeer("bindfs"))
    return "skip: bindfs is not installed";
  fs::create_directories(backing);
  fs::create_directories(mount);
  const std::string answer = tbx_test::runInNamespaces(
      CLONE_NEWNS,
      [&] {
        std::vector<std::string> command{"bindfs"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(backing.string());
        command.push_back(mount.string());
        const tbx_test::PeerResult mounted = tbx_test::runPeer(command);
        if (mounted.exitCode != 0)
          throw std::runtime_error("skip: bindfs cannot mount here: " + mounted.errors);
      },
      [&] {
        std::string text;
        try {
          text = body();
        } catch (...) {
          umount(mount.c_str());
          throw;
        }
        umount(mount.c_str());
        return text;
      });
  const std::string childFailed = "child failed: ";
  return answer.starts_with(childFailed + "skip: ") ? answer.substr(childFailed.size()) : answer;
}

std::string kindName(TBXDiskOwnership kind) {
  return kind == TBXDiskOwnership::keepsOwnersAndModes ? "keeps" : "fixed";
}

// Makes a folder of 0700 in `folder`, puts a wider empty one of the caller's in its place when
// `swap`, and says whether TBXOpenFolderJustMade took what stands there; nothing else stays.
std::string takenAfterMaking(const fs::path &folder, bool swap) {
  const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return "cannot open " + folder.string();
  const fs::path made = folder / "new";
  mkdirat(parent, "new", 0700);
  if (swap) {
    fs::rename(made, folder / "away");
    fs::create_directory(made);
    chmod(made.c_str(), 0777);
  }
  struct stat status {};
  const int taken = TBXOpenFolderJustMade(parent, "new", 0700, &status);
  if (taken >= 0)
    close(taken);
  close(parent);
  std::error_code ignored;
  fs::remove(made, ignored);
  fs::remove(folder / "away", ignored);
  return std::string(taken >= 0 ? "taken" : "refused") + ", left: " + namesIn(folder);
}

TEST(DiskOwnershipTest, ALocalDiskKeepsOwnersAndAWiderFolderPutInPlaceIsRefused) {
  tbx_test::ScratchEnvironment scratch;
  const int folder = open(scratch.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(TBXOwnershipOfDisk(folder), TBXDiskOwnership::keepsOwnersAndModes);
  close(folder);
  fs::create_directories(scratch.root() / "team");
  chmod((scratch.root() / "team").c_str(), 0777);
  EXPECT_EQ(takenAfterMaking(scratch.root() / "team", false), "taken, left: ");
  EXPECT_EQ(takenAfterMaking(scratch.root() / "team", true), "refused, left: ");
}

TEST(DiskOwnershipTest, AFuseMountIsLearnedFromAFileMadeOnItNeverFromTheFolderFound) {
  tbx_test::ScratchEnvironment scratch;
  struct Case {
    const char *what;
    std::vector<std::string> options;
    // The kind, then what became of a folder just made and of a wider one put in its place.
    const char *expected;
  };
  const Case cases[] = {
      {"passing owners and modes through", {}, "keeps; taken, left: ; refused, left: "},
      {"with an owner forced to another user and permissions fixed at 0777",
       {"--force-user=65534", "--force-group=65534", "--perms=0777"},
       "fixed; taken, left: ; taken, left: "},
      {"with the caller's owner forced and permissions fixed at 0755",
       {"--force-user=0", "--force-group=0", "--perms=0755"},
       "fixed; taken, left: ; taken, left: "},
  };
  int number = 0;
  for (const Case &item : cases) {
    const fs::path backing = scratch.root() / ("backing" + std::to_string(number));
    const fs::path mount = scratch.root() / ("disk" + std::to_string(number++));
    const std::string answer = onBindfs(backing, mount, item.options, [&] {
      // Asked of the folder: learned by a file made in it, and the probe left nothing. Then of a
      // file, as a copy asks after its times were refused: what was learned of the mount, with
      // the errno being reported kept.
      const int folder = open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0)
        return std::string("cannot open the disk");
      const TBXDiskOwnership first = TBXOwnershipOfDisk(folder);
      close(folder);
      const std::string left = namesIn(mount);
      const int file =
          open((mount / "item").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (file < 0)
        return std::string("cannot make a file on the disk");
      errno = EPERM;
      const bool same = TBXOwnershipOfDisk(file) == first;
      const bool errnoKept = errno == EPERM;
      close(file);
      unlink((mount / "item").c_str());
      return kindName(first) + (errnoKept ? "" : " (errno changed)") +
             (same && left.empty() ? "" : " (changed or left " + left + ")") + "; " +
             takenAfterMaking(mount, false) + "; " + takenAfterMaking(mount, true);
    });
    if (answer.starts_with("skip: "))
      GTEST_SKIP() << answer.substr(6);
    EXPECT_EQ(answer, item.expected) << item.what;
  }
}

// Whether TBXIsPrivateAsItsDiskAllows takes the folder `name` of `folder` for `mode`.
std::string privateAsItsDiskAllows(const fs::path &folder, const char *name, mode_t mode) {
  const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int found = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool taken = found >= 0 && TBXIsPrivateAsItsDiskAllows(parent, found, mode);
  if (found >= 0)
    close(found);
  if (parent >= 0)
    close(parent);
  return taken ? "taken" : "refused";
}

// A private folder of the user's (the per-user temporary folder, the e-mail plug-in's folders, the
// drop folders) found at its name: on a local disk only a folder of this user's within the mode is
// taken, never one of another owner or a wider mode; on a disk whose mount fixes owners and modes
// any folder is, as none there can be more private.
TEST(DiskOwnershipTest, APrivateFolderIsTakenOnALocalDiskOnlyWhenItIsThisUsersWithinItsMode) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path local = scratch.root() / "local";
  fs::create_directories(local);
  struct Row {
    const char *name;
    mode_t made;
    bool anotherOwner;
    mode_t asked;
    const char *expected;
  };
  const Row rows[] = {
      {"own", 0700, false, 0700, "taken"},
      {"wider", 0750, false, 0700, "refused"},
      {"readable", 0755, false, 0755, "taken"},
      {"writable by its group", 0775, false, 0755, "refused"},
      {"another owner's", 0700, true, 07777, "refused"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = local / row.name;
    fs::create_directory(folder);
    chmod(folder.c_str(), row.made);
    if (row.anotherOwner && (geteuid() != 0 || chown(folder.c_str(), 65534, 65534) != 0))
      continue;
    EXPECT_EQ(privateAsItsDiskAllows(local, row.name, row.asked), row.expected);
  }

  const fs::path mount = scratch.root() / "share";
  const std::string answer =
      onBindfs(scratch.root() / "backing", mount,
               {"--force-user=65534", "--force-group=65534", "--perms=0777"}, [&] {
                 fs::create_directory(mount / "found");
                 const std::string taken = privateAsItsDiskAllows(mount, "found", 0700);
                 fs::remove(mount / "found");
                 return taken;
               });
  if (answer.starts_with("skip: "))
    GTEST_SKIP() << answer.substr(6);
  EXPECT_EQ(answer, "taken");
}

// What each taker of a folder at a private name does with the folder `name` of `folder`: the
// check of a found private folder, the opening of one by its path, and the check of a folder just
// made at that name.
std::string takersOf(const fs::path &folder, const char *name) {
  const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string text = privateAsItsDiskAllows(folder, name, 0700);
  const int opened = TBXOpenPrivateFolderAtPath((folder / name).string(), 0700, true);
  text += opened >= 0 ? ", opened" : ", not opened (" + std::string(std::strerror(errno)) + ")";
  if (opened >= 0)
    close(opened);
  struct stat status {};
  const int made = TBXOpenFolderJustMade(parent, name, 0700, &status);
  text += made >= 0 ? ", taken as made" : ", not taken as made";
  if (made >= 0)
    close(made);
  close(parent);
  return text;
}

// A disk mounted at a private name (another user's FUSE mount, which user_allow_other lets anyone
// make) is never taken, even when it shows a folder of the caller's closed to others, and nothing
// is made in it; a tmpfs of the caller's mounted there (as $XDG_RUNTIME_DIR is) is.
TEST(DiskOwnershipTest, ADiskMountedAtAPrivateNameIsNeverTaken) {
  tbx_test::ScratchEnvironment scratch;
  const fs::path team = scratch.root() / "team", backing = scratch.root() / "backing";
  fs::create_directories(team);
  fs::create_directories(backing);
  chmod(backing.c_str(), 0700);
  const std::string answer = onBindfs(backing, team / "found", {}, [&] {
    return takersOf(team, "found") + "; made in it: " + namesIn(backing);
  });
  if (answer.starts_with("skip: "))
    GTEST_SKIP() << answer.substr(6);
  EXPECT_EQ(answer, "refused, not opened (Operation not permitted), not taken as made; made in "
                    "it: ");

  fs::create_directories(team / "runtime");
  const std::string runtime = tbx_test::runInNamespaces(
      CLONE_NEWNS,
      [&] {
        if (mount("none", (team / "runtime").c_str(), "tmpfs", 0, "mode=0700") != 0)
          throw std::runtime_error("cannot mount a tmpfs");
      },
      [&] { return privateAsItsDiskAllows(team, "runtime", 0700); });
  EXPECT_EQ(runtime, "taken");
}

// What TBXKindOfDisk answers, in a few words.
std::string described(const TBXDiskKind &kind) {
  const std::string owners =
      kind.ownership == TBXDiskOwnership::keepsOwnersAndModes ? "owners kept"
      : kind.ownership == TBXDiskOwnership::fixedByMount
          ? "owners fixed"
          : "owners a server's, new items shown as uid " +
                (kind.ownerShownForNewItems ? std::to_string(*kind.ownerShownForNewItems)
                                            : std::string("unknown"));
  return owners + (kind.keepsLinks ? ", links" : ", no links") +
         (kind.foldsCase ? ", case folded" : ", case kept") +
         (kind.namesShowOneInodeNumber ? "" : ", names numbered apart");
}

// Each kind of disk, mounted by `setup` (shell lines, $IMAGE, $MOUNT and $BACKING set) in a
// child with mounts of its own, with /run hidden behind a tmpfs holding the udev record
// `udevRecord` (when given) of loop devices 0 to 63. Asked first of a file on the disk (its type
// and record answer, and a probe in the folder that holds it the rest), then of a folder made on
// it (what was learned of the mount).
TEST(DiskOwnershipTest, EachKindOfDiskAnswersWhatItKeeps) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  if (access("/dev/fuse", F_OK) != 0)
    GTEST_SKIP() << "/dev/fuse is missing";
  tbx_test::ScratchEnvironment scratch;
  const std::string image = "truncate -s 64M \"$IMAGE\"; ";
  const std::string loop = "LOOP=$(losetup -f --show \"$IMAGE\"); ";
  struct Case {
    const char *what;
    const char *tool;
    std::string setup;
    const char *udevRecord;
    const char *expected;
  };
  const std::string exfatSetup = image + "mkfs.exfat \"$IMAGE\" >/dev/null; " + loop +
                                 "mount.exfat-fuse -o uid=0,gid=0,dmask=077,fmask=177 \"$LOOP\" "
                                 "\"$MOUNT\"; losetup -d \"$LOOP\"";
  const Case cases[] = {
      {"tmpfs", "mount", "mount -t tmpfs tmpfs \"$MOUNT\"", nullptr,
       "owners kept, links, case kept | owners kept, links, case kept"},
      {"bindfs passing owners through", "bindfs", "bindfs \"$BACKING\" \"$MOUNT\"", nullptr,
       "owners kept, links, case kept | owners kept, links, case kept, EACCES a server's"},
      {"bindfs with a forced owner", "bindfs",
       "bindfs --force-user=65534 --force-group=65534 --perms=0777 \"$BACKING\" \"$MOUNT\"",
       nullptr,
       "owners fixed, links, case kept | owners fixed, links, case kept, ENOSYS the disk's, EACCES "
       "a server's"},
      {"a FUSE mount its record names sshfs", "bindfs",
       "bindfs -o subtype=sshfs \"$BACKING\" \"$MOUNT\"", nullptr,
       "owners a server's, new items shown as uid 0, links, case kept, names numbered apart | "
       "owners a server's, new items shown as uid 0, links, case kept, names numbered apart, "
       "ENOSYS the disk's, EACCES a server's"},
      // Another client of network shares, numbering nodes as it likes (as bindfs does here).
      {"a FUSE mount its record names rclone", "bindfs",
       "bindfs -o subtype=rclone \"$BACKING\" \"$MOUNT\"", nullptr,
       "owners a server's, new items shown as uid 0, links, case kept | owners a server's, new "
       "items shown as uid 0, links, case kept, ENOSYS the disk's, EACCES a server's"},
      // sshfs to a server whose account for the caller has another uid, every item 0777 as a
      // umask= option shows it: the server's view, never a mount that fixes owners.
      {"a FUSE mount its record names sshfs, showing another uid and 0777", "bindfs",
       "bindfs -o subtype=sshfs --force-user=65534 --force-group=65534 --perms=0777 "
       "\"$BACKING\" \"$MOUNT\"",
       nullptr,
       "owners a server's, new items shown as uid 65534, links, case kept, names numbered apart "
       "| owners a server's, new items shown as uid 65534, links, case kept, names numbered "
       "apart, ENOSYS the disk's, EACCES a server's"},
      // A client of shares under a name no list holds (KDE's kio-fuse, or any client mounted
      // with a subtype of its own): a share checked by its server whose inode numbers tell
      // nothing, whatever owners and modes it shows.
      {"a FUSE mount its record names kio-fuse", "bindfs",
       "bindfs -o subtype=kio-fuse \"$BACKING\" \"$MOUNT\"", nullptr,
       "owners a server's, new items shown as uid 0, links, case kept, names numbered apart | "
       "owners a server's, new items shown as uid 0, links, case kept, names numbered apart, "
       "ENOSYS the disk's, EACCES a server's"},
      {"a FUSE mount of a name no list holds, showing another uid and 0777", "bindfs",
       "bindfs -o subtype=teamshare --force-user=65534 --force-group=65534 --perms=0777 "
       "\"$BACKING\" \"$MOUNT\"",
       nullptr,
       "owners a server's, new items shown as uid 65534, links, case kept, names numbered apart "
       "| owners a server's, new items shown as uid 65534, links, case kept, names numbered "
       "apart, ENOSYS the disk's, EACCES a server's"},
      // The caller's own uid and gid and fmask=177: a new file shows as the caller's 0600, as on
      // a disk that keeps owners; the mount's type (fuseblk) tells what it is.
      {"exFAT (exfat-fuse) with the caller's uid, gid and fmask=177, no udev record",
       "mount.exfat-fuse", exfatSetup, nullptr,
       "owners fixed, no links, case folded | owners fixed, no links, case folded, ENOSYS the "
       "disk's, EACCES a server's"},
      {"exFAT (exfat-fuse) with the caller's uid, gid and fmask=177, recorded by udev",
       "mount.exfat-fuse", exfatSetup, "E:ID_FS_TYPE=exfat\nE:ID_FS_USAGE=filesystem\n",
       "owners fixed, no links, case folded | owners fixed, no links, case folded, ENOSYS the "
       "disk's, EACCES a server's"},
      // What udev recorded comes before what a file made there shows: a record that names NTFS
      // (links kept, case kept) is taken at its word.
      {"exFAT (exfat-fuse) recorded by udev as NTFS", "mount.exfat-fuse", exfatSetup,
       "E:ID_FS_TYPE=ntfs\n",
       "owners fixed, links, case kept | owners fixed, links, case kept, ENOSYS the disk's, EACCES "
       "a server's"},
      {"NTFS (ntfs-3g) on an image, shown as fuse", "ntfs-3g",
       image + "mkntfs -q -F -f \"$IMAGE\" >/dev/null 2>&1; ntfs-3g \"$IMAGE\" \"$MOUNT\"", nullptr,
       "owners fixed, links, case kept | owners fixed, links, case kept, ENOSYS the disk's, EACCES "
       "a server's"},
      // fusefat's record names neither a disk nor its image (type fuse.fusefat, source
      // "fusefat"): the file made there tells.
      {"FAT (fusefat) on an image", "fusefat",
       "truncate -s 64M \"$IMAGE\"; mkfs.vfat \"$IMAGE\" >/dev/null; fusefat -o rw+,umask=022 "
       "\"$IMAGE\" \"$MOUNT\" >/dev/null 2>&1",
       nullptr,
       "owners fixed, no links, case folded | owners fixed, no links, case folded, ENOSYS the "
       "disk's, EACCES a server's"},
  };
  int number = 0;
  for (const Case &item : cases) {
    SCOPED_TRACE(item.what);
    if (!tbx_test::havePeer(item.tool) &&
        access(("/usr/sbin/" + std::string(item.tool)).c_str(), X_OK) != 0 &&
        access(("/sbin/" + std::string(item.tool)).c_str(), X_OK) != 0) {
      ADD_FAILURE() << item.tool << " is not installed";
      continue;
    }
    const fs::path place = scratch.root() / ("disk" + std::to_string(number++));
    const fs::path mount = place / "mount", backing = place / "backing";
    fs::create_directories(mount);
    fs::create_directories(backing);
    const std::string answer = tbx_test::runInNamespaces(
        CLONE_NEWNS,
        [&] {
          if (item.udevRecord != nullptr) {
            if (::mount("none", "/run", "tmpfs", 0, nullptr) != 0)
              throw std::runtime_error("cannot hide /run");
            fs::create_directories("/run/udev/data");
            for (int device = 0; device < 64; ++device)
              tbx_test::writeFile("/run/udev/data/b7:" + std::to_string(device), item.udevRecord);
          }
          tbx_test::runCommand("IMAGE='" + (place / "disk.img").string() + "' MOUNT='" +
                               mount.string() + "' BACKING='" + backing.string() + "' sh -ec '" +
                               item.setup + "'");
        },
        [&] {
          std::string text;
          const int file =
              open((mount / "item").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          fs::create_directory(mount / "inside");
          const int folder = open((mount / "inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (file < 0 || folder < 0)
            text = "cannot make a file and a folder on the disk";
          else
            text = described(TBXKindOfDisk(file));
          if (file >= 0 && folder >= 0)
            text += " | " + described(TBXKindOfDisk(folder)) +
                    (namesIn(mount / "inside").empty() ? "" : " (the probe left its file)") +
                    // fusefat refuses a change of owner or mode with ENOSYS: the disk's doing
                    // where its mount fixes owners, a failure elsewhere.
                    (TBXDiskFixesOwnersModesAndTimes(folder, ENOSYS) ? ", ENOSYS the disk's" : "") +
                    // A server (sshfs's, an NFS server) refuses to give an item away with EACCES.
                    (TBXDiskRefusesToGiveAway(folder, EACCES) ? ", EACCES a server's" : "");
          if (file >= 0)
            close(file);
          if (folder >= 0)
            close(folder);
          umount2(mount.c_str(), MNT_DETACH);
          return text;
        });
    EXPECT_EQ(answer, item.expected);
  }
}

TEST(DiskOwnershipTest, WithoutProcWorkThatHandsOnHeldItemsFailsAtItsStartAndChangesNothing) {
  if (geteuid() != 0)
    GTEST_SKIP() << "hiding /proc needs root";
  tbx_test::ScratchEnvironment scratch;
  const fs::path folder = scratch.root() / "files", file = folder / "own.txt";
  tbx_test::writeFile(file, "the caller's own words\n");
  const std::string answer = tbx_test::runInNamespaces(
      CLONE_NEWNS,
      [] {
        if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
          throw std::runtime_error("cannot hide /proc");
      },
      [&] {
        std::string reason;
        const int paths = TBXDescriptorPathsWork(&reason);
        const int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        TBXWorkFolder work;
        const int made = work.make(parent, ".work.");
        close(parent);
        std::string error;
        const int written = TBXWriteWholeFile(
            file.string(),
            [](int descriptor) { return TBXWriteAllBytes(descriptor, "replaced\n", 9); }, error);
        return std::to_string(paths) + " " + reason + "\n" + std::to_string(made) + "\n" +
               std::to_string(written) + " " + error + "\n";
      });
  EXPECT_EQ(answer, std::to_string(ENOSYS) +
                        " /proc is not mounted, and the folders and files this process holds are "
                        "reached through /proc/self/fd\n" +
                        std::to_string(ENOSYS) + "\n" + std::to_string(ENOSYS) + " cannot write " +
                        file.string() +
                        ": /proc is not mounted, and the folders and files this process holds "
                        "are reached through /proc/self/fd\n");
  EXPECT_EQ(tbx_test::readFile(file), "the caller's own words\n");
  EXPECT_EQ(namesIn(folder), "own.txt\n");
}

} // namespace
