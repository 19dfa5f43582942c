// Each listed entry looked up below the expansion folder in one call, confined to it.
#include "fileplugin/operations/archives/ExpandedEntries.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr std::string_view kMacOSXEntries = "__MACOSX/";

// The item at `name` below `folder`, never through a link or out of the folder, its last
// component not followed; -1 with errno.
int openBeneath(int folder, const std::string &name) {
  open_how how{};
  how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
}

} // namespace

bool everyListedEntryIsIn(int expanded, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (std::string_view(name).starts_with(kMacOSXEntries))
      continue;
    std::string path = name;
    const bool folder = !path.empty() && path.back() == '/';
    while (!path.empty() && path.back() == '/')
      path.pop_back();
    if (path.empty())
      return false;
    const int item = openBeneath(expanded, path);
    if (item < 0)
      return false;
    struct stat status {};
    const bool found = fstat(item, &status) == 0 && (!folder || S_ISDIR(status.st_mode));
    close(item);
    if (!found)
      return false;
  }
  return true;
}

} // namespace varnel
