// Stands in for Core Video's image and pixel buffers: pixels in memory with their format, size
// and row length, whose base address is reachable only while locked.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/MacTypes.h>

#include <cstddef>

typedef struct __CVBuffer *CVBufferRef;
typedef CVBufferRef CVImageBufferRef;
typedef CVImageBufferRef CVPixelBufferRef;

typedef int32_t CVReturn;
enum : CVReturn {
  kCVReturnSuccess = 0,
  kCVReturnError = -6660,
  kCVReturnInvalidArgument = -6661,
  kCVReturnAllocationFailed = -6662,
  kCVReturnInvalidPixelFormat = -6680,
  kCVReturnInvalidSize = -6681,
};

enum : OSType {
  kCVPixelFormatType_24RGB = 0x00000018,
  kCVPixelFormatType_32ARGB = 0x00000020,
  kCVPixelFormatType_32BGRA = TBXFourCharCode("BGRA"),
  kCVPixelFormatType_422YpCbCr8 = TBXFourCharCode("2vuy"),
};

typedef CFOptionFlags CVPixelBufferLockFlags;
enum : CVPixelBufferLockFlags { kCVPixelBufferLock_ReadOnly = 1 };

typedef void (*CVPixelBufferReleaseBytesCallback)(void *releaseRefCon, const void *baseAddress);

// The attribute naming a pixel format (a CFNumber of the OSType), as outputs take it.
// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef kCVPixelBufferPixelFormatTypeKey = CFSTR("PixelFormatType");

CFTypeID CVPixelBufferGetTypeID();
CVBufferRef CVBufferRetain(CVBufferRef buffer);
void CVBufferRelease(CVBufferRef buffer);
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);

// A zero-filled buffer of a packed format (24RGB, 32ARGB, 32BGRA, 2vuy) with rows padded to
// 16 bytes; kCVReturnInvalidSize for a zero side, kCVReturnInvalidPixelFormat for another format.
CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, size_t width, size_t height,
                             OSType pixelFormatType, CFDictionaryRef attributes,
                             CVPixelBufferRef *pixelBufferOut);
// A buffer over the caller's bytes, of any format and size; releaseCallback (may be null) is
// called when the buffer goes away.
CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef allocator, size_t width, size_t height,
                                      OSType pixelFormatType, void *baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback,
                                      void *releaseRefCon, CFDictionaryRef attributes,
                                      CVPixelBufferRef *pixelBufferOut);

// 0 for a null buffer.
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer);

// Locks may nest; each lock needs its unlock with the same flags.
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVPixelBufferLockFlags flags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer,
                                        CVPixelBufferLockFlags unlockFlags);
// The first byte while the buffer is locked; null while it is not.
void *CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);

// Test support: from now on every lock of this buffer fails with kCVReturnError.
void TBXCVPixelBufferSetLockFails(CVPixelBufferRef buffer, bool fails);
// How many locks succeeded in this process, and whether a buffer is locked now.
unsigned long TBXCVPixelBufferLockCount();
bool TBXCVPixelBufferIsLocked(CVPixelBufferRef buffer);
