// CFData: byte buffers.
#include <CoreFoundation/CFData.h>

#include "CFInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

// Holds the bytes of each data object in a vector it owns, with a flag set at creation that says
// whether they may change. The creating functions copy the caller's bytes in. The writing
// functions go through mutableData, which answers null for a null or immutable object, so such
// calls do nothing.
struct __CFData final : CFRuntimeBase {
  __CFData(std::vector<UInt8> contents, bool isMutable)
      : bytes(std::move(contents)), isMutable(isMutable) {}
  CFTypeID typeID() const override { return kCFRuntimeTypeIDData; }
  // The cast needs other to be a data object too, so the types must be compared first. Mutability
  // plays no part in equality.
  bool isEqual(const CFRuntimeBase &other) const override {
    return bytes == static_cast<const __CFData &>(other).bytes;
  }
  // Taken from the contents, so equal data hash alike, and editing a mutable object changes its
  // hash.
  CFHashCode hash() const override {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  }
  std::string description() const override {
    return "<data of " + std::to_string(bytes.size()) + " bytes>";
  }

  std::vector<UInt8> bytes;
  bool isMutable;
};

namespace {
__CFData *mutableData(CFMutableDataRef data) {
  return data && data->isMutable ? data : nullptr;
}
} // namespace

CFTypeID CFDataGetTypeID() {
  return kCFRuntimeTypeIDData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8 *bytes, CFIndex length) {
  // A null pointer is accepted with length 0 and gives an empty object.
  if (length < 0 || (!bytes && length > 0))
    return nullptr;
  return new __CFData(std::vector<UInt8>(bytes, bytes + length), false);
}

// The capacity is ignored: the object starts empty and grows as needed.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) {
  return new __CFData(std::vector<UInt8>(), true);
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef data) {
  return new __CFData(data ? data->bytes : std::vector<UInt8>(), true);
}

CFIndex CFDataGetLength(CFDataRef data) {
  return data ? static_cast<CFIndex>(data->bytes.size()) : 0;
}

const UInt8 *CFDataGetBytePtr(CFDataRef data) {
  return data ? data->bytes.data() : nullptr;
}

// The pointer goes stale once a length change or an append makes the vector reallocate.
UInt8 *CFDataGetMutableBytePtr(CFMutableDataRef data) {
  __CFData *target = mutableData(data);
  return target ? target->bytes.data() : nullptr;
}

// Growing fills the new bytes with zero; shrinking drops the tail.
void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  if (__CFData *target = mutableData(data); target && length >= 0)
    target->bytes.resize(static_cast<size_t>(length), 0);
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8 *bytes, CFIndex length) {
  if (__CFData *target = mutableData(data); target && bytes && length > 0)
    target->bytes.insert(target->bytes.end(), bytes, bytes + length);
}

// The bytes are copied into the object, which is what callers observe either way; the caller's
// buffer is then released as the deallocator says, so ownership passes as on the platform.
CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8 *bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator) {
  // On this failure the buffer is not freed and stays with the caller.
  if (length < 0 || (!bytes && length > 0))
    return nullptr;
  auto *data = new __CFData(std::vector<UInt8>(bytes, bytes + length), false);
  // The buffer goes back through free, so it must have come from malloc unless kCFAllocatorNull is
  // given.
  if (bytes && bytesDeallocator != kCFAllocatorNull)
    std::free(const_cast<UInt8 *>(bytes));
  return data;
}
