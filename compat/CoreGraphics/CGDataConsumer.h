// Stands in for Core Graphics' data consumers: the sinks that encoders and PDF contexts write to.
#pragma once

#include <CoreFoundation/CFData.h>
#include <CoreGraphics/CGBase.h>

#include <cstddef>

typedef struct CGDataConsumer *CGDataConsumerRef;

// Takes count bytes and answers how many it accepted; fewer than count stops the writer.
typedef size_t (*CGDataConsumerPutBytesCallback)(void *info, const void *buffer, size_t count);
// Called once when the consumer is destroyed, to let go of info.
typedef void (*CGDataConsumerReleaseInfoCallback)(void *info);

struct CGDataConsumerCallbacks {
  CGDataConsumerPutBytesCallback putBytes;
  CGDataConsumerReleaseInfoCallback releaseConsumer;
};

CFTypeID CGDataConsumerGetTypeID();
// A consumer that hands every write to callbacks->putBytes with info; null when there is no
// putBytes callback. The callbacks are copied.
CGDataConsumerRef CGDataConsumerCreate(void *info, const CGDataConsumerCallbacks *callbacks);
// A consumer that appends every write to data, which it retains until it is destroyed; null for
// null data.
CGDataConsumerRef CGDataConsumerCreateWithCFData(CFMutableDataRef data);
// Null-tolerant CFRetain and CFRelease.
CGDataConsumerRef CGDataConsumerRetain(CGDataConsumerRef consumer);
void CGDataConsumerRelease(CGDataConsumerRef consumer);

// Writes bytes to the consumer and answers how many it accepted (0 for a null consumer). This is
// how the writers of every graphics framework (image destinations, PDF contexts) reach a
// consumer.
size_t CGDataConsumerPutBytes(CGDataConsumerRef consumer, const void *buffer, size_t count);
