// The list of volumes a user would see, read from the kernel's mount table when it changes.
#include "CFVolumes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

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

namespace {

constexpr const char *kMountTable = "/proc/self/mountinfo";

bool isFieldSeparator(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\v' ||
         character == '\f';
}

// The fields of one line, separated by runs of white space. The table is parsed in every
// process that renders a path, so this takes no stream per line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && isFieldSeparator(line[at]))
      ++at;
    if (at == line.size())
      return fields;
    const size_t start = at;
    while (at < line.size() && !isFieldSeparator(line[at]))
      ++at;
    fields.push_back(line.substr(start, at - start));
  }
}

std::vector<CFVisibleVolume> parseMountTable(const std::string &table,
                                             const std::string &rootName) {
  std::vector<CFVisibleVolume> volumes;
  volumes.push_back({"/", rootName, ""});
  std::vector<std::string_view> fields;
  for (size_t start = 0; start < table.size();) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos)
      end = table.size();
    fields = fieldsOf(std::string_view(table).substr(start, end - start));
    start = end + 1;
    // ID, parent, device, root, mount point; then optional fields ending with a lone "-", and
    // the file-system type after it.
    if (fields.size() < 5)
      continue;
    size_t separator = 5;
    while (separator < fields.size() && fields[separator] != "-")
      ++separator;
    const std::string mountPoint = unescapeMountField(std::string(fields[4]));
    const std::string fileSystemType = separator + 1 < fields.size()
                                           ? unescapeMountField(std::string(fields[separator + 1]))
                                           : std::string();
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

// The whole of a file read from its start; empty when it cannot be read.
std::string readFrom(int descriptor) {
  std::string bytes;
  if (lseek(descriptor, 0, SEEK_SET) != 0)
    return bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got <= 0)
      break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The volumes as last read. The kernel's table is read again only when the kernel says it
// changed: an open descriptor of it reports a change to poll as an exceptional condition. A table
// a test names instead ($TBX_MOUNTINFO) is a small file, compared whole on every call.
class VolumeCache {
public:
  std::vector<CFVisibleVolume> volumes() {
    const char *override = std::getenv("TBX_MOUNTINFO");
    const std::string path = override && *override ? override : kMountTable;
    const std::string rootName = CFRootVolumeName();
    std::scoped_lock guard(lock_);
    if (path != tablePath_ || rootName != rootName_) {
      forget();
      tablePath_ = path;
      rootName_ = rootName;
    }
    if (path == kMountTable) {
      if (watch_ < 0) {
        // Opened before the first read, so that a change during the read is reported too.
        watch_ = open(kMountTable, O_RDONLY | O_CLOEXEC);
        valid_ = false;
      }
      if (!valid_ || changed()) {
        volumes_ = parseMountTable(watch_ >= 0 ? readFrom(watch_) : std::string(), rootName);
        valid_ = watch_ >= 0;
      }
    } else {
      std::string table = readFile(path);
      if (!valid_ || table != tableBytes_) {
        volumes_ = parseMountTable(table, rootName);
        tableBytes_ = std::move(table);
        valid_ = true;
      }
    }
    return volumes_;
  }

private:
  bool changed() const {
    pollfd table{watch_, POLLPRI, 0};
    return poll(&table, 1, 0) != 0 && (table.revents & (POLLPRI | POLLERR)) != 0;
  }

  void forget() {
    if (watch_ >= 0)
      close(watch_);
    watch_ = -1;
    valid_ = false;
    tableBytes_.clear();
  }

  std::mutex lock_;
  std::string tablePath_;
  std::string rootName_;
  std::string tableBytes_;
  int watch_ = -1;
  bool valid_ = false;
  std::vector<CFVisibleVolume> volumes_;
};

} // namespace

std::vector<CFVisibleVolume> CFCopyVisibleVolumes() {
  static VolumeCache *const cache = new VolumeCache; // used until the very end of the process
  return cache->volumes();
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
