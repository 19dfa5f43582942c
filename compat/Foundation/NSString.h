// Stands in for Foundation's NSString methods on Core Foundation strings (the two are one type).
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSObject.h>

#include <string>

typedef CFRange NSRange;
inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) {
  return NSRange{static_cast<CFIndex>(location), static_cast<CFIndex>(length)};
}

typedef NSUInteger NSStringCompareOptions;
enum : NSStringCompareOptions {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,
  NSAnchoredSearch = 8,
  NSNumericSearch = 64,
};

typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding {
  NSASCIIStringEncoding = 1,
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
  NSMacOSRomanStringEncoding = 30,
};

// NSString * is CFStringRef. The selectors our code sends to strings are the static methods of
// this class; the receiver comes first. Nothing of this class is ever created.
class NSString {
public:
  NSString() = delete;

  // Null when the bytes are not UTF-8.
  static NSRef<CFStringRef> stringWithUTF8String(const char *text);
  static NSRef<CFStringRef> stringWithString(CFStringRef string);
  // The text as UTF-8 (the owned form of -UTF8String); lone surrogates become U+FFFD.
  static std::string UTF8String(CFStringRef self);
  static NSUInteger length(CFStringRef self);
  static bool isEqualToString(CFStringRef self, CFStringRef other);
  // The order of the two texts with case folded through ICU, as caseInsensitiveCompare: does.
  static CFComparisonResult caseInsensitiveCompare(CFStringRef self, CFStringRef other);
  // {NSNotFound, 0} when the text is not found.
  static NSRange rangeOfString(CFStringRef self, CFStringRef searched,
                               NSStringCompareOptions options = 0);

  // Path methods: the text after the last "/" (trailing "/" ignored), the text before it.
  static NSRef<CFStringRef> lastPathComponent(CFStringRef self);
  static NSRef<CFStringRef> stringByDeletingLastPathComponent(CFStringRef self);
  static NSRef<CFStringRef> stringByAppendingPathComponent(CFStringRef self, CFStringRef component);
  static NSRef<CFStringRef> pathExtension(CFStringRef self);
  // "~" expanded, symbolic links resolved and "." and ".." removed; a path that does not exist
  // comes back standardized (stringByStandardizingPath).
  static NSRef<CFStringRef> stringByResolvingSymlinksInPath(CFStringRef self);
  static NSRef<CFStringRef> stringByStandardizingPath(CFStringRef self);
};
