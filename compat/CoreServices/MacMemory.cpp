// The Memory Manager's pointer blocks over malloc, with the last result kept per thread.
#include "MacMemory.h"
#include "MacErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Rewritten by the calls that allocate, resize or dispose. Locking, HGetState and GetHandleSize
// leave it alone, so MemError still reports the earlier result after them.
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

namespace {

// The master pointer comes first, so a handle is the address of its block's record.
struct HandleRecord {
  // Must stay the first member: NewHandle returns this field's address and recordOf casts it back
  // to the whole record.
  Ptr master;
  Size size;
  bool locked;
};

HandleRecord *recordOf(Handle handle) {
  return reinterpret_cast<HandleRecord *>(handle);
}

} // namespace

Handle NewHandle(Size byteCount) {
  if (byteCount < 0) {
    lastMemoryError = paramErr;
    return nullptr;
  }
  auto *record = static_cast<HandleRecord *>(std::calloc(1, sizeof(HandleRecord)));
  // The block is not attempted when the record could not be allocated; the shared failure path
  // relies on free accepting null.
  Ptr block = record ? allocate(byteCount, true) : nullptr;
  if (block == nullptr) {
    std::free(record);
    lastMemoryError = memFullErr;
    return nullptr;
  }
  record->master = block;
  record->size = byteCount;
  lastMemoryError = noErr;
  return &record->master;
}

void DisposeHandle(Handle handle) {
  if (handle != nullptr) {
    std::free(recordOf(handle)->master);
    std::free(recordOf(handle));
  }
  lastMemoryError = noErr;
}

Size GetHandleSize(Handle handle) {
  return handle ? recordOf(handle)->size : 0;
}

// The handle itself stays valid, but its master pointer changes, so a pointer copied from it
// earlier must be fetched again.
void SetHandleSize(Handle handle, Size newSize) {
  if (handle == nullptr || newSize < 0) {
    lastMemoryError = paramErr;
    return;
  }
  HandleRecord *record = recordOf(handle);
  Ptr block = allocate(newSize, true);
  // The old block is still untouched here, so a failed resize keeps contents and size, with the
  // error already set by allocate.
  if (block == nullptr)
    return;
  // Growing from 4 to 10 bytes copies 4 and leaves 6 zeroed; shrinking from 10 to 4 copies only
  // the first 4.
  std::memcpy(block, record->master, static_cast<size_t>(std::min(record->size, newSize)));
  std::free(record->master);
  record->master = block;
  record->size = newSize;
  lastMemoryError = noErr;
}

void HLock(Handle handle) {
  if (handle)
    recordOf(handle)->locked = true;
}

void HUnlock(Handle handle) {
  if (handle)
    recordOf(handle)->locked = false;
}

SInt8 HGetState(Handle handle) {
  // Bit 7 marks a locked handle. As a signed byte that is -128, so test the bit rather than for a
  // positive value.
  return static_cast<SInt8>(handle != nullptr && recordOf(handle)->locked ? 0x80 : 0);
}
