// The visible volumes are kept between calls and read again when the mount table changes: a
// changed table file, a changed root name, and a mount made in a private mount namespace.
#include <CoreFoundation/CFVolumes.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names() {
  std::vector<std::string> names;
  for (const CFVisibleVolume &volume : CFCopyVisibleVolumes())
    names.push_back(volume.name);
  return names;
}

TEST(CFVolumes, AChangedTableOrRootNameIsSeenAtTheNextCall) {
  tbx_test::ScratchEnvironment scratch;
  const std::filesystem::path table = scratch.root() / "mountinfo";
  const std::string root = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  tbx_test::writeFile(table, root + "40 22 8:17 / /media/Alpha rw - ext4 /dev/sdb1 rw\n");
  scratch.set("TBX_MOUNTINFO", table.string());
  scratch.set("TBX_ROOT_VOLUME_NAME", "Boot");
  EXPECT_EQ(names(), (std::vector<std::string>{"Boot", "Alpha"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Boot", "Alpha"}));
  // The same length, written within the same clock tick: only the contents differ.
  tbx_test::writeFile(table, root + "40 22 8:17 / /media/Bravo rw - ext4 /dev/sdb1 rw\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"Boot", "Bravo"}));
  scratch.set("TBX_ROOT_VOLUME_NAME", "Other");
  EXPECT_EQ(names(), (std::vector<std::string>{"Other", "Bravo"}));
  tbx_test::writeFile(table, root);
  EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
}

// Each line of a table as the kernel writes it (and as it might be damaged) against the volumes
// it gives beside the root: mount point, name and file-system type.
TEST(CFVolumes, EachLineOfTheTableGivesItsVolume) {
  struct Case {
    const char *line;
    std::vector<std::string> volumes; // "mount point|name|type" beside the root
    const char *rootType;
  };
  const Case cases[] = {
      {"40 22 8:17 / /media/Alpha rw - ext4 /dev/sdb1 rw\n", {"/media/Alpha|Alpha|ext4"}, "ext4"},
      {"40 22 8:17 / /media/Alpha rw shared:1 master:2 - vfat /dev/sdb1 rw\n",
       {"/media/Alpha|Alpha|vfat"},
       "ext4"},
      {"40 22 8:17 / /media/My\\040Disk rw - fuse\\040x /dev/sdb1 rw\n",
       {"/media/My Disk|My Disk|fuse x"},
       "ext4"},
      {"40\t22  8:17 / /mnt/tab\trw - nfs4 server:/ rw\r\n", {"/mnt/tab|tab|nfs4"}, "ext4"},
      {"40 22 8:17 / /media/NoType rw\n", {"/media/NoType|NoType|"}, "ext4"},
      {"40 22 8:17 / /media/Dash rw -\n", {"/media/Dash|Dash|"}, "ext4"},
      {"40 22 8:17 /\n\n", {}, "ext4"},
      {"41 22 0:5 / /proc rw - proc proc rw\n", {}, "ext4"},
      {"42 22 0:6 / / rw - overlay overlay rw\n", {}, "overlay"},
      {"40 22 8:17 / /media/Last rw - xfs /dev/sdb1 rw", {"/media/Last|Last|xfs"}, "ext4"},
  };
  tbx_test::ScratchEnvironment scratch;
  const std::filesystem::path table = scratch.root() / "mountinfo";
  scratch.set("TBX_MOUNTINFO", table.string());
  scratch.set("TBX_ROOT_VOLUME_NAME", "Boot");
  for (const Case &test : cases) {
    tbx_test::writeFile(table, std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n") + test.line);
    const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
    ASSERT_FALSE(volumes.empty()) << test.line;
    EXPECT_EQ(volumes.front().mountPoint, "/") << test.line;
    EXPECT_EQ(volumes.front().name, "Boot") << test.line;
    EXPECT_EQ(volumes.front().fileSystemType, test.rootType) << test.line;
    std::vector<std::string> found;
    for (size_t index = 1; index < volumes.size(); ++index)
      found.push_back(volumes[index].mountPoint + "|" + volumes[index].name + "|" +
                      volumes[index].fileSystemType);
    EXPECT_EQ(found, test.volumes) << test.line;
  }
}

// The kernel's own table: a child process in a mount namespace of its own mounts and unmounts a
// file system below /mnt and looks at the volumes after each (its exit status says which look
// failed). Needs the right to make a mount namespace, which tests running as root have.
TEST(CFVolumes, AMountAndAnUnmountAreSeenAtTheNextCall) {
  const std::string point = "/mnt/tbx-volume-test-" + std::to_string(getpid());
  const std::string name = point.substr(5);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("TBX_MOUNTINFO");
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    auto listed = [&] {
      std::vector<std::string> seen = names();
      return std::find(seen.begin(), seen.end(), name) != seen.end();
    };
    if (listed())
      _exit(1);
    mkdir(point.c_str(), 0700);
    if (mount("tbx-test", point.c_str(), "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    const bool seenMounted = listed();
    umount(point.c_str());
    rmdir(point.c_str());
    if (!seenMounted)
      _exit(2);
    _exit(listed() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no right to make a mount namespace or to mount";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: listed before, 2: not seen mounted, 3: still listed";
}

} // namespace
