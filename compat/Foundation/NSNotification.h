// Stands in for Foundation's NSNotification: a name and the object it is about, handed to
// delegates.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSObject.h>

#include <string>

class NSNotification : public NSObject {
public:
  // The name is a constant such as NSWindowDidBecomeKeyNotification; the object is borrowed.
  NSNotification(CFStringRef name, NSObject *object) : name_(name), object_(object) {}

  CFStringRef name() const { return name_; }
  NSObject *object() const { return object_; }

private:
  CFStringRef name_;
  NSObject *object_;
};
