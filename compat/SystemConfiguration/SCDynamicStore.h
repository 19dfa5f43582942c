// Stands in for System Configuration's SCDynamicStore: the state of the machine's network
// services, read from the kernel, and a run-loop source that reports when it changes.
//
// The store holds one key per interface that is up, is not the loopback and has IPv4 addresses:
// "State:/Network/Service/<interface>/IPv4", whose value is a dictionary holding the addresses
// in the kernel's order under kSCPropNetIPv4Addresses. Keys come in the kernel's interface order.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef const struct __SCDynamicStore *SCDynamicStoreRef;

struct SCDynamicStoreContext {
  CFIndex version;
  void *info;
  const void *(*retain)(const void *info);
  void (*release)(const void *info);
  CFStringRef (*copyDescription)(const void *info);
};

// changedKeys: the notification keys whose values were added, changed or removed.
typedef void (*SCDynamicStoreCallBack)(SCDynamicStoreRef store, CFArrayRef changedKeys, void *info);

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef kSCDynamicStoreDomainState = CFSTR("State:");
inline const CFStringRef kSCCompAnyRegex = CFSTR("[^/]+");
inline const CFStringRef kSCEntNetIPv4 = CFSTR("IPv4");
inline const CFStringRef kSCPropNetIPv4Addresses = CFSTR("Addresses");

CFTypeID SCDynamicStoreGetTypeID();
// A session named after its user (a reverse-domain name); callout may be null when the session
// only reads.
SCDynamicStoreRef SCDynamicStoreCreate(CFAllocatorRef allocator, CFStringRef name,
                                       SCDynamicStoreCallBack callout,
                                       SCDynamicStoreContext *context);
// domain + "/Network/Service/" + service + "/" + entity; service may be kSCCompAnyRegex to make
// a pattern for every service.
CFStringRef SCDynamicStoreKeyCreateNetworkServiceEntity(CFAllocatorRef allocator,
                                                        CFStringRef domain, CFStringRef serviceID,
                                                        CFStringRef entity);
// The entries whose keys are among keys or match one of patterns (regular expressions matched
// against the whole key); null when neither is given or the state cannot be read.
CFDictionaryRef SCDynamicStoreCopyMultiple(SCDynamicStoreRef store, CFArrayRef keys,
                                           CFArrayRef patterns);
// The keys and patterns whose changes reach the session's call-back; false when the session has
// no call-back or the kernel's notifications cannot be opened.
Boolean SCDynamicStoreSetNotificationKeys(SCDynamicStoreRef store, CFArrayRef keys,
                                          CFArrayRef patterns);
// The source that delivers the notifications while its loop runs in a mode it was added to;
// null before notification keys are set.
CFRunLoopSourceRef SCDynamicStoreCreateRunLoopSource(CFAllocatorRef allocator,
                                                     SCDynamicStoreRef store, CFIndex order);
