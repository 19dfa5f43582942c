// The workspace's icons: the shared MIME database's globs2 files and generic-icons lists, and
// the 512-pixel icons of the Adwaita theme, both looked up along the XDG data folders.
#include <AppKit/NSWorkspace.h>

#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// themeIconPath joins these into paths such as
// /usr/share/icons/Adwaita/512x512/mimetypes/text-x-generic.png, trying the contexts in the order
// given here.
constexpr const char *kThemeName = "Adwaita";
constexpr const char *kIconSizeFolder = "512x512";
constexpr const char *kIconContexts[] = {"mimetypes", "places"};
constexpr const char *kFolderIcon = "folder";
constexpr const char *kGenericDocumentIcon = "application-x-generic";

// $XDG_DATA_HOME (or ~/.local/share) first, then $XDG_DATA_DIRS (or /usr/local/share and
// /usr/share).
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  // The order of the list is the order of precedence for the lookups below. A variable set to an
  // empty string counts as unset; with neither XDG_DATA_HOME nor HOME, only the system folders
  // remain.
  if (const char *home = std::getenv("XDG_DATA_HOME"); home && *home)
    folders.emplace_back(home);
  else if (const char *user = std::getenv("HOME"); user && *user)
    folders.push_back(std::string(user) + "/.local/share");
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  // Empty parts are dropped, so "/a::/b" gives /a and /b; an empty folder would turn a lookup into
  // a path from the root, such as /mime/globs2.
  for (std::string folder; std::getline(list, folder, ':');)
    if (!folder.empty())
      folders.push_back(folder);
  return folders;
}

std::string lowered(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char can hold for bytes
  // past 127, hence the cast.
  for (char &character : text)
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return text;
}

bool isFile(const std::string &path) {
  struct stat status {};
  // stat follows symbolic links, so a link to an icon file counts and a dangling link does not.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The generic icon the database names for the type, or empty.
std::string genericIconOf(const std::string &mimeType) {
  for (const std::string &folder : dataFolders()) {
    std::ifstream list(folder + "/mime/generic-icons");
    for (std::string line; std::getline(list, line);) {
      const std::size_t colon = line.find(':');
      // The whole part before the first colon must equal the type: the line
      // "application/pdf:x-office-document" answers application/pdf with x-office-document. When
      // no line of a folder matches, the next folder is read.
      if (colon != std::string::npos && line.compare(0, colon, mimeType) == 0)
        return line.substr(colon + 1);
    }
  }
  return {};
}

std::string baseName(const std::string &path) {
  std::string trimmed = path;
  // "/a/b/" is cut to "/a/b" and gives "b". The loop leaves a lone "/" standing, which then gives
  // an empty name.
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

NSRef<NSWorkspace *> NSWorkspace::sharedWorkspace() {
  static NSWorkspace *const shared = NSObject::make<NSWorkspace>().release();
  return NSRef<NSWorkspace *>::retain(shared);
}

std::string NSWorkspace::mimeTypeOfFileName(const std::string &fileName) {
  std::string best;
  // Below zero, so that a pattern of weight 0 can still win, and so that a folder where nothing
  // matched is told apart and the next one is read.
  int bestWeight = -1;
  std::size_t bestLength = 0;
  const std::string lowerName = lowered(fileName);
  for (const std::string &folder : dataFolders()) {
    std::ifstream globs(folder + "/mime/globs2");
    for (std::string line; std::getline(globs, line);) {
      if (line.empty() || line[0] == '#')
        continue;
      // weight:type:pattern[:flags]
      std::istringstream fields(line);
      std::string weight, type, pattern, flags;
      if (!std::getline(fields, weight, ':') || !std::getline(fields, type, ':') ||
          !std::getline(fields, pattern, ':'))
        continue;
      // Takes the rest of the line, further colons included; a line with only three fields leaves
      // the flags empty, and the pattern is then compared without case.
      std::getline(fields, flags);
      const bool caseSensitive = flags.find("cs") != std::string::npos;
      const std::string &name = caseSensitive ? fileName : lowerName;
      const std::string glob = caseSensitive ? pattern : lowered(pattern);
      if (fnmatch(glob.c_str(), name.c_str(), 0) != 0)
        continue;
      const int value = std::atoi(weight.c_str());
      // For "a.tar.gz", "*.gz" and "*.tar.gz" at the same weight both match, and the longer
      // pattern wins. At equal weight and length the line read first stays.
      if (value > bestWeight || (value == bestWeight && pattern.size() > bestLength)) {
        best = type;
        bestWeight = value;
        bestLength = pattern.size();
      }
    }
    // The first folder that has a database answers, as later ones are overridden by it.
    if (bestWeight >= 0)
      break;
  }
  return best;
}

std::string NSWorkspace::themeIconPath(const std::string &iconName) {
  // A slash in the name would lead out of the context folder, so such a name finds nothing.
  if (iconName.empty() || iconName.find('/') != std::string::npos)
    return {};
  // Folders come before contexts: an icon under places in the user's folder is found before one
  // under mimetypes in a system folder.
  for (const std::string &folder : dataFolders())
    for (const char *context : kIconContexts) {
      const std::string path = folder + "/icons/" + kThemeName + "/" + kIconSizeFolder + "/" +
                               context + "/" + iconName + ".png";
      if (isFile(path))
        return path;
    }
  return {};
}

std::string NSWorkspace::themeIconPathForFile(const std::string &path) {
  // Icon names from the most specific to the most general; the first one the theme has is used.
  // For text/x-python they are text-x-python, the database's generic icon if it names one,
  // text-x-generic and application-x-generic.
  std::vector<std::string> candidates;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    candidates.emplace_back(kFolderIcon);
  } else if (const std::string type = mimeTypeOfFileName(baseName(path)); !type.empty()) {
    std::string own = type;
    for (char &character : own)
      if (character == '/')
        character = '-';
    candidates.push_back(own);
    if (std::string generic = genericIconOf(type); !generic.empty())
      candidates.push_back(generic);
    candidates.push_back(type.substr(0, type.find('/')) + "-x-generic");
  }
  candidates.emplace_back(kGenericDocumentIcon);
  for (const std::string &name : candidates)
    if (std::string found = themeIconPath(name); !found.empty())
      return found;
  return {};
}

NSRef<NSImage *> NSWorkspace::iconForFile(CFStringRef fullPath) const {
  char buffer[4096];
  // The conversion also fails when the path with its closing null does not fit the buffer, and the
  // answer is then null as for a null path.
  if (fullPath == nullptr ||
      !CFStringGetCString(fullPath, buffer, sizeof buffer, kCFStringEncodingUTF8))
    return {};
  const std::string icon = themeIconPathForFile(buffer);
  if (icon.empty())
    return {};
  // The string is created here, so it is released here once the image has been made from it.
  CFStringRef iconPath = CFStringCreateWithCString(nullptr, icon.c_str(), kCFStringEncodingUTF8);
  NSRef<NSImage *> image = NSImage::initWithContentsOfFile(iconPath);
  CFRelease(iconPath);
  return image;
}
