// The number of entries a finished zip archive says it holds, read from its end of central
// directory record (and the Zip64 one that stands before it past 65,535 entries).
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// The entry count of the archive at `path`, as its last records state it; -36 (ioErr) when the
// file does not end in those records, or an error of the file system.
int32_t countEntriesOfArchive(const std::string &path, uint64_t *entries);

} // namespace varnel
