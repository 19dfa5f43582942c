// Stands in for AppKit's NSAccessibilityElement: an object that is not a view and that assistive
// clients see, with the protocol's stored attributes. It is an element unless told otherwise.
#pragma once

#include <AppKit/NSAccessibility.h>

class NSAccessibilityElement : public NSObject, public NSAccessibility {
public:
  NSAccessibilityElement() : NSAccessibility(true) {}
};
