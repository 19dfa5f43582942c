// The companion bundle's request router and the guard every export runs its work under.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstdint>
#include <functional>

namespace vn7 {

// Routes a request by its code: the code-signing request to the code-signing information, the
// thumbnail and movie-metadata requests to the movie handlers; any other code answers -50. The
// request must not be null.
int32_t dispatchCocoaRequest(varnel::CocoaDispatchRequest *request);

// Runs the work so that no exception leaves an export: running out of memory answers -108,
// anything else -50.
int32_t answerWithoutThrowing(const std::function<int32_t()> &work) noexcept;

} // namespace vn7
