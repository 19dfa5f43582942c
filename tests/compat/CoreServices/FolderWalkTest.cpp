// Removing folder trees by descriptor: a tree the caller made is taken back whole even where its
// folders were given modes that keep their owner out, which a plain removal leaves behind.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/FolderWalk.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The removal's answer, run as the unprivileged user when the tests run as root (whose own
// permissions no mode restricts).
int removeAsTheOwner(const std::function<int()> &remove) {
  if (geteuid() != 0)
    return remove();
  const pid_t child = fork();
  if (child == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(255);
    _exit(remove());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A tree whose folders keep their owner out in each way: no permission, no reading, no writing.
void makeClosedTree(const fs::path &top) {
  const struct {
    const char *name;
    mode_t mode;
  } folders[] = {{"none", 0000}, {"write and search", 0300}, {"read-only", 0555}};
  for (const auto &folder : folders) {
    fs::create_directories(top / folder.name / "inner");
    tbx_test::writeFile(top / folder.name / "file.txt", "x");
    tbx_test::writeFile(top / folder.name / "inner" / "deeper.txt", "x");
    chmod((top / folder.name / "inner").c_str(), 0500);
    chmod((top / folder.name).c_str(), folder.mode);
  }
  if (geteuid() == 0) {
    for (const auto &entry : fs::recursive_directory_iterator(top))
      lchown(entry.path().c_str(), kNobody, kNobody);
    lchown(top.c_str(), kNobody, kNobody);
  }
}

TEST(FolderWalk, ATreeOfTheCallersOwnIsRemovedWhateverItsFoldersModes) {
  tbx_test::ScratchEnvironment environment;
  const fs::path parent = fs::canonical(environment.temporary()) / "parent";
  fs::create_directories(parent);
  // The unprivileged user reaches the parent and may remove what is in it.
  for (fs::path folder = parent.parent_path(); folder != environment.root().parent_path();
       folder = folder.parent_path())
    chmod(folder.c_str(), 0711);
  if (geteuid() == 0)
    chown(parent.c_str(), kNobody, kNobody);
  makeClosedTree(parent / "plain");
  makeClosedTree(parent / "own");
  EXPECT_NE(removeAsTheOwner([&] { return TBXRemoveTreeAt(AT_FDCWD, (parent / "plain").c_str()); }),
            0);
  EXPECT_TRUE(fs::exists(parent / "plain"));
  const int parentFolder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(parentFolder, 0);
  auto removeOwn = [&](const char *name) {
    struct stat made {};
    EXPECT_EQ(fstatat(parentFolder, name, &made, AT_SYMLINK_NOFOLLOW), 0);
    return removeAsTheOwner([&] { return TBXRemoveOwnTreeAt(parentFolder, name, made); });
  };
  EXPECT_EQ(removeOwn("own"), 0);
  EXPECT_FALSE(fs::exists(parent / "own"));
  // The plain removal's leftovers go with the scratch folder.
  removeOwn("plain");
  close(parentFolder);
}

// A chain of `depth` folders made through descriptors (its deepest path is far longer than
// PATH_MAX), with a file in every hundredth.
void makeChain(const fs::path &top, int depth) {
  fs::create_directories(top);
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 1; level <= depth && folder >= 0; ++level) {
    const std::string name = "level-" + std::to_string(level);
    mkdirat(folder, name.c_str(), 0755);
    const int deeper = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = deeper;
    if (level % 100 == 0)
      close(openat(folder, "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  ASSERT_GE(folder, 0);
  close(folder);
}

// Both removals of a chain deeper than the descriptors the process may hold (soft and hard limit
// alike), run in a child that holds that limit.
TEST(FolderWalk, AChainDeeperThanTheDescriptorLimitIsRemovedWhole) {
  tbx_test::ScratchEnvironment environment;
  const fs::path parent = fs::canonical(environment.temporary());
  constexpr rlim_t kDescriptors = 128;
  constexpr int kDepth = 1500;
  const std::pair<const char *, bool> removals[] = {{"plain", false}, {"own", true}};
  for (const auto &[name, own] : removals) {
    SCOPED_TRACE(name);
    makeChain(parent / name, kDepth);
    const pid_t child = fork();
    if (child == 0) {
      const struct rlimit limit = {kDescriptors, kDescriptors};
      const int parentFolder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat made {};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || parentFolder < 0 ||
          fstatat(parentFolder, name, &made, AT_SYMLINK_NOFOLLOW) != 0)
        _exit(255);
      _exit(own ? TBXRemoveOwnTreeAt(parentFolder, name, made)
                : TBXRemoveTreeAt(parentFolder, name));
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(parent / name));
  }
}

// Messages name what a tool or writer was handed as the user knows it: an entry's path before its
// folder's, a path only as a whole (never within the path of another descriptor).
TEST(FolderWalk, MessagesNameTheHandedPathsAsShown) {
  const TBXShownPaths shown = {{"/proc/self/fd/3/archive.zip", "/home/ann/Backup.zip"},
                               {"/proc/self/fd/3", "/home/ann/.varnel-zip-a1b2c3"}};
  struct Case {
    const char *message, *passedOn;
  };
  const Case cases[] = {
      {"", ""},
      {"warning [/proc/self/fd/3]:  10 extra bytes\n",
       "warning [/home/ann/.varnel-zip-a1b2c3]:  10 extra bytes\n"},
      {"zip error: write error on /proc/self/fd/3/archive.zip",
       "zip error: write error on /home/ann/Backup.zip"},
      {"temporary file /proc/self/fd/3/zi4Xa9 failed",
       "temporary file /home/ann/.varnel-zip-a1b2c3/zi4Xa9 failed"},
      {"/proc/self/fd/3", "/home/ann/.varnel-zip-a1b2c3"},
      {"/proc/self/fd/31 and /proc/self/fd/3x",
       "/proc/self/fd/31 and /home/ann/.varnel-zip-a1b2c3x"},
      {"a.txt  bad CRC 7bf2912b", "a.txt  bad CRC 7bf2912b"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(TBXNamedAsShown(item.message, shown), item.passedOn) << item.message;
  EXPECT_EQ(TBXNamedAsShown("warning [/proc/self/fd/3]", {}), "warning [/proc/self/fd/3]");
}

// A path's folder and name, as every caller that opens the folder and acts on the name needs them.
TEST(FolderWalk, APathSplitsIntoItsFolderAndName) {
  struct Case {
    const char *path, *folder, *name;
  };
  const Case cases[] = {
      {"", ".", ""},       {"/", "/", ""},        {"//", "/", ""},
      {"a", ".", "a"},     {"a/", ".", "a"},      {"/a", "/", "a"},
      {"/a/b", "/a", "b"}, {"/a/b//", "/a", "b"}, {"a/b/c", "a/b", "c"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(TBXSplitPath(item.path),
              std::make_pair(std::string(item.folder), std::string(item.name)))
        << item.path;
}

} // namespace
