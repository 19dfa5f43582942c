// The movie metadata requests (the function's and its step's): a copy of a movie with metadata
// items replaced, written so that the source is never lost and an existing destination is replaced
// only by a complete movie.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace vn7 {

// -4221 on systems older than 10.10; -50 for a null argument, no mode switch, or a destination
// that is the source file (by device and inode); -1302 when the destination is a folder; -43
// for a missing source; -11828 for a source that is not a movie; -1 when the export was
// cancelled; the export's error otherwise (file errors negative through the errno mapping).
// The movie is exported to a private folder beside the destination and renamed over it only
// once complete.
int32_t setMovieMetadataAV(const char *switches, CFStringRef sourcePath,
                           CFStringRef destinationPath, CFStringRef value);

} // namespace vn7
