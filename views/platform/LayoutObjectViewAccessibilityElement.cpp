// The base accessibility element of a view.
#include "views/platform/LayoutObjectViewAccessibilityElement.h"

#include "views/platform/AccessibilityWrapper.h"

// Links an element to its wrapper and parent through weak references, so it keeps neither alive,
// and copies the wrapper's role on request.
LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement(
    AccessibilityWrapper *wrapper, NSObject *parent)
    : m_axWrapper(wrapper), m_axParent(parent) {}

NSRef<AccessibilityWrapper *> LayoutObjectViewAccessibilityElement::mAxWrapper() const {
  return m_axWrapper.load();
}

void LayoutObjectViewAccessibilityElement::setMAxWrapper(AccessibilityWrapper *wrapper) {
  m_axWrapper = NSWeakRef<AccessibilityWrapper *>(wrapper);
}

void LayoutObjectViewAccessibilityElement::setRoleFromWrapper() {
  // The strong reference keeps the wrapper alive while its role is read; without a wrapper the
  // role stays unchanged.
  if (NSRef<AccessibilityWrapper *> wrapper = mAxWrapper())
    setAccessibilityRole(wrapper->role().get());
}
