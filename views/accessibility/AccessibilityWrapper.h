// The AppKit-side face of one view for accessibility. It knows the view only by its id and looks
// it up again on every request, so a view that has gone or left every top-level hierarchy stops
// answering; it computes the view's role, label, help and frame, builds the element AppKit talks
// to, and keeps the view's list of accessible children.
#pragma once

#include "views/core/IView.h"

#include <AppKit/NSAccessibility.h>
#include <CoreFoundation/CFArray.h>

class AccessibilityWrapper : public NSObject {
public:
  // -initWithViewId:vtype:parent:. A parent that is an NSView becomes the wrapper's parent; for a
  // parent wrapper, that wrapper's element does; anything else leaves it without one. The
  // wrapper's element is built at once.
  static NSRef<AccessibilityWrapper *> initWithViewId(unsigned long long viewId,
                                                      IView::ViewType type, NSObject *parent);

  unsigned long long viewId() const { return m_viewId; }
  NSRef<CFStringRef> role() const { return m_role; }
  void setRole(CFStringRef role);
  // What AppKit sees for the view: normally a LayoutObjectViewAccessibilityElement, for a
  // browser view possibly the AppKit view it hosts.
  NSRef<NSObject *> accessibilityElement() const { return m_accessibilityElement; }
  void setAccessibilityElement(NSObject *element);
  NSRef<CFArrayRef> accessibilityChildren() const { return m_accessibilityChildren; }
  void setAccessibilityChildren(CFArrayRef children);
  // Kept weakly: a host view, or the element of the ancestor's wrapper.
  NSRef<NSObject *> parent() const { return m_parent.load(); }
  void setParent(NSObject *parent) { m_parent = NSWeakRef<NSObject *>(parent); }

  // The view, or null when it is gone or orphaned.
  IView *getIView() const;
  // The role of the view's current type; the unknown role without a view.
  NSRef<CFStringRef> getAccessibilityRole() const;
  static NSRef<CFStringRef> computeAccessibilityRoleFromViewType(IView::ViewType type);
  // The view's description; empty without a view.
  NSRef<CFStringRef> getAccessibilityLabel() const;
  static NSRef<CFStringRef> computeAccessibilityLabel(const IView *view);
  // The view's help text; empty without a view.
  NSRef<CFStringRef> getAccessibilityHint() const;
  static NSRef<CFStringRef> computeAccessibilityHint(const IView *view);
  // The view's bounding rectangle on screen, in single precision; zero without a view.
  NSRect getAccessibilityFrame() const;
  static NSRect computeAccessibilityFrame(const IView *view);

  // The element factory: a new element of the class the view type asks for, over the wrapper.
  static NSRef<NSObject *> elementForType(IView::ViewType type, AccessibilityWrapper *child,
                                          NSObject *parent);
  // The factory's element, given the view id when it is a layout-object element.
  NSRef<NSObject *> elementForViewID(unsigned long long viewId, IView::ViewType type,
                                     NSObject *parent);

  // Adds the element of one child view to the list, made anew over the child's wrapper (which
  // takes it, and axParent as its parent); the active interactive view is left out.
  static void addChildWrapper(IView *child, CFMutableArrayRef children, NSObject *axParent);
  // The view's list of accessible children: for a tab group its tab labels, then the active
  // panel's accessible children that are not among them; for any other view its accessible
  // children. Unless it differs from the previous list (in count, in a view id, or in an AppKit
  // view that has left its superview), the view's wrapper keeps the list it has, so assistive
  // clients keep the same element objects. Null for a null view.
  static NSRef<CFArrayRef> accessibilityChildrenOfIView(IView *view, NSObject *axParent,
                                                        CFArrayRef previous);

  // Equal to a wrapper of the same view with an equal role and an equal parent (never when this
  // wrapper has none).
  bool isEqual(const CFRuntimeBase &other) const override;
  CFHashCode hash() const override;
  // Tells AppKit the wrapper's unique id is no longer in use.
  void unregisterUniqueId();

private:
  AccessibilityWrapper(unsigned long long viewId, IView::ViewType type, NSObject *parent);

  NSRef<CFStringRef> m_role;
  unsigned long long m_viewId;
  NSRef<NSObject *> m_accessibilityElement;
  NSRef<CFArrayRef> m_accessibilityChildren;
  NSWeakRef<NSObject *> m_parent;
};

// A library text as an AppKit string.
NSRef<CFStringRef> Acc_StringWithUnistring(const Zenth::unistring &text);
// Whether the view is the one being edited: the active interactive view, or its own active
// original view.
bool IsActiveEditingView(const IView *view);
