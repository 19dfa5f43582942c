// The handlers behind the bundle's exports that are not built yet. Each answers -4221 ("not
// available") once its arguments have passed the export's checks; a handler leaves this list
// when it is built.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstdint>

namespace vn7 {

// Request 4284: a frame of the movie as an image.
int32_t makeMovieFrameImage(const char *switches, CFStringRef sourcePath, const void **image);
// Requests 4320 and 7320: a copy of the movie with one metadata item set.
int32_t setMovieMetadataAV(const char *switches, CFStringRef sourcePath,
                           CFStringRef destinationPath, CFStringRef value);
// The movie's properties into the plug-in's record.
int32_t readMoviePropertiesAV(CFStringRef posixPath, varnel::MoviePropertiesRecord *record);

} // namespace vn7
