// The companion bundle calls the drop callbacks through plain C frames and reads only their
// status: a failure of the host's interface inside them becomes a status, never an exception.
#pragma once

#include "fileplugin/core/ErrorCodes.h"

#include <cstdint>
#include <new>

namespace varnel {

template <typename Body> int32_t statusWithoutThrowing(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return kOutOfMemoryError;
  } catch (...) {
    return kParameterError;
  }
}

} // namespace varnel
