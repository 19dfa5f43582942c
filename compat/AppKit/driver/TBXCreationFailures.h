// Test support: makes the creation of objects of chosen AppKit classes fail, as an alloc/init
// that answers nil does on the platform, so that callers' failure paths can be driven.
#pragma once

#include <Foundation/NSObject.h>

#include <set>
#include <string>
#include <utility>

// From now on every creation through TBXMake of a class named in the set fails; an empty set
// (the start) lets every creation succeed.
void TBXSetFailingClasses(std::set<std::string> classNames);
bool TBXCreationFails(const char *className);

// [[Class alloc] init…] that can fail: null when the class was named to TBXSetFailingClasses.
template <typename Class, typename... Arguments>
NSRef<Class *> TBXMake(const char *className, Arguments &&...arguments) {
  if (TBXCreationFails(className))
    return nullptr;
  return NSObject::make<Class>(std::forward<Arguments>(arguments)...);
}
