// Matching strings against a regular expression, as "SELF MATCHES %@" does.
#include <Foundation/NSPredicate.h>

#include <Foundation/NSString.h>

#include <string>

// Compiles the argument of the single accepted format into a regular expression once, which
// evaluateWithObject then tries on each string it is given; a malformed pattern's regex_error ends
// here as null.
NSRef<NSPredicate *> NSPredicate::predicateWithFormat(CFStringRef format, CFStringRef argument) {
  if (format == nullptr || argument == nullptr || NSString::UTF8String(format) != "SELF MATCHES %@")
    return nullptr;
  try {
    return NSObject::make<NSPredicate>(
        std::regex(NSString::UTF8String(argument), std::regex::ECMAScript));
  } catch (const std::regex_error &) {
    return nullptr;
  }
}

bool NSPredicate::evaluateWithObject(CFTypeRef object) const {
  if (object == nullptr || CFGetTypeID(object) != CFStringGetTypeID())
    return false;
  // regex_match must consume the whole string: "a." matches "ab", not "abc".
  return std::regex_match(NSString::UTF8String(static_cast<CFStringRef>(object)), pattern_);
}
