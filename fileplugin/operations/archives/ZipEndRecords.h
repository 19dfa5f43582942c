// Where a zip archive's central directory lies and how many entries it holds, as the records at
// the archive's end state it: the end of central directory record and, past 65,535 entries or
// 4 GiB, the Zip64 locator and record before it.
#pragma once

#include "fileplugin/core/FileAccess.h"

#include <cstdint>
#include <string>

namespace varnel {

// What the end records state, in the whole archive.
struct ZipEndRecords {
  uint64_t entries = 0;
  uint64_t directoryOffset = 0;
  uint64_t directorySize = 0;
  // Where the directory must end: at the Zip64 record when there is one, else at the end record.
  uint64_t directoryEnd = 0;
  uint64_t endRecordOffset = 0;
};

// Reads the end records of the archive open on `descriptor`, `fileSize` bytes long: the last end
// record in its final 65,557 bytes (its comment, a tool's business, is not checked) and, when a
// Zip64 locator stands just before it, the Zip64 record the locator points at. False when there is
// no end record, a read fails, the locator leads to no Zip64 record before it, the count is
// saturated (65,535) without Zip64 records, or the records place the directory on another disk of
// a split archive.
bool readZipEndRecords(int descriptor, uint64_t fileSize, ZipEndRecords *records);

// Opens the archive at `path` (following a link only when asked) and reads its end records: 0
// with the records and the file's size; the error of a failed open; `notAnArchive` for an item
// that is no regular file or has no sound end records.
int32_t openZipArchive(const std::string &path, bool followLink, int32_t notAnArchive,
                       UniqueDescriptor &archive, ZipEndRecords *records, uint64_t *size);

// The entry count of the archive at `path`, as its last records state it; -36 (ioErr) when the
// file does not end in those records, or an error of the file system.
int32_t countEntriesOfArchive(const std::string &path, uint64_t *entries);

} // namespace varnel
