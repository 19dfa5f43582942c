// Each listed entry looked up below the expansion folder in one call, confined to it, and found
// under its own name in its folder's entries.
#include "fileplugin/operations/archives/ExpandedEntries.h"

#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnel {

namespace {

constexpr std::string_view kMacOSXEntries = "__MACOSX/";

// The item at `name` below `folder`, never through a link or out of the folder, its last
// component not followed, opened with `flags`; -1 with errno.
int openBeneath(int folder, const std::string &name, uint64_t flags) {
  open_how how{};
  how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
}

// The name unzip gives a listed entry's item: the listing's without the components unzip drops
// (a leading "/", "." and ".."), and without a version number (";1"), which unzip cuts off the
// last component. Empty when that name cannot be told from the listing: it shows a control
// character as "^" and a letter, which unzip writes otherwise.
std::string writtenName(const std::string &listed) {
  if (listed.find('^') != std::string::npos)
    return std::string();
  std::string path;
  for (std::size_t start = 0; start <= listed.size();) {
    std::size_t end = listed.find('/', start);
    if (end == std::string::npos)
      end = listed.size();
    const std::string_view component(listed.data() + start, end - start);
    if (!component.empty() && component != "." && component != "..") {
      if (!path.empty())
        path += '/';
      path += component;
    }
    start = end + 1;
  }
  const std::size_t semicolon = path.rfind(';');
  if (semicolon != std::string::npos && semicolon + 1 < path.size() &&
      path.find_first_not_of("0123456789", semicolon + 1) == std::string::npos &&
      path.find('/', semicolon) == std::string::npos)
    path.erase(semicolon);
  return path;
}

// The entries of each folder below the expansion folder (name and type), read once a folder.
class FolderEntries {
public:
  explicit FolderEntries(int expanded) : expanded_(expanded) {}

  // The type (DT_*) of the entry named `leaf`, byte for byte, in the folder `folder` (a path below
  // the expansion folder, empty for that folder itself, reached without following a link); -1
  // when there is none.
  int typeOf(const std::string &folder, const std::string &leaf) {
    auto found = entries_.find(folder);
    if (found == entries_.end())
      found = entries_.emplace(folder, read(folder)).first;
    const auto entry = found->second.find(leaf);
    return entry == found->second.end() ? -1 : entry->second;
  }

private:
  std::map<std::string, unsigned char> read(const std::string &folder) const {
    std::map<std::string, unsigned char> types;
    const int opened = folder.empty() ? fcntl(expanded_, F_DUPFD_CLOEXEC, 0)
                                      : openBeneath(expanded_, folder, O_RDONLY | O_DIRECTORY);
    if (opened < 0)
      return types;
    std::vector<TBXFolderEntry> entries;
    if (TBXReadFolderEntries(opened, &entries) == 0)
      for (TBXFolderEntry &entry : entries)
        types.emplace(std::move(entry.name), entry.type);
    close(opened);
    return types;
  }

  int expanded_;
  std::map<std::string, std::map<std::string, unsigned char>> entries_;
};

// True when the item at `path` below the expansion folder is a folder, looked at itself: for a
// disk whose folder entries give no type.
bool isFolderBeneath(int expanded, const std::string &path) {
  const int item = openBeneath(expanded, path, O_PATH);
  if (item < 0)
    return false;
  struct stat status {};
  const bool folder = fstat(item, &status) == 0 && S_ISDIR(status.st_mode);
  close(item);
  return folder;
}

} // namespace

// Each entry is looked for by its very name among its folder's entries, read once a folder: a
// disk that folds case finds "d/README.txt" at "d/Readme.txt" by a lookup, while only one of the
// two names stands in the folder.
bool everyListedEntryIsIn(int expanded, const std::vector<std::string> &names) {
  FolderEntries folderEntries(expanded);
  for (const std::string &name : names) {
    if (std::string_view(name).starts_with(kMacOSXEntries))
      continue;
    std::string path = name;
    const bool folder = !path.empty() && path.back() == '/';
    while (!path.empty() && path.back() == '/')
      path.pop_back();
    if (path.empty())
      return false;
    const std::string written = writtenName(path);
    if (written.empty())
      continue;
    const std::size_t slash = written.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : written.substr(0, slash);
    const int type = folderEntries.typeOf(parent, written.substr(slash + 1));
    if (type < 0)
      return false;
    if (folder && type != DT_DIR && !(type == DT_UNKNOWN && isFolderBeneath(expanded, written)))
      return false;
  }
  return true;
}

} // namespace varnel
