// The AppleDouble files of an expanded archive merged into its items: the two trees walked side
// by side through folder descriptors, none of them opened through a link.
#include "fileplugin/operations/archives/AppleDoubleMerge.h"

#include "fileplugin/core/FileAccess.h"

#include <CoreFoundation/CFFileRead.h>
#include <CoreServices/AppleDouble.h>
#include <CoreServices/AttributeCompanion.h>
#include <CoreServices/Files.h>
#include <CoreServices/FolderWalk.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace varnel {

namespace {

// An AppleDouble file larger than this is not read: no attribute it holds could be stored.
constexpr std::size_t kLargestAppleDoubleFile = 64 * 1024 * 1024;

// A folder of the AppleDouble tree beside the folder of the same place in the target.
struct FolderPair {
  FolderPair(int appleDoubleFolder, int targetFolder)
      : appleDouble(appleDoubleFolder), target(targetFolder) {}
  UniqueDescriptor appleDouble;
  UniqueDescriptor target;
  std::vector<TBXFolderEntry> entries;
  std::size_t next = 0;
};

// The whole of a regular file of the folder, opened without following a link; nothing when it is
// no such file, is too large or cannot be read.
bool readAppleDoubleFile(int folder, const std::string &name, std::vector<uint8_t> &bytes) {
  const UniqueDescriptor file(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  return CFFileReadWhole(file.get(), kLargestAppleDoubleFile, &bytes) == 0;
}

// The item `name` of the target folder when it is a file or a folder, opened without following a
// link; -1 otherwise, and for "." and "..", which name no item of the folder.
int openDescribedItem(int folder, const std::string &name) {
  if (name == "." || name == "..")
    return -1;
  const int item = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (item >= 0 &&
      (fstat(item, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))) {
    close(item);
    return -1;
  }
  return item;
}

// Gives the item what its AppleDouble file holds; on a disk that keeps no extended attributes,
// the AppleDouble file is kept as the item's companion instead, as macOS keeps it there.
void applyContents(int folder, const std::string &name, int item,
                   const TBXAppleDoubleContents &contents) {
  bool keptNone = false;
  auto set = [&](const char *attribute, const std::string &value) {
    if (fsetxattr(item, attribute, value.data(), value.size(), 0) != 0 &&
        TBXDiskKeepsNoAttributes(errno))
      keptNone = true;
  };
  if (contents.finderInfo && contents.finderInfo->find_first_not_of('\0') != std::string::npos)
    set(kTBXFinderInfoAttributeName, *contents.finderInfo);
  if (contents.resourceFork && !contents.resourceFork->empty())
    set(kTBXResourceForkAttributeName, *contents.resourceFork);
  for (const auto &[attributeName, value] : contents.attributes)
    set(("user." + attributeName).c_str(), value);
  if (keptNone)
    TBXWriteCompanion(folder, name, contents);
}

// Opens the pair of folders `name` below the pair's folders and puts it on the walk; a folder the
// target lacks (or holds as something else) has nothing to be given, and is passed over.
void enterFolder(const FolderPair &pair, const std::string &name,
                 std::vector<std::unique_ptr<FolderPair>> &pairs) {
  auto next = std::make_unique<FolderPair>(TBXOpenFolderAt(pair.appleDouble.get(), name.c_str()),
                                           TBXOpenFolderAt(pair.target.get(), name.c_str()));
  if (next->appleDouble.valid() && next->target.valid() &&
      TBXReadFolderEntries(next->appleDouble.get(), &next->entries) == 0)
    pairs.push_back(std::move(next));
}

} // namespace

void mergeAppleDoubleFiles(int appleDoubleRoot, int target) {
  std::vector<std::unique_ptr<FolderPair>> pairs;
  auto top = std::make_unique<FolderPair>(fcntl(appleDoubleRoot, F_DUPFD_CLOEXEC, 0),
                                          fcntl(target, F_DUPFD_CLOEXEC, 0));
  if (!top->appleDouble.valid() || !top->target.valid() ||
      TBXReadFolderEntries(top->appleDouble.get(), &top->entries) != 0)
    return;
  pairs.push_back(std::move(top));
  std::vector<uint8_t> bytes;
  while (!pairs.empty()) {
    FolderPair &pair = *pairs.back();
    if (pair.next == pair.entries.size()) {
      pairs.pop_back();
      continue;
    }
    const TBXFolderEntry &entry = pair.entries[pair.next++];
    const std::string &name = entry.name;
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (fstatat(pair.appleDouble.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      enterFolder(pair, name, pairs);
      continue;
    }
    if (type != DT_REG || name.size() <= 2 || name.compare(0, 2, "._") != 0 ||
        !readAppleDoubleFile(pair.appleDouble.get(), name, bytes))
      continue;
    const std::optional<TBXAppleDoubleContents> contents =
        TBXReadAppleDouble(bytes.data(), bytes.size());
    if (!contents)
      continue;
    const std::string described = name.substr(2);
    const UniqueDescriptor item(openDescribedItem(pair.target.get(), described));
    if (item.valid())
      applyContents(pair.target.get(), described, item.get(), *contents);
  }
}

} // namespace varnel
