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
// The same up to where the resource fork begins, for a fork of `forkLength` bytes that the caller
// writes after them (contents.resourceFork is not looked at).
std::string TBXWriteAppleDoubleBeforeFork(const TBXAppleDoubleContents &contents,
                                          uint32_t forkLength);

// The bytes an AppleDouble file begins with: magic number, version, filler and its entry count.
constexpr std::size_t kTBXAppleDoubleHeaderSize = 26;
constexpr std::size_t kTBXAppleDoubleEntrySize = 12;
constexpr uint32_t kTBXAppleDoubleResourceForkEntry = 2;

// Whether the bytes begin with AppleDouble's magic number and version 2.
bool TBXIsAppleDoubleHeader(const uint8_t *bytes, std::size_t length);
// The number of entries the header (kTBXAppleDoubleHeaderSize bytes) announces.
uint16_t TBXAppleDoubleEntryCount(const uint8_t *header);

// One entry of the table that follows the header: what it holds, where, and how many bytes.
struct TBXAppleDoubleEntry {
  uint32_t id;
  uint32_t offset;
  uint32_t length;
};
// The entries of a table of `count` entries (count * kTBXAppleDoubleEntrySize bytes).
std::vector<TBXAppleDoubleEntry> TBXReadAppleDoubleEntries(const uint8_t *table, uint16_t count);
