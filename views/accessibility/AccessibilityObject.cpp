// A view's accessibility object: the owner of its wrapper.
#include "views/accessibility/AccessibilityObject.h"

#include "views/accessibility/AccessibilityWrapper.h"

AccessibilityObject *AccessibilityObject::createObject(unsigned long long viewId) {
  return new AccessibilityObject(viewId);
}

AccessibilityObject::AccessibilityObject(unsigned long long viewId) : m_viewId(viewId) {}

AccessibilityObject::~AccessibilityObject() {
  detachWrapper();
}

void AccessibilityObject::setWrapper(AccessibilityWrapper *wrapper) {
  if (wrapper == m_wrapper.get())
    return;
  m_wrapper = NSRef<AccessibilityWrapper *>::retain(wrapper);
}

void AccessibilityObject::detachWrapper() {
  if (!m_wrapper)
    return;
  m_wrapper->unregisterUniqueId();
  // The field is cleared before the wrapper goes, so nothing its release sets off finds it here.
  NSRef<AccessibilityWrapper *> released = std::move(m_wrapper);
}
