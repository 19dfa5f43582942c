// The list of volumes a user would see, read from the kernel's mount table.
#include "CFVolumes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// mountinfo escapes space, tab, newline and backslash as three octal digits.
std::string unescapeMountField(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char digit = field[i + k];
        if (digit < '0' || digit > '7') {
          octal = false;
          break;
        }
        value = value * 8 + (digit - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool isUserVisible(const std::string &mountPoint) {
  if (mountPoint == "/")
    return true;
  for (const char *prefix : {"/media/", "/mnt/", "/run/media/"}) {
    std::string start(prefix);
    if (mountPoint.size() > start.size() && mountPoint.compare(0, start.size(), start) == 0)
      return true;
  }
  return false;
}

std::string lastComponent(const std::string &path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos)
    return path;
  size_t start = path.rfind('/', end);
  return path.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

} // namespace

std::string CFRootVolumeName() {
  const char *name = std::getenv("TBX_ROOT_VOLUME_NAME");
  return name && *name ? name : "Macintosh HD";
}

std::vector<CFVisibleVolume> CFCopyVisibleVolumes() {
  const char *override = std::getenv("TBX_MOUNTINFO");
  std::ifstream table(override && *override ? override : "/proc/self/mountinfo");
  std::vector<CFVisibleVolume> volumes;
  volumes.push_back({"/", CFRootVolumeName(), ""});
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, field, fileSystemType;
    if (!(fields >> id >> parent >> device >> root >> mountPoint))
      continue;
    // Optional fields end with a lone "-"; the file-system type follows it.
    while (fields >> field && field != "-") {
    }
    fields >> fileSystemType;
    mountPoint = unescapeMountField(mountPoint);
    fileSystemType = unescapeMountField(fileSystemType);
    if (mountPoint == "/") {
      // A root mounted over again is the last one listed.
      volumes.front().fileSystemType = fileSystemType;
      continue;
    }
    if (!isUserVisible(mountPoint))
      continue;
    bool known = false;
    for (CFVisibleVolume &volume : volumes) {
      if (volume.mountPoint == mountPoint) {
        known = true;
        volume.fileSystemType = fileSystemType;
      }
    }
    if (!known)
      volumes.push_back({mountPoint, lastComponent(mountPoint), fileSystemType});
  }
  return volumes;
}

CFVisibleVolume CFVolumeContainingPath(const std::string &path) {
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  CFVisibleVolume best = volumes.front();
  for (const CFVisibleVolume &volume : volumes) {
    const std::string &mount = volume.mountPoint;
    bool contains = mount == "/" || path == mount ||
                    (path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 &&
                     path[mount.size()] == '/');
    if (contains && mount.size() >= best.mountPoint.size())
      best = volume;
  }
  return best;
}
