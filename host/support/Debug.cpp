// Debug switches and the per-thread error index.
#include "host/support/Debug.h"

#include <cstdlib>
#include <string>

namespace Zenth {

// Keeps 128 on/off switches as bits of two atomic words, filled from the environment when
// gDebugger is constructed and changeable afterwards, beside an error index that each thread holds
// for itself.
Debug gDebugger;

namespace {
thread_local int tErrorIndex = 0;
constexpr unsigned kSwitchCount = 128;
} // namespace

Debug::Debug() : bits_{0, 0} {
  const char *list = std::getenv("ZENTH_DEBUG_BITS");
  if (list == nullptr)
    return;
  std::string text = list;
  std::size_t start = 0;
  // A trailing comma leaves start equal to the length, which substr accepts and answers with an
  // empty item.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char *end = nullptr;
    unsigned long bit = std::strtoul(item.c_str(), &end, 10);
    // Items that are empty, malformed or out of range are ignored: "3,,x,200" turns on 3 alone.
    if (!item.empty() && end != nullptr && *end == '\0' && bit < kSwitchCount)
      SetBit(static_cast<unsigned>(bit), true);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
}

bool Debug::HasBit(unsigned bit) const {
  if (bit >= kSwitchCount)
    return false;
  return (bits_[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1u;
}

void Debug::SetBit(unsigned bit, bool on) {
  if (bit >= kSwitchCount)
    return;
  // Switch 70 is bit 6 of word 1.
  std::uint64_t mask = std::uint64_t{1} << (bit % 64);
  if (on)
    bits_[bit / 64].fetch_or(mask, std::memory_order_relaxed);
  else
    bits_[bit / 64].fetch_and(~mask, std::memory_order_relaxed);
}

void Error::SetErrorIndexInternal(int index) {
  tErrorIndex = index;
}

int Error::GetErrorIndex() {
  return tErrorIndex;
}

} // namespace Zenth
