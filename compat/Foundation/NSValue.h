// Stands in for Foundation's NSNumber, NSData, NSArray, NSDictionary and NSDate methods on the
// Core Foundation objects they are one type with.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSObject.h>

#include <initializer_list>

typedef double NSTimeInterval;

// NSNumber * is CFNumberRef (CFBooleanRef answers the same selectors).
class NSNumber {
public:
  NSNumber() = delete;
  static NSRef<CFNumberRef> numberWithLongLong(long long value);
  static NSRef<CFBooleanRef> numberWithBool(BOOL value);
  // Read from a CFNumber or a CFBoolean; 0 for anything else.
  static BOOL boolValue(CFTypeRef self);
  static long long longLongValue(CFTypeRef self);
  static double doubleValue(CFTypeRef self);
};

// NSData * is CFDataRef.
class NSData {
public:
  NSData() = delete;
  static NSRef<CFDataRef> data();
  static NSRef<CFDataRef> dataWithBytes(const void *bytes, NSUInteger length);
};

// NSDate * is CFDateRef.
class NSDate {
public:
  NSDate() = delete;
  static NSRef<CFDateRef> date();
  static NSRef<CFDateRef> dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static NSRef<CFDateRef> dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static NSTimeInterval timeIntervalSince1970(CFDateRef self);
  static NSTimeInterval timeIntervalSinceReferenceDate(CFDateRef self);
};

// NSArray * is CFArrayRef, holding objects.
class NSArray {
public:
  NSArray() = delete;
  static NSRef<CFArrayRef> arrayWithObjects(std::initializer_list<CFTypeRef> objects);
  static NSUInteger count(CFArrayRef self);
  static CFTypeRef objectAtIndex(CFArrayRef self, NSUInteger index);
};

// NSDictionary * is CFDictionaryRef, holding objects; the file-attribute accessors read the
// dictionaries NSFileManager returns.
class NSDictionary {
public:
  NSDictionary() = delete;
  static CFTypeRef objectForKey(CFDictionaryRef self, CFTypeRef key);
  static unsigned long long fileSize(CFDictionaryRef self);
  static CFDateRef fileModificationDate(CFDictionaryRef self);
  static CFDateRef fileCreationDate(CFDictionaryRef self);
  static CFStringRef fileType(CFDictionaryRef self);
};
