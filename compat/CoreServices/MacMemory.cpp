// The Memory Manager's pointer blocks over malloc, with the last result kept per thread.
#include "MacMemory.h"
#include "MacErrors.h"

#include <cstdlib>

namespace {

thread_local OSErr lastMemoryError = noErr;

Ptr allocate(Size byteCount, bool zeroed) {
  if (byteCount < 0) {
    lastMemoryError = paramErr;
    return nullptr;
  }
  // A block of 0 bytes is still a distinct block.
  const auto bytes = static_cast<size_t>(byteCount > 0 ? byteCount : 1);
  void *block = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  lastMemoryError = block ? noErr : memFullErr;
  return static_cast<Ptr>(block);
}

} // namespace

Ptr NewPtr(Size byteCount) {
  return allocate(byteCount, false);
}

Ptr NewPtrClear(Size byteCount) {
  return allocate(byteCount, true);
}

void DisposePtr(Ptr block) {
  std::free(block);
  lastMemoryError = noErr;
}

OSErr MemError() {
  return lastMemoryError;
}
