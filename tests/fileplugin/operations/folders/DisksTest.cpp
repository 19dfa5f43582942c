// The disk functions: sizes and counts against `stat -f` and `find -xdev` on volumes mounted in a
// private mount namespace, the volume list, and mounting and ejecting through a recording mount
// service that logs its arguments, environment and standard input.
#include "fileplugin/operations/folders/Disks.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/operations/folders/MountDisk.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::callDirectly;

// Runs the command through the shell and returns its standard output without the final newlines,
// so the "4\n" of `wc -l` compares equal to "4". The exit status is not looked at: a pipe that
// cannot be opened, or a command that prints nothing, gives an empty string, which callers must be
// ready for.
std::string commandOutput(const std::string &command) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return output;
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe))
    output += buffer;
  pclose(pipe);
  while (!output.empty() && output.back() == '\n')
    output.pop_back();
  return output;
}

// Megabytes as `stat -f` reports them: blocks (or available blocks) times the fundamental block
// size, shifted right by 20.
std::string statMegabytes(const std::string &mountPoint, bool free) {
  // %b is the total and %a the blocks available to ordinary users, both counted in units of %S.
  // The mount point stands between single quotes for the shell, so it must not contain one itself.
  const std::string fields =
      commandOutput("stat -f -c '" + std::string(free ? "%a" : "%b") + " %S' '" + mountPoint + "'");
  // The zeros matter when `stat` fails: sscanf then stores nothing and the answer is "0". With
  // 2048 blocks of 4096 bytes the product is 8388608, which shifted by 20 gives "8"; a fraction of
  // a megabyte is dropped.
  unsigned long long blocks = 0, size = 0;
  std::sscanf(fields.c_str(), "%llu %llu", &blocks, &size);
  return std::to_string((blocks * size) >> 20);
}

// Collects the plug-in's log lines, which must never hold a password.
std::string &pluginLogLines() {
  // The string lives as long as the process and is shared by all tests in it, so a test that
  // judges the lines has to clear them first.
  static std::string lines;
  return lines;
}
// A plain function, because it is handed to replacePluginLogWriter by its name; that is also why
// the lines go to shared storage and not to a fixture member. The number in the first parameter is
// not recorded.
void recordPluginLog(int16_t, const char *tag, const char *message) {
  pluginLogLines() += std::string(tag) + " " + message + "\n";
}

// Gives each test a scratch folder with a shell script in it that the plug-in runs as its mount
// service. The script appends to the files "calls", "environment" and "input" beside itself;
// recorded() reads and deletes them, so a test must fetch a record after each call if it wants to
// judge that call alone.
class DisksTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    // The service logs each argument on a line, then its environment and its standard input to
    // files beside it; a file "refusal" makes it fail with that text on its error output.
    service = root / "service";
    // The bar after each argument keeps boundaries visible: three arguments become
    // "mount|-u|/media/Disk|". `cat` reads until end of file, so the script ends only when its
    // standard input is closed. The refusal is looked up last, so a refused call is still recorded
    // before the script exits with 2.
    tbx_test::writeFile(service,
                        "#!/bin/sh\n"
                        "d=$(dirname \"$0\")\n"
                        "for a in \"$@\"; do printf '%s|' \"$a\"; done >> \"$d/calls\"\n"
                        "echo >> \"$d/calls\"\n"
                        "env >> \"$d/environment\"\n"
                        "cat >> \"$d/input\"\n"
                        "if [ -f \"$d/refusal\" ]; then cat \"$d/refusal\" >&2; exit 2; fi\n");
    // Without the execute permission the script could not be started as a program.
    chmod(service.c_str(), 0755);
    environment.set("TBX_MOUNT_SERVICE", service.string());
  }
  // Returns the named record and removes it, so the next look sees only newer calls. A missing
  // file gives "". For "calls" that means the service did not run at all, since even a call
  // without arguments writes a newline; for "input" it can also mean that it ran and received
  // nothing.
  std::string recorded(const char *name) {
    const fs::path path = root / name;
    std::string text = fs::exists(path) ? tbx_test::readFile(path) : "";
    fs::remove(path);
    return text;
  }
  // The refusal stays in force for the later calls of the test, because the script only reads the
  // file and never deletes it.
  void refuseWith(const std::string &text) { tbx_test::writeFile(root / "refusal", text + "\n"); }
  // The order of these members counts: root is computed from environment, so environment has to be
  // declared, and thereby constructed, before it.
  tbx_test::ScratchEnvironment environment{"UTC"};
  // The canonical form has no symbolic links in it, so paths built from it do not change when
  // something else resolves them.
  fs::path root = fs::canonical(environment.temporary());
  fs::path service;
};

// Wrong parameters give -50 and a disk name that matches no volume gives -35, for sizes and for
// ejecting alike. The second half takes its expected figures from `stat` on the root volume.
TEST_F(DisksTest, ParametersAndUnknownNames) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string diskInfo = "VnFile_DiskInfo", unmount = "VnFile_UnmountDisk";
  EXPECT_EQ(plugin.call(diskInfo, {"", "Macintosh HD"}), "$$-50"); // no word
  EXPECT_EQ(plugin.call(diskInfo, {"GetTotalMegs", ""}), "$$-50"); // no name
  EXPECT_EQ(plugin.call(diskInfo, {"GetTotalMegs", "No Such Disk"}), "$$-35");
  EXPECT_EQ(plugin.call(diskInfo, {"GetFreeMegs", "No Such Disk:"}), "$$-35");
  // callDirectly passes the implementation fewer parameters than the calls through the plug-in do;
  // a missing parameter has to give the same -50 as an empty one.
  EXPECT_EQ(callDirectly(diskInfoImpl, 4215, {"GetTotalMegs"}), "$$-50");
  EXPECT_EQ(callDirectly(listDisksImpl, 4253, {}), "$$-50");
  EXPECT_EQ(plugin.call(unmount, {"", "No Such Disk"}), "$$-35");
  EXPECT_EQ(plugin.call(unmount, {"", ""}), "$$-50");
  EXPECT_EQ(callDirectly(unmountDiskImpl, 4290, {""}), "$$-50");
  // None of the refused ejections above may have reached the mount service.
  EXPECT_EQ(recorded("calls"), "");
  // The root's total is stable even while the machine writes; its free space is not.
  for (const char *name : {"Macintosh HD", "Macintosh HD:"})
    EXPECT_EQ(plugin.call(diskInfo, {"GetTotalMegs", name}), statMegabytes("/", false)) << name;
  // A full path to a folder is accepted as well as a bare disk name, and the figure is still that
  // of the whole volume.
  EXPECT_EQ(plugin.call(diskInfo, {"GetTotalMegs", tbx_test::hfsOf(root)}),
            statMegabytes("/", false));
  EXPECT_EQ(plugin.call(diskInfo, {"GetIsNetworkDisk", "Macintosh HD"}), "0");
  // Only the start of the list is compared, since the machine may have further volumes. The last
  // character shows whether a return separates the names or also ends the list.
  const std::string disks = plugin.call("VnFile_ListDisks", {""});
  EXPECT_EQ(disks.substr(0, std::strlen("Macintosh HD")), "Macintosh HD");
  EXPECT_NE(disks.back(), '\r');
  EXPECT_EQ(plugin.call("VnFile_ListDisks", {"-ReturnAtEnd"}).back(), '\r');
}

// Volumes mounted for the test alone: a private mount namespace with a tmpfs over /media, and
// below it the volume "Disk" (a tmpfs of its own, holding another one that the counts must not
// enter).
class MountedDisksTest : public DisksTest {
protected:
  // Builds the private mounts first and the ordinary fixture afterwards. Creating a namespace
  // needs privileges that a build machine may lack; the test is then skipped, not failed. Commands
  // started later inherit the namespace, so `stat` and `find` see the same volumes as the plug-in.
  // Nothing is unmounted by hand, as the kernel drops the namespace with its last process.
  void SetUp() override {
    // The order is essential: first a namespace of its own, then all its mounts made private, and
    // only then a new mount. Without the second step the tmpfs could propagate back into the
    // namespace the process came from.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tbx-media", "/media", "tmpfs", 0, "size=16m") != 0)
      GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    // Created after the tmpfs covers /media, so the folder lies in that tmpfs and the machine's
    // own /media is left alone.
    fs::create_directories("/media/Disk");
    ASSERT_EQ(mount("tbx-disk", "/media/Disk", "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);
    DisksTest::SetUp();
  }
};

// The files on the disk are one.txt, two.txt, three.txt and the symbolic link, four in all. The
// folders are a, b, c, empty and inner, five in all: the mount point itself counts, but what lies
// on the volume mounted there does not. Asking for both counts therefore gives 9.
TEST_F(MountedDisksTest, SizesCountsAndKindOfAVolume) {
  const fs::path disk = "/media/Disk";
  fs::create_directories(disk / "a/b/c");
  fs::create_directories(disk / "empty");
  // Three megabytes on an eight-megabyte volume make free and total space clearly different, so
  // mixing up the two would show.
  tbx_test::writeFile(disk / "one.txt", std::string(3 << 20, 'x'));
  tbx_test::writeFile(disk / "a/two.txt", "2");
  tbx_test::writeFile(disk / "a/b/c/three.txt", "3");
  fs::create_symlink("one.txt", disk / "link");
  fs::create_directories(disk / "inner");
  ASSERT_EQ(mount("tbx-inner", (disk / "inner").c_str(), "tmpfs", 0, "size=1m"), 0);
  fs::create_directories(disk / "inner/hidden");
  tbx_test::writeFile(disk / "inner/hidden/not counted.txt", "");
  // A network volume: the mount table given to the stand-in adds an nfs4 mount.
  fs::create_directories("/media/Net");
  const fs::path table = root / "mountinfo";
  // The copy is taken after the real mounts, so it lists Disk and inner, and the extra entry at
  // its end makes Net the last in mount order. Only the file system type nfs4 marks it as a
  // network volume; nothing is really mounted there.
  tbx_test::writeFile(table, tbx_test::readFile("/proc/self/mountinfo") +
                                 "999 1 0:99 / /media/Net rw,relatime - nfs4 server:/export rw\n");

  tbx_test::LinkedVarnelPlugin plugin;
  // `! -type d` counts the symbolic link as a file.
  const std::string files = commandOutput("find /media/Disk -xdev ! -type d | wc -l");
  // `-mindepth 1` leaves out the top folder of the volume, which is no folder on the disk in the
  // plug-in's count.
  const std::string folders = commandOutput("find /media/Disk -xdev -mindepth 1 -type d | wc -l");
  // A failed `find` would give an empty string; stopping here keeps std::stoi below from throwing
  // on it.
  ASSERT_EQ(files, "4");
  struct Case {
    const char *words;
    const char *name;
    std::string expected;
  };
  // A path such as "Disk:a:b:" stands for its whole volume, for the counts too. When total and
  // free are both asked for, free wins, while the two counts are added up. Words may be separated
  // by blanks or only by their hyphens.
  const std::vector<Case> cases = {
      {"GetTotalMegs", "Disk", statMegabytes("/media/Disk", false)},
      {"GetTotalMegs", "Disk:", statMegabytes("/media/Disk", false)},
      {"GetFreeMegs", "Disk", statMegabytes("/media/Disk", true)},
      {"GetFreeMegs", "Disk:a:b:", statMegabytes("/media/Disk", true)},
      {"GetTotalMegs GetFreeMegs", "Disk", statMegabytes("/media/Disk", true)},
      {"GetFileCount", "Disk", files},
      {"GetFolderCount", "Disk:a:", folders},
      {"-GetFileCount-GetFolderCount", "Disk",
       std::to_string(std::stoi(files) + std::stoi(folders))},
      {"GetIsNetworkDisk", "Disk", "0"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call("VnFile_DiskInfo", {item.words, item.name}), item.expected)
        << item.words << " " << item.name;
  // Checks the helper itself against the size given when the volume was mounted.
  EXPECT_EQ(statMegabytes("/media/Disk", false), "8");

  // Set only now, so that the cases above ran with the machine's own mount table.
  environment.set("TBX_MOUNTINFO", table.string());
  EXPECT_EQ(plugin.call("VnFile_DiskInfo", {"GetIsNetworkDisk", "Net"}), "1");
  EXPECT_EQ(plugin.call("VnFile_DiskInfo", {"GetIsNetworkDisk", "Macintosh HD:"}), "0");
  // The list: the root first, then the volumes below /media and /mnt in mount order, none of the
  // system's mounts (the machine may have volumes of its own below /mnt).
  const std::string list = plugin.call("VnFile_ListDisks", {""});
  std::vector<std::string> names;
  // Splits at the returns. For "A\rB", of length 3, the first round takes "A" and moves to 2, the
  // second finds no return, takes "B" up to 3 and moves to 4, which ends the loop. Because the
  // condition includes the length itself, a final return would add an empty name, and the check
  // for "" below would catch it.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find('\r', start), list.size());
    names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Macintosh HD");
  // A name that is not in the list gets the position names.size(). The chain of comparisons below
  // ends at that number, so it proves the order and also that all three names are present.
  const auto position = [&](const std::string &name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(position("Disk"), position("inner"));
  EXPECT_LT(position("inner"), position("Net"));
  EXPECT_LT(position("Net"), static_cast<long>(names.size()));
  // Absent names have the position names.size(). "media" is the tmpfs mounted by the fixture,
  // which holds the volumes but is not one of them.
  for (const char *system : {"", "proc", "sys", "dev", "shm", "pts", "cgroup", "media", "mnt"})
    EXPECT_EQ(position(system), static_cast<long>(names.size())) << system;
  EXPECT_EQ(plugin.call("VnFile_ListDisks", {"-ReturnAtEnd"}), list + "\r");
}

// The disk name, with or without its final colon, has to reach the service as the path of its
// mount point. The service's error text then decides the result: a busy target gives -47, other
// text -36.
TEST_F(MountedDisksTest, EjectingGoesToTheMountService) {
  tbx_test::LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_UnmountDisk", {"", "Disk:"}), "0");
  EXPECT_EQ(recorded("calls"), "mount|-u|/media/Disk|\n");
  EXPECT_EQ(recorded("input"), "");
  refuseWith("gio: /media/Disk: Unmount failed: target is busy");
  // The same ejection as a script step, to show that a step reports the error code as its result
  // just as the function does.
  EXPECT_EQ(plugin.harness()
                .performStep("Unmount Disk", {tbx_host::CalculationValue::text(""),
                                              tbx_host::CalculationValue::text("Disk")})
                .value.asText(),
            "$$-47");
  refuseWith("gio: not supported");
  EXPECT_EQ(plugin.call("VnFile_UnmountDisk", {"", "Disk"}), "$$-36");
  // A service that cannot be started gives the same -36 as a refusal with unknown text.
  environment.set("TBX_MOUNT_SERVICE", (root / "no such service").string());
  EXPECT_EQ(plugin.call("VnFile_UnmountDisk", {"", "Disk"}), "$$-36");
}

// The disk name is joined to the server URL with exactly one slash. A blank becomes %20, but a %20
// already there stays and does not turn into %2520. The scheme keeps its capitals.
TEST_F(DisksTest, MountingByUrlEscapesTheDiskOnce) {
  tbx_test::LinkedVarnelPlugin plugin;
  struct Case {
    const char *server;
    const char *disk;
    const char *url;
  };
  const Case cases[] = {
      {"smb://server", "a b", "smb://server/a%20b"},
      {"SMB://server/", "a%20b", "SMB://server/a%20b"},
      {"afp://server", "Vol", "afp://server/Vol"},
      {"http://host/dav", "x y", "http://host/dav/x%20y"},
      {"https://host/", "", "https://host/"},
  };
  // No user is given here, so the service must receive nothing on its standard input.
  for (const Case &item : cases) {
    EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", item.server, item.disk}), "0")
        << item.server;
    EXPECT_EQ(recorded("calls"), std::string("mount|") + item.url + "|\n") << item.server;
    EXPECT_EQ(recorded("input"), "") << item.server;
  }
  // An smb server needs a disk name, whereas the https case above is mounted without one.
  EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", "smb://server", ""}), "$$-50");
  EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", "", "disk"}), "$$-50");
  EXPECT_EQ(callDirectly(mountDiskImpl, 4261, {"", "", "smb://server"}), "$$-50");
  // A server URL too long for its buffer is refused before anything runs.
  EXPECT_EQ(
      plugin.call("VnFile_MountDisk", {"", "", "http://host/" + std::string(1990, 'a'), "disk"}),
      "$$-50");
  // The overlong server text has 12 + 1990 = 2002 characters before the disk name is even added.
  // Neither it nor the missing parameters may have started the service.
  EXPECT_EQ(recorded("calls"), "");
  refuseWith("gio: Failed to mount: connection refused");
  EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", "smb://server", "a"}), "$$-36");
}

// Mounts with a user and a password while every log is on, then looks for the password everywhere
// it could have leaked: arguments, environment, debug log, plug-in log and system log. Only
// standard input may carry it, as a second line after the user name.
TEST_F(DisksTest, PasswordsReachOnlyTheServiceInput) {
  tbx_test::LinkedVarnelPlugin plugin;
  // The collected lines outlive a test, so older ones are dropped before the recorder is installed
  // and logging turned on.
  pluginLogLines().clear();
  replacePluginLogWriter(recordPluginLog);
  gDebugLogOn = true;
  const std::string secret = "Sesame42";
  struct Case {
    const char *server;
    const char *switches;
    std::string expectedCall;
  };
  // A server without a scheme is taken as an AppleShare server and gets the afp scheme. The
  // expected calls are compared whole, so a user name or password among the arguments would fail
  // the test.
  const Case cases[] = {
      {"smb://server", "", "mount|smb://server/share|\n"},
      {"http://host", "", "mount|http://host/share|\n"},
      {"fileserver", "PlainPassword", "mount|afp://fileserver/share|\n"},
  };
  for (const Case &item : cases) {
    EXPECT_EQ(
        plugin.call("VnFile_MountDisk", {item.switches, "", item.server, "share", "joe", secret}),
        "0")
        << item.server;
    EXPECT_EQ(recorded("calls"), item.expectedCall) << item.server;
    EXPECT_EQ(recorded("input"), "joe\n" + secret + "\n") << item.server;
    EXPECT_EQ(recorded("environment").find(secret), std::string::npos) << item.server;
  }
  EXPECT_EQ(plugin.harness()
                .performStep("Mount Disk", {tbx_host::CalculationValue::text(""),
                                            tbx_host::CalculationValue::text(""),
                                            tbx_host::CalculationValue::text("smb://server"),
                                            tbx_host::CalculationValue::text("share"),
                                            tbx_host::CalculationValue::text("joe"),
                                            tbx_host::CalculationValue::text(secret),
                                            tbx_host::CalculationValue::number(1)})
                .value.asText(),
            "0");
  EXPECT_EQ(recorded("input"), "joe\n" + secret + "\n");
  recorded("calls");
  recorded("environment");
  // The flag and the log writer are global and would otherwise affect later tests. EXPECT does not
  // leave the test on failure, so this point is reached even if a check above failed.
  gDebugLogOn = false;
  replacePluginLogWriter(nullptr);
  EXPECT_EQ(tbx_test::utf8OfText(debugLogText()).find(secret), std::string::npos);
  EXPECT_EQ(pluginLogLines().find(secret), std::string::npos);
  for (const std::string &line : tbx_test::capturedSystemLog())
    EXPECT_EQ(line.find(secret), std::string::npos);
}

// Each text of an AppleShare mount is tried one character past its limit, which gives -5019, and
// then all are tried exactly at it: 31 for zone and user, 27 for server and disk, 8 for the
// password.
TEST_F(DisksTest, AppleShareFieldsAndTheirLimits) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string s31(31, 's'), s32(32, 's'), s27(27, 'd'), s28(28, 'd');
  struct Case {
    std::string zone, server, disk, user, password;
    const char *expected;
  };
  // In the last case the disk has 28 characters with its colon and is still accepted, so the colon
  // does not count towards the 27.
  const std::vector<Case> cases = {
      {s32, "server", "disk", "", "", "$$-5019"},
      {"", s28, "disk", "", "", "$$-5019"},
      {"", "server", s28, "", "", "$$-5019"},
      {"", "server", "disk", s32, "", "$$-5019"},
      {"", "server", "disk", "joe", "123456789", "$$-5019"},
      {"", "server", "", "", "", "$$-50"},
      {s31, s27, s27 + ":", s31, "12345678", "0"},
  };
  for (const Case &item : cases) {
    EXPECT_EQ(plugin.call("VnFile_MountDisk",
                          {"", item.zone, item.server, item.disk, item.user, item.password}),
              item.expected)
        << item.zone.size() << " " << item.server.size() << " " << item.disk.size() << " "
        << item.user.size() << " " << item.password.size();
    // The service must have run exactly when the result is "0"; a text over its limit is refused
    // beforehand.
    EXPECT_EQ(recorded("calls").empty(), std::string(item.expected) != "0");
  }
  recorded("input");
  // A volume the server reports as mounted already counts as mounted.
  refuseWith("gio: Location is already mounted");
  EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", "server", "disk"}), "0");
  // The same refusal is an error for an smb server; only the AppleShare form treats it as success.
  EXPECT_EQ(plugin.call("VnFile_MountDisk", {"", "", "smb://server", "disk"}), "$$-5062");
}

// Compares the whole record, byte for byte, with one built here by hand, once for each password
// method. A changed offset, a missing field or an unset gap all show up as a difference.
TEST(AppleShareMountRecord, LaysOutEveryFieldAtItsOffset) {
  struct Case {
    const char *password;
    AfpPasswordKind kind;
    int16_t method;
  };
  const Case cases[] = {
      {"", AfpPasswordKind::plain, 1},
      {"pw", AfpPasswordKind::plain, 2},
      {"pw", AfpPasswordKind::oneWayEncrypted, 3},
      {"pw", AfpPasswordKind::twoWayEncrypted, 6},
  };
  for (const Case &item : cases) {
    unsigned char record[kAfpMountRecordSize];
    // Filling the record with a value other than zero first shows that the builder also clears the
    // gaps and unused fields, since the expected record has zeros there.
    std::memset(record, 0xEE, sizeof record);
    buildAfpMountRecord("", "server", "Volume", "joe", item.password, item.kind, record);
    std::vector<unsigned char> expected(176, 0);
    auto put16 = [&](std::size_t at, int16_t value) { std::memcpy(&expected[at], &value, 2); };
    // Stores a length byte followed by the characters, with no final zero: "joe" takes four bytes.
    auto putString = [&](std::size_t at, const std::string &text) {
      expected[at] = static_cast<unsigned char>(text.size());
      std::memcpy(&expected[at + 1], text.data(), text.size());
    };
    put16(0, 176);
    const OSType media = TBXFourCharCode("afpm");
    std::memcpy(&expected[4], &media, 4);
    put16(8, 0x0002);
    expected[10] = 7;
    expected[11] = 5;
    put16(12, item.method);
    // The six offsets occupy bytes 14 to 25, so the first text starts right after them at 26. The
    // distances leave room for the length byte and the longest text: 122 - 94 = 28 holds a volume
    // name of 27 characters, 154 - 122 = 32 a user name of 31. Nothing is put at 164, where the
    // zero length byte means an empty text.
    const int16_t offsets[] = {26, 60, 94, 122, 154, 164};
    for (int index = 0; index < 6; ++index)
      put16(14 + 2 * index, offsets[index]);
    // An empty zone is stored as "*", not as an empty text.
    putString(26, "*");
    putString(60, "server");
    putString(94, "Volume");
    putString(122, "joe");
    putString(154, item.password);
    EXPECT_EQ(std::vector<unsigned char>(record, record + sizeof record), expected) << item.method;
  }
}

} // namespace
