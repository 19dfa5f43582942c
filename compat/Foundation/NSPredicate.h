// Stands in for Foundation's NSPredicate, in the one form our code uses: "SELF MATCHES %@", a
// regular expression the whole string must match, case counting.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <memory>
#include <regex>

class NSPredicate : public NSObject {
public:
  // predicateWithFormat: with one string argument; null for any other format or for a pattern
  // that is no regular expression.
  static NSRef<NSPredicate *> predicateWithFormat(CFStringRef format, CFStringRef argument);
  // False for an object that is no string.
  bool evaluateWithObject(CFTypeRef object) const;

private:
  explicit NSPredicate(std::regex pattern) : pattern_(std::move(pattern)) {}
  friend class NSObject;
  std::regex pattern_;
};
