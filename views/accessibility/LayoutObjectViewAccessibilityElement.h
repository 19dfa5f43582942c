// The accessibility element AppKit talks to for one view of the tree: it answers through the
// view's wrapper and turns accessibility actions into automation events for the view. The
// element classes of particular kinds of view derive from it. A gone or orphaned view (or a gone
// wrapper) gives the answers of a missing view: a zero frame, empty texts, the unknown role,
// false for every state and action, and setters that change nothing.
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

  // -isActiveEditingView:, as IsActiveEditingView.
  bool isActiveEditingView(const IView *view) const;

  // Frame, label, help and role are the wrapper's, the role always that of the view's current
  // type; the parent is mAxParent.
  NSRect accessibilityFrame() override;
  NSRef<CFStringRef> accessibilityLabel() override;
  NSRef<CFStringRef> accessibilityHelp() override;
  NSRef<CFStringRef> accessibilityRole() override;
  NSRef<NSObject *> accessibilityParent() override;
  bool isAccessibilityFocused() override;
  // Setting the focus asks the view to take it.
  void setAccessibilityFocused(bool flag) override;
  bool isAccessibilityEnabled() override;
  // The view's value; nil when it is not UTF-8.
  NSRef<CFTypeRef> accessibilityValue() override;
  // Hands a string (or a number's decimal text) to the view.
  void setAccessibilityValue(CFTypeRef value) override;
  // The sibling element of the view's label view.
  NSRef<NSObject *> accessibilityTitleUIElement() override;
  bool accessibilityPerformConfirm() override;
  bool accessibilityPerformPick() override;
  bool accessibilityPerformDelete() override;
  bool isAccessibilitySelectorAllowed(const SEL &selector) override;

protected:
  // For the initialisers that also set the role property: takes the role the wrapper computed.
  void setRoleFromWrapper();

private:
  NSWeakRef<AccessibilityWrapper *> m_axWrapper;
  NSWeakRef<NSObject *> m_axParent;
  unsigned long long m_viewID = 0;
};
