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

// The type (S_IFMT bits) of the item at `path` below the expansion folder, looked at itself (a
// link not followed): for a disk whose folder entries give no type. 0 when it cannot be looked at.
mode_t typeBeneath(int expanded, const std::string &path) {
  const int item = openBeneath(expanded, path, O_PATH);
  if (item < 0)
    return 0;
  struct stat status {};
  const mode_t type = fstat(item, &status) == 0 ? status.st_mode & S_IFMT : 0;
  close(item);
  return type;
}

// The path below the expansion folder where unzip writes the listed entry `name`, and whether the
// entry is a folder; empty when it is not looked for (a Mac entry, or a name the listing cannot
// tell), and "/" when it names nothing at all.
std::string writtenPath(const std::string &name, bool *folder) {
  if (std::string_view(name).starts_with(kMacOSXEntries))
    return std::string();
  std::string path = name;
  *folder = !path.empty() && path.back() == '/';
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return path.empty() ? std::string("/") : writtenName(path);
}

} // namespace

// Each entry is looked for by its very name among its folder's entries, read once a folder: a
// disk that folds case finds "d/README.txt" at "d/Readme.txt" by a lookup, while only one of the
// two names stands in the folder.
bool everyListedEntryIsIn(int expanded, const std::vector<std::string> &names,
                          const std::set<std::string> &links) {
  FolderEntries folderEntries(expanded);
  for (const std::string &name : names) {
    bool folder = false;
    const std::string written = writtenPath(name, &folder);
    if (written == "/")
      return false;
    if (written.empty())
      continue;
    const std::size_t slash = written.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : written.substr(0, slash);
    const int type = folderEntries.typeOf(parent, written.substr(slash + 1));
    if (type < 0)
      return false;
    if (folder && type != DT_DIR &&
        !(type == DT_UNKNOWN && S_ISDIR(typeBeneath(expanded, written))))
      return false;
    if (links.count(name) != 0 && type != DT_LNK &&
        !(type == DT_UNKNOWN && S_ISLNK(typeBeneath(expanded, written))))
      return false;
  }
  return true;
}

void removeLinkPlaceholders(int expanded, const std::vector<std::string> &names,
                            const std::set<std::string> &links) {
  std::set<std::string> writtenOfOthers;
  for (const std::string &name : names) {
    bool folder = false;
    if (links.count(name) == 0)
      writtenOfOthers.insert(writtenPath(name, &folder));
  }
  for (const std::string &name : links) {
    bool folder = false;
    const std::string written = writtenPath(name, &folder);
    if (written.empty() || written == "/" || folder || writtenOfOthers.count(written) != 0)
      continue;
    const std::size_t slash = written.rfind('/');
    const int parent = slash == std::string::npos ? fcntl(expanded, F_DUPFD_CLOEXEC, 0)
                                                  : openBeneath(expanded, written.substr(0, slash),
                                                                O_RDONLY | O_DIRECTORY);
    if (parent < 0)
      continue;
    const std::string leaf = written.substr(slash + 1);
    struct stat status {};
    if (fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      unlinkat(parent, leaf.c_str(), 0);
    close(parent);
  }
}

} // namespace varnel
