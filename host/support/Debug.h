// The Support framework's debug switches and its per-thread error index.
#pragma once

#include <atomic>
#include <cstdint>

namespace Zenth {

// Numbered diagnostic switches, off unless turned on (by SetBit, or at start-up by the environment
// variable ZENTH_DEBUG_BITS, a comma-separated list of switch numbers).
class Debug {
public:
  Debug();
  bool HasBit(unsigned bit) const;
  void SetBit(unsigned bit, bool on);

private:
  std::atomic<std::uint64_t> bits_[2];
};

extern Debug gDebugger;

class Error {
public:
  // Sets the calling thread's error index; 0 clears a set error.
  static void SetErrorIndexInternal(int index);
  static int GetErrorIndex();
};

} // namespace Zenth
