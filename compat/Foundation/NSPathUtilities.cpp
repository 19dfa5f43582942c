// The user's standard folders on Linux (XDG) and the per-user temporary folder.
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSString.h>
#include <Foundation/UserPrivateFolder.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

NSRef<CFStringRef> stringOf(const std::string &utf8) {
  return NSString::stringWithUTF8String(utf8.c_str());
}

// A folder named by the environment, or empty. Only an absolute path counts: a relative one
// would put the folder under whatever the current folder happens to be, so it is treated as
// unset (the XDG rule for its variables, and the same for HOME and TMPDIR).
std::string folderFromEnvironment(const char *variable) {
  const char *value = std::getenv(variable);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeFolder() {
  if (std::string home = folderFromEnvironment("HOME"); !home.empty())
    return home;
  if (const passwd *entry = getpwuid(geteuid()))
    return entry->pw_dir;
  return "/";
}

std::string environmentOr(const char *variable, const std::string &fallback) {
  std::string folder = folderFromEnvironment(variable);
  return folder.empty() ? fallback : folder;
}

} // namespace

NSRef<CFStringRef> NSHomeDirectory() {
  return stringOf(homeFolder());
}

NSRef<CFStringRef> NSTemporaryDirectory() {
  std::string folder = environmentOr("TMPDIR", "");
  // What callers make in the temporary folder they reach again by its path: a folder in which
  // other users may rename this user's items is passed over for the private one.
  std::string shared;
  if (!folder.empty() && access(folder.c_str(), F_OK) == 0 &&
      !TBXOthersCannotRenameIn(folder, shared))
    folder.clear();
  if (folder.empty()) {
    std::string error;
    std::optional<std::string> own =
        TBXUserPrivateFolder(environmentOr("TBX_USER_TEMPORARY_BASE", "/tmp"),
                             "tbx-" + std::to_string(geteuid()), error);
    if (!own)
      return nullptr;
    folder = *own;
  }
  if (folder.back() != '/')
    folder += '/';
  return stringOf(folder);
}

NSRef<CFStringRef> NSStandardDirectoryPath(NSSearchPathDirectory directory,
                                           NSSearchPathDomainMask domain) {
  std::string home = homeFolder();
  if (domain & NSUserDomainMask) {
    switch (directory) {
    case NSDesktopDirectory:
      return stringOf(environmentOr("XDG_DESKTOP_DIR", home + "/Desktop"));
    case NSDocumentDirectory:
      return stringOf(environmentOr("XDG_DOCUMENTS_DIR", home + "/Documents"));
    case NSLibraryDirectory:
      return stringOf(environmentOr("XDG_CONFIG_HOME", home + "/.config"));
    case NSApplicationSupportDirectory:
      return stringOf(environmentOr("XDG_DATA_HOME", home + "/.local/share"));
    case NSCachesDirectory:
      return stringOf(environmentOr("XDG_CACHE_HOME", home + "/.cache"));
    default:
      break;
    }
  }
  if ((domain & NSLocalDomainMask) && directory == NSApplicationDirectory)
    return stringOf(environmentOr("TBX_APPLICATIONS_DIR", "/usr/share/applications"));
  return nullptr;
}
