// Converting PostScript through the Pagewright service, with one connection, one request and a
// bounded wait per call: 2 seconds, as the view library's EPS import does, unless said otherwise.
#pragma once

#include <CoreFoundation/CFData.h>
#include <dispatch/data.h>

#include <chrono>
#include <cstddef>
#include <string>

inline constexpr std::chrono::nanoseconds kEPSImportWait = std::chrono::seconds(2);

// How a request that brought no PDF ended.
struct ServiceConversionFailure {
  enum class Kind {
    // The service answered that the conversion failed; text says why.
    refused,
    // No answer within the wait.
    timedOut,
    // The service could not be reached, or went away before it answered.
    connectionEnded,
  };
  Kind kind = Kind::connectionEnded;
  std::string text;
};

// True when the service answered with PDF bytes, which were appended to pdf; false (nothing
// appended) when it answered that the conversion failed, did not answer within the wait, or
// could not be reached; *failure, when given, says which. A request given up is cancelled, which
// ends its conversion in the service.
bool convertPostScriptThroughService(const UInt8 *program, size_t length, CFMutableDataRef pdf,
                                     std::chrono::nanoseconds wait = kEPSImportWait,
                                     ServiceConversionFailure *failure = nullptr);
// The same for a program held by dispatch data, which the request holds rather than copies.
bool convertPostScriptThroughService(dispatch_data_t program, CFMutableDataRef pdf,
                                     std::chrono::nanoseconds wait = kEPSImportWait,
                                     ServiceConversionFailure *failure = nullptr);

// The largest PostScript program one request can carry: the largest message the service reads,
// less what the request holds besides the program.
size_t largestServiceProgram();
