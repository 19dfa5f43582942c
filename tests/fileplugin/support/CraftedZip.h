// Small zip archives written byte by byte, so that a test chooses every field the tools read: the
// name's bytes, the system and tool that made an entry, its flags and extra field, and the end
// records; and the changes a test makes to them afterwards.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tbx_test {

struct CraftedZipEntry {
  std::string name;
  std::string data = "x";
  uint8_t hostSystem = 3; // Unix
  uint8_t hostVersion = 30;
  uint16_t flags = 0;
  std::string extra;
};

// An entry of that name holding "x", made on Unix.
inline CraftedZipEntry entryNamed(std::string name) {
  CraftedZipEntry entry;
  entry.name = std::move(name);
  return entry;
}

// The value's `size` lowest bytes, lowest first; bytes past the eighth are zero.
inline void appendLittleEndian(std::string &bytes, uint64_t value, int size) {
  for (int index = 0; index < size; ++index)
    bytes.push_back(static_cast<char>(index < 8 ? value >> (8 * index) : 0));
}

inline void patchLittleEndian(std::string &bytes, std::size_t offset, uint64_t value, int size) {
  for (int index = 0; index < size; ++index)
    bytes[offset + std::size_t(index)] = static_cast<char>(value >> (8 * index));
}

inline uint32_t crc32Of(std::string_view bytes) {
  return uint32_t(
      crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A Unicode Path extra field giving `name` to an entry whose stored name is `storedName`.
inline std::string unicodePathField(std::string_view name, std::string_view storedName,
                                    uint8_t version = 1) {
  std::string field;
  appendLittleEndian(field, 0x7075, 2);
  appendLittleEndian(field, 5 + name.size(), 2);
  field.push_back(static_cast<char>(version));
  appendLittleEndian(field, crc32Of(storedName), 4);
  field += name;
  return field;
}

// The stored entries with their local headers, then the central directory and the end record;
// with `zip64`, a Zip64 record and locator before an end record whose counts and places are
// saturated. `directoryOffset` and `endRecordOffset` say where those records were put.
struct CraftedZip {
  std::string bytes;
  std::size_t directoryOffset = 0;
  std::size_t endRecordOffset = 0;
};

inline CraftedZip craftZip(const std::vector<CraftedZipEntry> &entries, bool zip64 = false) {
  CraftedZip archive;
  std::string directory;
  for (const CraftedZipEntry &entry : entries) {
    const std::size_t localOffset = archive.bytes.size();
    const uint32_t checksum = crc32Of(entry.data);
    std::string &local = archive.bytes;
    appendLittleEndian(local, 0x04034b50, 4);
    appendLittleEndian(local, 20, 2);
    appendLittleEndian(local, entry.flags, 2);
    appendLittleEndian(local, 0, 6); // stored, no time
    appendLittleEndian(local, checksum, 4);
    appendLittleEndian(local, entry.data.size(), 4);
    appendLittleEndian(local, entry.data.size(), 4);
    appendLittleEndian(local, entry.name.size(), 2);
    appendLittleEndian(local, entry.extra.size(), 2);
    local += entry.name + entry.extra + entry.data;
    appendLittleEndian(directory, 0x02014b50, 4);
    appendLittleEndian(directory, uint32_t(entry.hostSystem) << 8 | entry.hostVersion, 2);
    appendLittleEndian(directory, 20, 2);
    appendLittleEndian(directory, entry.flags, 2);
    appendLittleEndian(directory, 0, 6);
    appendLittleEndian(directory, checksum, 4);
    appendLittleEndian(directory, entry.data.size(), 4);
    appendLittleEndian(directory, entry.data.size(), 4);
    appendLittleEndian(directory, entry.name.size(), 2);
    appendLittleEndian(directory, entry.extra.size(), 2);
    appendLittleEndian(directory, 0, 6); // comment, disk, internal attributes
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    appendLittleEndian(directory, folder ? 0x41ed0010u : 0x81a40000u, 4);
    appendLittleEndian(directory, localOffset, 4);
    directory += entry.name + entry.extra;
  }
  archive.directoryOffset = archive.bytes.size();
  archive.bytes += directory;
  const uint64_t count = entries.size();
  if (zip64) {
    const std::size_t recordOffset = archive.bytes.size();
    appendLittleEndian(archive.bytes, 0x06064b50, 4);
    appendLittleEndian(archive.bytes, 44, 8);
    appendLittleEndian(archive.bytes, 0x031e, 2);
    appendLittleEndian(archive.bytes, 45, 2);
    appendLittleEndian(archive.bytes, 0, 8); // disks
    appendLittleEndian(archive.bytes, count, 8);
    appendLittleEndian(archive.bytes, count, 8);
    appendLittleEndian(archive.bytes, directory.size(), 8);
    appendLittleEndian(archive.bytes, archive.directoryOffset, 8);
    appendLittleEndian(archive.bytes, 0x07064b50, 4);
    appendLittleEndian(archive.bytes, 0, 4);
    appendLittleEndian(archive.bytes, recordOffset, 8);
    appendLittleEndian(archive.bytes, 1, 4);
  }
  archive.endRecordOffset = archive.bytes.size();
  appendLittleEndian(archive.bytes, 0x06054b50, 4);
  appendLittleEndian(archive.bytes, 0, 4);
  appendLittleEndian(archive.bytes, zip64 ? 0xffff : count, 2);
  appendLittleEndian(archive.bytes, zip64 ? 0xffff : count, 2);
  appendLittleEndian(archive.bytes, zip64 ? 0xffffffff : directory.size(), 4);
  appendLittleEndian(archive.bytes, zip64 ? 0xffffffff : archive.directoryOffset, 4);
  appendLittleEndian(archive.bytes, 0, 2);
  return archive;
}

} // namespace tbx_test
