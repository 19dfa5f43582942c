// The small object a view owns for accessibility: it holds the view's wrapper, the AppKit-side
// object that assistive clients reach the view through.
#pragma once

#include <Foundation/NSObject.h>

class AccessibilityWrapper;

class AccessibilityObject {
public:
  // A new object for the view, without a wrapper; the caller owns it.
  static AccessibilityObject *createObject(unsigned long long viewId);
  explicit AccessibilityObject(unsigned long long viewId);
  AccessibilityObject(const AccessibilityObject &) = delete;
  AccessibilityObject &operator=(const AccessibilityObject &) = delete;

  // Keeps the wrapper; setting the one already held changes nothing.
  void setWrapper(AccessibilityWrapper *wrapper);
  AccessibilityWrapper *wrapper() const { return m_wrapper.get(); }
  unsigned long long viewId() const { return m_viewId; }
  // Unregisters the held wrapper's id and lets go of it; nothing when none is held.
  virtual void detachWrapper();
  virtual ~AccessibilityObject();

private:
  unsigned long long m_viewId;
  NSRef<AccessibilityWrapper *> m_wrapper;
};
