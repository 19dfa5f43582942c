// Walking a zip archive's central directory entry by entry, as its end records place it, with
// every length checked against the directory's bounds.
#pragma once

#include "fileplugin/operations/archives/ZipEndRecords.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace varnel {

// One entry of the central directory as it is stored.
struct ZipDirectoryEntry {
  uint8_t hostSystem = 0;  // the system that made the entry (upper byte of "version made by")
  uint8_t hostVersion = 0; // the version of the tool that made it (its lower byte)
  uint16_t flags = 0;      // the general purpose flags
  uint32_t externalAttributes = 0; // the host's attributes (a Unix host's mode in the upper half)
  std::string_view name;           // the stored name, every byte of it
  std::string_view extra;          // the extra field
};

// Called for each entry in the directory's order; a status other than 0 ends the walk with it.
// The entry's bytes last until the call returns.
using ZipEntryVisitor = std::function<int32_t(const ZipDirectoryEntry &)>;

// Walks the directory of the archive open on `descriptor`. The directory must end exactly where
// the end records say it ends (no bytes before it or between it and them, as a self-extracting
// stub or a damaged copy puts there) and hold exactly the entries they count, each beginning with
// its signature and lying wholly inside it. 0, -4282 for a directory that is not so (or a file
// shorter than it), the error of a failed read, or the visitor's status. The directory is read a
// block at a time, so that memory stays small whatever it claims.
int32_t walkZipCentralDirectory(int descriptor, const ZipEndRecords &records,
                                const ZipEntryVisitor &visit);

} // namespace varnel
