// Pixel buffers owning their pixels or borrowing the caller's, with counted locks.
#include <CoreVideo/CVPixelBuffer.h>

#include <CoreFoundation/CFRuntime.h>

#include <atomic>
#include <mutex>
#include <vector>

// Keeps pixel buffers as reference-counted objects whose bytes are either allocated here or
// supplied by the caller, and hands out their address only while a lock is held. Both create
// functions fill in the geometry before the buffer is published, and nothing here changes it
// later, so the size and format getters read it without the mutex. The lock count and the
// forced-failure switch do change, and are read and written under the buffer's own mutex. A
// separate process-wide counter records successful locks for tests.
struct __CVBuffer final : CFRuntimeBase {
  CFTypeID typeID() const override { return CVPixelBufferGetTypeID(); }
  std::string description() const override { return "<CVPixelBuffer>"; }
  ~__CVBuffer() override {
    // Set only for borrowed bytes, which go back to their owner here; ownBytes frees itself.
    if (releaseCallback != nullptr)
      releaseCallback(releaseRefCon, bytes);
  }

  size_t width = 0;
  size_t height = 0;
  OSType format = 0;
  size_t bytesPerRow = 0;
  std::vector<unsigned char> ownBytes;
  // Points into ownBytes or at the caller's memory. ownBytes must not be resized once this is set,
  // or the pointer would dangle.
  void *bytes = nullptr;
  CVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
  void *releaseRefCon = nullptr;
  std::mutex lockMutex;
  // Nested locks not yet undone; the base address is available while this is above 0.
  int locks = 0;
  bool lockFails = false;
};

namespace {

// Shared by all buffers. Relaxed order is enough because it is only a tally and guards no other
// data.
std::atomic<unsigned long> successfulLocks{0};

// Gives 0 for a format it does not know, which CVPixelBufferCreate takes as the sign to refuse it.
size_t bytesPerPixel(OSType format) {
  switch (format) {
  case kCVPixelFormatType_24RGB:
    return 3;
  case kCVPixelFormatType_32ARGB:
  case kCVPixelFormatType_32BGRA:
    return 4;
  case kCVPixelFormatType_422YpCbCr8:
    return 2;
  default:
    return 0;
  }
}

} // namespace

CFTypeID CVPixelBufferGetTypeID() {
  static const CFTypeID typeID = CFRuntimeRegisterTypeID();
  return typeID;
}

CVBufferRef CVBufferRetain(CVBufferRef buffer) {
  if (buffer != nullptr)
    CFRetain(buffer);
  return buffer;
}

void CVBufferRelease(CVBufferRef buffer) {
  if (buffer != nullptr)
    CFRelease(buffer);
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer) {
  return CVBufferRetain(buffer);
}

void CVPixelBufferRelease(CVPixelBufferRef buffer) {
  CVBufferRelease(buffer);
}

CVReturn CVPixelBufferCreate(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef, CVPixelBufferRef *pixelBufferOut) {
  if (pixelBufferOut == nullptr)
    return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  // The size is tested before the format, so a zero side with an unknown format reports the size.
  // The output is already null by then and stays so on either failure.
  if (width == 0 || height == 0)
    return kCVReturnInvalidSize;
  const size_t pixelSize = bytesPerPixel(pixelFormatType);
  if (pixelSize == 0)
    return kCVReturnInvalidPixelFormat;
  auto *buffer = new __CVBuffer;
  buffer->width = width;
  buffer->height = height;
  buffer->format = pixelFormatType;
  // Rounds the row up to a multiple of 16 bytes: 5 pixels of 24RGB take 15 bytes and get 16, while
  // 6 take 18 and get 32.
  buffer->bytesPerRow = (width * pixelSize + 15) / 16 * 16;
  buffer->ownBytes.assign(buffer->bytesPerRow * height, 0);
  buffer->bytes = buffer->ownBytes.data();
  *pixelBufferOut = buffer;
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef, size_t width, size_t height,
                                      OSType pixelFormatType, void *baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback,
                                      void *releaseRefCon, CFDictionaryRef,
                                      CVPixelBufferRef *pixelBufferOut) {
  if (pixelBufferOut == nullptr)
    return kCVReturnInvalidArgument;
  // The bytes are not copied, so they have to outlive the buffer; the release callback tells the
  // caller when they are no longer needed.
  auto *buffer = new __CVBuffer;
  buffer->width = width;
  buffer->height = height;
  buffer->format = pixelFormatType;
  buffer->bytesPerRow = bytesPerRow;
  buffer->bytes = baseAddress;
  buffer->releaseCallback = releaseCallback;
  buffer->releaseRefCon = releaseRefCon;
  *pixelBufferOut = buffer;
  return kCVReturnSuccess;
}

OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->format;
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->width;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->height;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer) {
  return buffer == nullptr ? 0 : buffer->bytesPerRow;
}

size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer) {
  // Counts the row padding too: 4 rows of 5 pixels in 24RGB, as CVPixelBufferCreate lays them out,
  // give 16 * 4 = 64 bytes.
  return buffer == nullptr ? 0 : buffer->bytesPerRow * buffer->height;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags) {
  if (buffer == nullptr)
    return kCVReturnInvalidArgument;
  std::lock_guard lock(buffer->lockMutex);
  // A forced failure returns before either count changes, so the caller has nothing to unlock.
  if (buffer->lockFails)
    return kCVReturnError;
  ++buffer->locks;
  successfulLocks.fetch_add(1, std::memory_order_relaxed);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags) {
  if (buffer == nullptr)
    return kCVReturnInvalidArgument;
  std::lock_guard lock(buffer->lockMutex);
  // An unlock without a lock is an error and keeps the count from going below 0. lockFails is not
  // consulted, so a lock taken before it was set can still be undone.
  if (buffer->locks == 0)
    return kCVReturnError;
  --buffer->locks;
  return kCVReturnSuccess;
}

void *CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer) {
  if (buffer == nullptr)
    return nullptr;
  // The mutex covers only this check, so a caller keeps its own lock for as long as it uses the
  // pointer.
  std::lock_guard lock(buffer->lockMutex);
  return buffer->locks > 0 ? buffer->bytes : nullptr;
}

void TBXCVPixelBufferSetLockFails(CVPixelBufferRef buffer, bool fails) {
  if (buffer == nullptr)
    return;
  std::lock_guard lock(buffer->lockMutex);
  // Locks already held are unaffected, and passing false lets new ones succeed again.
  buffer->lockFails = fails;
}

unsigned long TBXCVPixelBufferLockCount() {
  // Nested locks count one each and unlocking takes nothing off, so a test compares the values
  // before and after.
  return successfulLocks.load(std::memory_order_relaxed);
}

bool TBXCVPixelBufferIsLocked(CVPixelBufferRef buffer) {
  if (buffer == nullptr)
    return false;
  std::lock_guard lock(buffer->lockMutex);
  return buffer->locks > 0;
}
