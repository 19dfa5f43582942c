// The accessibility element AppKit talks to for one view of the tree: it answers through the
// view's wrapper and turns accessibility actions into automation events for the view. The
// element classes of particular kinds of view derive from it.
#pragma once

#include "views/core/IView.h"

#include <AppKit/NSAccessibilityElement.h>

class AccessibilityWrapper;

class LayoutObjectViewAccessibilityElement : public NSAccessibilityElement {
public:
  // -initWithAccessibilityWrapper:parent:, which every element class inherits. Both are kept
  // weakly.
  LayoutObjectViewAccessibilityElement(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<AccessibilityWrapper *> mAxWrapper() const;
  void setMAxWrapper(AccessibilityWrapper *wrapper);
  NSRef<NSObject *> mAxParent() const { return m_axParent.load(); }
  void setMAxParent(NSObject *parent) { m_axParent = NSWeakRef<NSObject *>(parent); }
  unsigned long long viewID() const { return m_viewID; }
  void setViewID(unsigned long long viewID) { m_viewID = viewID; }

protected:
  // For the initialisers that also set the role property: takes the role the wrapper computed.
  void setRoleFromWrapper();

private:
  NSWeakRef<AccessibilityWrapper *> m_axWrapper;
  NSWeakRef<NSObject *> m_axParent;
  unsigned long long m_viewID = 0;
};
