// The AppleDouble files of an expanded archive merged into its items, each item reached one
// component at a time without following a link.
#include "fileplugin/operations/archives/AppleDoubleMerge.h"

#include "fileplugin/operations/archives/AppleDouble.h"

#include "fileplugin/core/FileAccess.h"

#include <CoreServices/Files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace varnel {

namespace {

namespace fs = std::filesystem;

// An AppleDouble file larger than this is not read: no attribute it holds could be stored.
constexpr std::uintmax_t kLargestAppleDoubleFile = 64u * 1024 * 1024;

// The item at target/relative/name, opened without following a link anywhere on the way; -1
// when any component is missing, a link, or the item is neither a file nor a folder.
int openItemBelow(const std::string &target, const fs::path &relative, const std::string &name) {
  int folder = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return -1;
  for (const fs::path &component : relative) {
    const std::string piece = component.string();
    if (piece.empty() || piece == "." || piece == ".." || piece == "/") {
      close(folder);
      return -1;
    }
    const int next = openat(folder, piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    if (next < 0)
      return -1;
    folder = next;
  }
  const int item =
      name.empty() || name == "." || name == ".."
          ? -1
          : openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  close(folder);
  if (item < 0)
    return -1;
  struct stat status {};
  if (fstat(item, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
    close(item);
    return -1;
  }
  return item;
}

std::vector<uint8_t> readWholeFile(const fs::path &path) {
  std::ifstream stream(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

void applyContents(int item, const AppleDoubleContents &contents) {
  if (contents.finderInfo && contents.finderInfo->find_first_not_of('\0') != std::string::npos)
    fsetxattr(item, kTBXFinderInfoAttributeName, contents.finderInfo->data(),
              contents.finderInfo->size(), 0);
  if (contents.resourceFork && !contents.resourceFork->empty())
    fsetxattr(item, kTBXResourceForkAttributeName, contents.resourceFork->data(),
              contents.resourceFork->size(), 0);
  for (const auto &[name, value] : contents.attributes) {
    const std::string attributeName = "user." + name;
    fsetxattr(item, attributeName.c_str(), value.data(), value.size(), 0);
  }
}

} // namespace

void mergeAppleDoubleFiles(const std::string &appleDoubleRoot, const std::string &target) {
  std::error_code error;
  fs::recursive_directory_iterator walk(appleDoubleRoot, error);
  if (error)
    return;
  for (auto &entry = walk; entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error)
      return;
    const std::string fileName = entry->path().filename().string();
    if (fileName.size() <= 2 || fileName.compare(0, 2, "._") != 0 ||
        !entry->is_regular_file(error) || entry->is_symlink(error) ||
        entry->file_size(error) > kLargestAppleDoubleFile)
      continue;
    const std::vector<uint8_t> bytes = readWholeFile(entry->path());
    const std::optional<AppleDoubleContents> contents = readAppleDouble(bytes.data(), bytes.size());
    if (!contents)
      continue;
    const fs::path relative = entry->path().parent_path().lexically_relative(appleDoubleRoot);
    const UniqueDescriptor item(
        openItemBelow(target, relative == "." ? fs::path() : relative, fileName.substr(2)));
    if (item.get() >= 0)
      applyContents(item.get(), *contents);
  }
}

} // namespace varnel
