// What file-operation tests need of scratch files: the HFS path the plug-in takes for a POSIX
// path on the boot volume, a file's extended attributes and the names in a folder.
#pragma once

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tbx_test {

// The boot volume is named "Macintosh HD" (tests set TBX_ROOT_VOLUME_NAME to it).
inline std::string hfsOf(const std::filesystem::path &path) {
  std::string hfs = "Macintosh HD";
  for (char byte : path.string())
    hfs.push_back(byte == '/' ? ':' : byte == ':' ? '/' : byte);
  return hfs;
}

// An extended attribute's value, or nothing when the item has none of that name.
inline std::optional<std::string> attribute(const std::filesystem::path &path, const char *name) {
  const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
  if (size < 0)
    return std::nullopt;
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return value;
}

// The names in a folder, in byte order.
inline std::vector<std::string> namesIn(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace tbx_test
