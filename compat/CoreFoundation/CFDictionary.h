// Stands in for Core Foundation's CFDictionary: collections of values keyed by objects.
#pragma once

#include <CoreFoundation/CFBase.h>

// Declares dictionaries whose treatment of keys and values is set by two tables of callbacks,
// chosen at creation and kept for the dictionary's life. Storing runs the retain callbacks,
// removal and destruction run the release callbacks, and lookups use the key table's hash and
// equal. Functions that change a dictionary have an effect only on a mutable one.
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
// Called once for each stored key or value that is replaced, removed or left when the dictionary
// goes.
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
// The returned string passes to the dictionary, which releases it.
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *first, const void *second);
// Must give the same result for any two keys the equal callback accepts.
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);

struct CFDictionaryKeyCallBacks {
  CFIndex version;
  // May return a different pointer, such as a copy; that one is stored and later released.
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
};

// Has no hash, because values are compared but never searched for.
struct CFDictionaryValueCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
};

extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// Copies string keys instead of retaining them, so later changes to a mutable key do not matter.
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID();
// Null callbacks keep keys (compared by address) or values as plain pointers.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks);
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef dictionary);
// The capacity is only a hint and sets no limit.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
const void *CFDictionaryGetValue(CFDictionaryRef dictionary, const void *key);
// Tells a stored null from a missing key.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void *key,
                                      const void **value);
Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void *key);
// Keys and values in insertion order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void **keys,
                                  const void **values);
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void *key, const void *value);
// Keeps the present value when the key exists, where CFDictionarySetValue replaces it.
void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void *key, const void *value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void *key);
