// A switch for tests that makes a chosen call of an SDK entry point fail.
#pragma once

#include "host/sdk/HostBridge.h"

#include <cstdint>
#include <string_view>

namespace tbx_host {

// From now on, the `callNumber`-th call (1 is the next) of the entry point named `entryPoint`
// ("Tb_Text_Assign") fails with error record code `code` (1 out of memory, 2 general) and does
// nothing else. Each switch fires once; several may be set.
TBX_HOST_API void injectFault(std::string_view entryPoint, uint32_t callNumber, int32_t code);
// Removes every switch that has not fired yet.
TBX_HOST_API void clearFaults();
// Calls of the entry point since the process started.
TBX_HOST_API uint64_t entryPointCallCount(std::string_view entryPoint);

} // namespace tbx_host
