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
// The movie is exported into a private folder beside the destination, held by descriptor, and
// put in the destination's place only once complete, by the file replacement; -4300 when that
// copied it into a destination that keeps its identity and failed after changing it, the whole
// movie then kept in the private folder, which a system-log line names.
int32_t setMovieMetadataAV(const char *switches, CFStringRef sourcePath,
                           CFStringRef destinationPath, CFStringRef value);

// For tests that act on the export's private folder at a chosen point, as another user who may
// rename entries in the destination's folder would: the observer is called once the folder is
// made and once the export in it is complete. Null removes it.
enum class MovieExportStep { folderMade, exported };
void observeMovieExports(void (*observer)(MovieExportStep step));

} // namespace vn7
