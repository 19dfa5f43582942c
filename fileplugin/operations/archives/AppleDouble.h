// The reader of AppleDouble files ("._name" beside an item, as archives made on macOS carry them
// under "__MACOSX/"): the Finder information, the resource fork and the extended attributes they
// hold for their item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

struct AppleDoubleContents {
  std::optional<std::string> finderInfo;                       // 32 bytes, as on disk
  std::optional<std::string> resourceFork;                     // the fork's bytes
  std::vector<std::pair<std::string, std::string>> attributes; // name, value
};

// Reads the file's bytes; nothing when they are no AppleDouble file. Every entry, offset and
// length is checked against the data: entries that do not fit are left out, never read past.
std::optional<AppleDoubleContents> readAppleDouble(const uint8_t *bytes, std::size_t length);

} // namespace varnel
