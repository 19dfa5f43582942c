// Part of the Core Services stand-in, a Linux extension: AppleDouble files ("._name" beside an
// item), in which macOS keeps an item's Finder information, resource fork and extended
// attributes where they cannot stay on the item itself: on disks without extended attributes, and
// in archives under "__MACOSX/". Read and written here, for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TBXAppleDoubleContents {
  std::optional<std::string> finderInfo;                       // 32 bytes, as on disk
  std::optional<std::string> resourceFork;                     // the fork's bytes
  std::vector<std::pair<std::string, std::string>> attributes; // name, value
};

// Reads the file's bytes; nothing when they are no AppleDouble file. Every entry, offset and
// length is checked against the data: entries that do not fit are left out, never read past.
std::optional<TBXAppleDoubleContents> TBXReadAppleDouble(const uint8_t *bytes, std::size_t length);

// The bytes of an AppleDouble file as macOS writes one: the Finder information (zeros when there
// is none) followed by an attribute block when there are attributes, then the resource fork.
// Attribute names are at most 127 bytes; values and the fork together below 4 GiB.
std::string TBXWriteAppleDouble(const TBXAppleDoubleContents &contents);
