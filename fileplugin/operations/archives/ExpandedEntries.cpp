// Each listed entry looked up below the expansion folder in one call, confined to it, and found
// under its own name in its folder's entries.
#include "fileplugin/operations/archives/ExpandedEntries.h"

#include <CoreServices/FolderWalk.h>

#include <cerrno>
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

// The names of the entries of each folder below the expansion folder, read once a folder.
class FolderNames {
public:
  explicit FolderNames(int expanded) : expanded_(expanded) {}

  // True when `leaf` is, byte for byte, the name of an entry of the folder `folder` (a path
  // below the expansion folder, empty for that folder itself).
  bool holds(const std::string &folder, const std::string &leaf) {
    auto found = names_.find(folder);
    if (found == names_.end())
      found = names_.emplace(folder, read(folder)).first;
    return found->second.count(leaf) != 0;
  }

private:
  std::set<std::string> read(const std::string &folder) const {
    std::set<std::string> names;
    const int opened = folder.empty() ? fcntl(expanded_, F_DUPFD_CLOEXEC, 0)
                                      : openBeneath(expanded_, folder, O_RDONLY | O_DIRECTORY);
    if (opened < 0)
      return names;
    std::vector<TBXFolderEntry> entries;
    if (TBXReadFolderEntries(opened, &entries) == 0)
      for (TBXFolderEntry &entry : entries)
        names.insert(std::move(entry.name));
    close(opened);
    return names;
  }

  int expanded_;
  std::map<std::string, std::set<std::string>> names_;
};

} // namespace

bool everyListedEntryIsIn(int expanded, const std::vector<std::string> &names) {
  FolderNames folderNames(expanded);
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
    const int item = openBeneath(expanded, written, O_PATH);
    if (item < 0)
      return false;
    struct stat status {};
    const bool found = fstat(item, &status) == 0 && (!folder || S_ISDIR(status.st_mode));
    close(item);
    if (!found)
      return false;
    // A disk that folds case finds "d/README.txt" at "d/Readme.txt": only the name in its
    // folder's entries tells that the entry has no item of its own.
    const std::size_t slash = written.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : written.substr(0, slash);
    if (!folderNames.holds(parent, written.substr(slash + 1)))
      return false;
  }
  return true;
}

} // namespace varnel
