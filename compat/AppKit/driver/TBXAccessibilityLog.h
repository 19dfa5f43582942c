// Test support: what the headless accessibility model told assistive clients, in order — the
// notifications posted and the elements whose unique ids were unregistered.
#pragma once

#include <Foundation/NSObject.h>

#include <string>
#include <vector>

struct TBXPostedAccessibilityNotification {
  // The element as it was posted: compare it with the objects a test holds; it may be gone.
  const NSObject *element;
  std::string name;
};

std::vector<TBXPostedAccessibilityNotification> TBXPostedAccessibilityNotifications();
std::vector<const NSObject *> TBXUnregisteredAccessibilityElements();
// Empties both logs.
void TBXClearAccessibilityLog();
