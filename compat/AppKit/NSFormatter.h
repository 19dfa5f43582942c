// Stands in for Foundation's NSFormatter as AppKit's text fields use it: every change of the
// text being edited is offered whole to isPartialStringValid.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

class NSFormatter : public NSObject {
public:
  // The text for a value; null when the formatter has none.
  virtual NSRef<CFStringRef> stringForObjectValue(CFTypeRef value) {
    (void)value;
    return nullptr;
  }
  // The value for a text; false, with a description, when the text holds none.
  virtual bool getObjectValue(NSRef<CFTypeRef> *value, CFStringRef string,
                              NSRef<CFStringRef> *errorDescription) {
    (void)errorDescription;
    if (value != nullptr)
      *value = NSRef<CFTypeRef>::retain(string);
    return true;
  }
  // Asked with the whole text a change would give. Answering false refuses the change; a text
  // put into *partialString is then shown instead of the old one.
  virtual bool isPartialStringValid(NSRef<CFStringRef> *partialString,
                                    NSRange *proposedSelectedRange, CFStringRef originalString,
                                    NSRange originalSelectedRange,
                                    NSRef<CFStringRef> *errorDescription) {
    (void)partialString;
    (void)proposedSelectedRange;
    (void)originalString;
    (void)originalSelectedRange;
    (void)errorDescription;
    return true;
  }
};
