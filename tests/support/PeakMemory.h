// The test process's own memory counters, read from /proc/self/status.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace tbx_test {

// The process's peak resident size in KiB (VmHWM), 0 when it cannot be read.
inline uint64_t peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoull(line.substr(6));
  return 0;
}

} // namespace tbx_test
