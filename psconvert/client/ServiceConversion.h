// Converting PostScript through the Pagewright service, with one connection, one request and a
// bounded wait per call: 2 seconds, as the view library's EPS import does, unless said otherwise.
#pragma once

#include <CoreFoundation/CFData.h>

#include <chrono>
#include <cstddef>

inline constexpr std::chrono::nanoseconds kEPSImportWait = std::chrono::seconds(2);

// True when the service answered with PDF bytes, which were appended to pdf; false (nothing
// appended) when it did not answer within the wait (then *timedOut is set when given), failed or
// could not be reached. A request given up is cancelled, which ends its conversion in the service.
bool convertPostScriptThroughService(const UInt8 *program, size_t length, CFMutableDataRef pdf,
                                     std::chrono::nanoseconds wait = kEPSImportWait,
                                     bool *timedOut = nullptr);
