// The movie properties the file plug-in prints: sizes, timing, codecs, data size and timecodes,
// read through AVFoundation into the plug-in's record.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstdint>

namespace vn7 {

// -50 for a null argument, -43 when the path gives no file URL, else 0. A file that cannot be
// opened as a movie leaves the record as the caller filled it.
int32_t readMoviePropertiesAV(CFStringRef posixPath, varnel::MoviePropertiesRecord *record);

} // namespace vn7
