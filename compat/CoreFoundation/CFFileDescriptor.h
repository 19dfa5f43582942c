// Stands in for Core Foundation's CFFileDescriptor: a file descriptor watched by a run loop.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRunLoop.h>

// Lets a run loop report when a file descriptor can be read or written. A client creates the
// object with a callout, makes a run loop source from it, adds that source to a run loop and
// enables the call-backs it wants. A callout that wants to hear of the next event has to enable
// its call-back once more.
typedef int CFFileDescriptorNativeDescriptor;

// Each value is one bit, so a mask can name both: read and write together are 1 | 2 = 3.
enum : CFOptionFlags {
  kCFFileDescriptorReadCallBack = 1UL << 0,
  kCFFileDescriptorWriteCallBack = 1UL << 1,
};

typedef void (*CFFileDescriptorCallBack)(CFFileDescriptorRef descriptor,
                                         CFOptionFlags callBackTypes, void *info);

struct CFFileDescriptorContext {
  CFIndex version;
  void *info;
  void *(*retain)(void *info);
  void (*release)(void *info);
  CFStringRef (*copyDescription)(void *info);
};

CFTypeID CFFileDescriptorGetTypeID();
CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef allocator,
                                           CFFileDescriptorNativeDescriptor descriptor,
                                           Boolean closeOnInvalidate,
                                           CFFileDescriptorCallBack callout,
                                           const CFFileDescriptorContext *context);
CFFileDescriptorNativeDescriptor
CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef descriptor);
// Call-backs are one-shot: each is disabled when it fires and must be enabled again.
void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef descriptor, CFOptionFlags callBackTypes);
void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef descriptor, CFOptionFlags callBackTypes);
void CFFileDescriptorInvalidate(CFFileDescriptorRef descriptor);
Boolean CFFileDescriptorIsValid(CFFileDescriptorRef descriptor);
// By Core Foundation's Create rule the caller owns the source and releases it.
CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef allocator,
                                                       CFFileDescriptorRef descriptor,
                                                       CFIndex order);
