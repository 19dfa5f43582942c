// Converting PostScript through the Pagewright service, with one connection, one request and a
// 2-second wait per call, as the view library's EPS import does.
#pragma once

#include <CoreFoundation/CFData.h>

#include <cstddef>

// True when the service answered with PDF bytes, which were appended to pdf; false (nothing
// appended) when it did not answer within 2 seconds, failed or could not be reached.
bool convertPostScriptThroughService(const UInt8 *program, size_t length, CFMutableDataRef pdf);
