// Block buffers over one vector of bytes each.
#include <CoreMedia/CMBlockBuffer.h>

#include <CoreFoundation/CFRuntime.h>

#include <cstring>
#include <new>
#include <vector>

// Keeps the bytes of each block buffer in one vector inside a reference-counted object. Creation
// settles the length and no function here resizes the vector afterwards, so a pointer from
// CMBlockBufferGetDataPointer stays good until the buffer's last release. Bytes are written
// through CMBlockBufferReplaceDataBytes or straight through that pointer; both reach the same
// storage, which has no lock of its own.
struct opaqueCMBlockBuffer final : CFRuntimeBase {
  explicit opaqueCMBlockBuffer(size_t length) : bytes(length) {}
  CFTypeID typeID() const override { return CMBlockBufferGetTypeID(); }
  std::string description() const override {
    return "<CMBlockBuffer " + std::to_string(bytes.size()) + " bytes>";
  }

  std::vector<char> bytes;
};

CFTypeID CMBlockBufferGetTypeID() {
  static const CFTypeID typeID = CFRuntimeRegisterTypeID();
  return typeID;
}

OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef, void *memoryBlock, size_t blockLength,
                                            CFAllocatorRef,
                                            const CMBlockBufferCustomBlockSource *customBlockSource,
                                            size_t offsetToData, size_t dataLength,
                                            CMBlockBufferFlags, CMBlockBufferRef *blockBufferOut) {
  if (blockBufferOut == nullptr)
    return kCMBlockBufferBadPointerParameterErr;
  if (memoryBlock != nullptr || customBlockSource != nullptr)
    return kCMBlockBufferBadCustomBlockSourceErr;
  // Must come before the subtractions below: in size_t, blockLength - offsetToData would wrap to a
  // huge number for a larger offset. With a blockLength of 100 and an offset of 20, a dataLength
  // of 0 becomes 80, and 81 is refused.
  if (offsetToData > blockLength)
    return kCMBlockBufferBadOffsetParameterErr;
  if (dataLength == 0)
    dataLength = blockLength - offsetToData;
  if (dataLength > blockLength - offsetToData)
    return kCMBlockBufferBadLengthParameterErr;
  try {
    *blockBufferOut = new opaqueCMBlockBuffer(dataLength);
  } catch (const std::bad_alloc &) {
    return kCMBlockBufferBlockAllocationFailedErr;
  }
  return kCMBlockBufferNoErr;
}

OSStatus CMBlockBufferReplaceDataBytes(const void *sourceBytes, CMBlockBufferRef destinationBuffer,
                                       size_t offsetIntoDestination, size_t dataLength) {
  if (destinationBuffer == nullptr || (sourceBytes == nullptr && dataLength != 0))
    return kCMBlockBufferBadPointerParameterErr;
  const size_t size = destinationBuffer->bytes.size();
  if (offsetIntoDestination > size)
    return kCMBlockBufferBadOffsetParameterErr;
  // Compares with the room left instead of adding offset and length, since that sum could wrap and
  // pass. An offset equal to size gets this far, but then only a length of 0 fits.
  if (dataLength > size - offsetIntoDestination)
    return kCMBlockBufferBadLengthParameterErr;
  // memcpy must not be given a null pointer even for zero bytes, and sourceBytes may be null when
  // dataLength is 0.
  if (dataLength != 0)
    std::memcpy(destinationBuffer->bytes.data() + offsetIntoDestination, sourceBytes, dataLength);
  return kCMBlockBufferNoErr;
}

OSStatus CMBlockBufferGetDataPointer(CMBlockBufferRef buffer, size_t offset,
                                     size_t *lengthAtOffsetOut, size_t *totalLengthOut,
                                     char **dataPointerOut) {
  if (buffer == nullptr)
    return kCMBlockBufferBadPointerParameterErr;
  // Tested before the offset, so an empty buffer gives this error whatever the offset.
  if (buffer->bytes.empty())
    return kCMBlockBufferEmptyBBufErr;
  if (offset >= buffer->bytes.size())
    return kCMBlockBufferBadOffsetParameterErr;
  if (lengthAtOffsetOut != nullptr)
    *lengthAtOffsetOut = buffer->bytes.size() - offset;
  if (totalLengthOut != nullptr)
    *totalLengthOut = buffer->bytes.size();
  if (dataPointerOut != nullptr)
    *dataPointerOut = buffer->bytes.data() + offset;
  return kCMBlockBufferNoErr;
}

size_t CMBlockBufferGetDataLength(CMBlockBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->bytes.size();
}
