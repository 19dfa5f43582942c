// The handlers behind the bundle's exports that are not built yet. Each answers -4221 ("not
// available") once its arguments have passed the export's checks; a handler leaves this list
// when it is built.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstdint>

namespace vn7 {

// Requests 4320 and 7320: a copy of the movie with one metadata item set.
int32_t setMovieMetadataAV(const char *switches, CFStringRef sourcePath,
                           CFStringRef destinationPath, CFStringRef value);

} // namespace vn7
