// Stands in for Core Media's block buffers: contiguous bytes that sample buffers carry.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

typedef struct opaqueCMBlockBuffer *CMBlockBufferRef;
typedef uint32_t CMBlockBufferFlags;
struct CMBlockBufferCustomBlockSource;

enum : CMBlockBufferFlags {
  kCMBlockBufferAssureMemoryNowFlag = 1u << 0,
};

enum : OSStatus {
  kCMBlockBufferNoErr = 0,
  kCMBlockBufferStructureAllocationFailedErr = -12700,
  kCMBlockBufferBlockAllocationFailedErr = -12701,
  kCMBlockBufferBadCustomBlockSourceErr = -12702,
  kCMBlockBufferBadOffsetParameterErr = -12703,
  kCMBlockBufferBadLengthParameterErr = -12704,
  kCMBlockBufferBadPointerParameterErr = -12705,
  kCMBlockBufferEmptyBBufErr = -12706,
};

CFTypeID CMBlockBufferGetTypeID();
// A buffer of dataLength bytes (blockLength - offsetToData when dataLength is 0). Only buffers
// that allocate their own zeroed memory are made here: memoryBlock and customBlockSource must be
// null. The caller releases it with CFRelease.
OSStatus CMBlockBufferCreateWithMemoryBlock(CFAllocatorRef structureAllocator, void *memoryBlock,
                                            size_t blockLength, CFAllocatorRef blockAllocator,
                                            const CMBlockBufferCustomBlockSource *customBlockSource,
                                            size_t offsetToData, size_t dataLength,
                                            CMBlockBufferFlags flags,
                                            CMBlockBufferRef *blockBufferOut);
// Copies dataLength bytes into the buffer at offsetIntoDestination; fails when they do not fit.
OSStatus CMBlockBufferReplaceDataBytes(const void *sourceBytes, CMBlockBufferRef destinationBuffer,
                                       size_t offsetIntoDestination, size_t dataLength);
// A pointer to the bytes from offset, with the length readable there and the whole length; each
// out pointer may be null. kCMBlockBufferBadOffsetParameterErr for an offset at or past the end.
OSStatus CMBlockBufferGetDataPointer(CMBlockBufferRef buffer, size_t offset,
                                     size_t *lengthAtOffsetOut, size_t *totalLengthOut,
                                     char **dataPointerOut);
// 0 for a null buffer.
size_t CMBlockBufferGetDataLength(CMBlockBufferRef buffer);
