// NSNumber, NSData, NSDate, NSArray and NSDictionary methods over their Core Foundation types.
#include <Foundation/NSFileManager.h>
#include <Foundation/NSValue.h>

#include <vector>

// Thin wrappers give Core Foundation objects the Foundation method names. Methods that make an
// object return an owning reference, while the array and dictionary getters return borrowed
// pointers that last only as long as the container holds them. The number readers accept any
// object and answer 0 for null or a foreign type, and the file attribute getters build on
// objectForKey, with fileSize passing its result through such a reader.
NSRef<CFNumberRef> NSNumber::numberWithLongLong(long long value) {
  return NSRef<CFNumberRef>::adopt(CFNumberCreate(nullptr, kCFNumberLongLongType, &value));
}

NSRef<CFBooleanRef> NSNumber::numberWithBool(BOOL value) {
  return NSRef<CFBooleanRef>::retain(value ? kCFBooleanTrue : kCFBooleanFalse);
}

// Both readings are needed: 0.5 truncates to 0 as an integer but is nonzero as a double, so it
// counts as true.
BOOL NSNumber::boolValue(CFTypeRef self) {
  return longLongValue(self) != 0 || doubleValue(self) != 0;
}

long long NSNumber::longLongValue(CFTypeRef self) {
  if (!self)
    return 0;
  // A CFBoolean is a type of its own, not a CFNumber, so it needs its own branch before the number
  // test; without it true would read as 0.
  if (CFGetTypeID(self) == CFBooleanGetTypeID())
    return CFBooleanGetValue(static_cast<CFBooleanRef>(self)) ? 1 : 0;
  if (CFGetTypeID(self) != CFNumberGetTypeID())
    return 0;
  long long value = 0;
  // A fraction is cut off, so 2.7 reads as 2.
  CFNumberGetValue(static_cast<CFNumberRef>(self), kCFNumberLongLongType, &value);
  return value;
}

double NSNumber::doubleValue(CFTypeRef self) {
  if (!self)
    return 0;
  if (CFGetTypeID(self) == CFBooleanGetTypeID())
    return CFBooleanGetValue(static_cast<CFBooleanRef>(self)) ? 1 : 0;
  if (CFGetTypeID(self) != CFNumberGetTypeID())
    return 0;
  double value = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(self), kCFNumberDoubleType, &value);
  return value;
}

NSRef<CFDataRef> NSData::data() {
  return NSRef<CFDataRef>::adopt(CFDataCreate(nullptr, nullptr, 0));
}

NSRef<CFDataRef> NSData::dataWithBytes(const void *bytes, NSUInteger length) {
  return NSRef<CFDataRef>::adopt(
      CFDataCreate(nullptr, static_cast<const UInt8 *>(bytes), static_cast<CFIndex>(length)));
}

NSRef<CFDateRef> NSDate::date() {
  return NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, CFAbsoluteTimeGetCurrent()));
}

// CFDate counts from 2001, so 978307200 seconds since 1970 is stored as 0; timeIntervalSince1970
// adds the same constant back.
NSRef<CFDateRef> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, seconds - kCFAbsoluteTimeIntervalSince1970));
}

NSRef<CFDateRef> NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, seconds));
}

NSTimeInterval NSDate::timeIntervalSince1970(CFDateRef self) {
  return CFDateGetAbsoluteTime(self) + kCFAbsoluteTimeIntervalSince1970;
}

NSTimeInterval NSDate::timeIntervalSinceReferenceDate(CFDateRef self) {
  return CFDateGetAbsoluteTime(self);
}

// The array retains each object, so callers keep and release their own references. The objects
// must not be null; an empty list gives an empty array.
NSRef<CFArrayRef> NSArray::arrayWithObjects(std::initializer_list<CFTypeRef> objects) {
  std::vector<const void *> values(objects.begin(), objects.end());
  return NSRef<CFArrayRef>::adopt(CFArrayCreate(
      nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks));
}

NSUInteger NSArray::count(CFArrayRef self) {
  return static_cast<NSUInteger>(CFArrayGetCount(self));
}

// The index must be below count; it is not checked here.
CFTypeRef NSArray::objectAtIndex(CFArrayRef self, NSUInteger index) {
  return CFArrayGetValueAtIndex(self, static_cast<CFIndex>(index));
}

// Null when the key is absent. A caller that keeps the value beyond the dictionary's life must
// retain it.
CFTypeRef NSDictionary::objectForKey(CFDictionaryRef self, CFTypeRef key) {
  return CFDictionaryGetValue(self, key);
}

// A dictionary without a size gives 0, because longLongValue turns null into 0.
unsigned long long NSDictionary::fileSize(CFDictionaryRef self) {
  return static_cast<unsigned long long>(NSNumber::longLongValue(objectForKey(self, NSFileSize)));
}

// The cast checks nothing: the value stored under the key must really be a date. A missing entry
// gives null, as in the two getters below.
CFDateRef NSDictionary::fileModificationDate(CFDictionaryRef self) {
  return static_cast<CFDateRef>(objectForKey(self, NSFileModificationDate));
}

CFDateRef NSDictionary::fileCreationDate(CFDictionaryRef self) {
  return static_cast<CFDateRef>(objectForKey(self, NSFileCreationDate));
}

CFStringRef NSDictionary::fileType(CFDictionaryRef self) {
  return static_cast<CFStringRef>(objectForKey(self, NSFileType));
}
