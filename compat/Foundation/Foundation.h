// Stands in for the Foundation framework: includes every Foundation header.
//
// Ownership, for every stand-in under compat/:
// - Every object (Core Foundation types and Foundation classes alike) is counted: it starts
//   with a count of one, CFRetain adds one, CFRelease removes one and the last release destroys
//   it. NSObject derives from the same base, so Foundation objects go into CFArray and
//   CFDictionary and are released with CFRelease.
// - C functions follow Core Foundation's rule: a function whose name has Create or Copy returns
//   a reference the caller releases; any other function returns a reference the caller does not
//   own, valid while the object it came from lives.
// - Objective-C classes are C++ classes of the same name; a selector is a method named from its
//   keywords (fileExistsAtPath:isDirectory: is fileExistsAtPath(path, &isDirectory)). Every
//   object a Foundation method hands out comes in an NSRef<T>, which owns one reference and
//   releases it when it goes away (what ARC does for Objective-C); objects passed in are borrowed
//   for the call. Out-parameters for errors are NSRef<CFErrorRef> *. NSRef<T>::adopt takes over a
//   Create/Copy result, NSRef<T>::retain keeps a Get result.
// - Toll-free bridged classes are their Core Foundation type: NSString * is CFStringRef, and so
//   NSMutableString/CFMutableStringRef, NSURL/CFURLRef, NSData/CFDataRef, NSArray/CFArrayRef,
//   NSDictionary/CFDictionaryRef, NSNumber/CFNumberRef, NSDate/CFDateRef, NSError/CFErrorRef.
//   Their selectors are static methods of the class of that name, receiver first
//   (NSString::stringByResolvingSymlinksInPath(path)).
// - Delegates and data sources are abstract classes the caller implements and keeps alive; an
//   object holds them without owning them. Blocks are std::function.
// - Nothing is autoreleased: NSAutoreleasePool only marks the scope.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSOperation.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>
