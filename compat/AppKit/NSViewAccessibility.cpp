// A view's side of accessibility: where it lies on screen, its unignored parent and children,
// and hit tests through its subviews.
#include <AppKit/NSView.h>

#include <AppKit/NSWindow.h>
#include <Foundation/NSValue.h>

// Answers accessibility queries from the view tree. Frames go from the view's bounds through the
// window to the screen, and stay in window coordinates when there is no window. An explicitly set
// parent or child list comes first, with the superviews or subviews as the fallback.
NSRect NSView::accessibilityFrame() {
  const NSRect inWindow = convertRectToView(bounds(), nullptr);
  return window() != nullptr ? window()->convertRectToScreen(inWindow) : inWindow;
}

NSRef<NSObject *> NSView::accessibilityParent() {
  if (NSRef<NSObject *> parent = NSAccessibility::accessibilityParent())
    return parent;
  return NSAccessibilityUnignoredAncestor(superview());
}

NSRef<CFArrayRef> NSView::accessibilityChildren() {
  if (NSRef<CFArrayRef> children = NSAccessibility::accessibilityChildren())
    return children;
  NSRef<CFMutableArrayRef> subviews =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // The array stores untyped pointers, so each view is cast to its NSObject base before it goes
  // in.
  for (const NSRef<NSView *> &subview : subviews_)
    CFArrayAppendValue(subviews.get(), static_cast<NSObject *>(subview.get()));
  return NSAccessibilityUnignoredChildren(subviews.get());
}

NSRef<NSObject *> NSView::accessibilityHitTest(NSPoint point) {
  // Later subviews lie in front, so the walk runs backwards and the first match decides.
  for (auto subview = subviews_.rbegin(); subview != subviews_.rend(); ++subview) {
    if (!(*subview)->isHidden() && NSPointInRect(point, (*subview)->accessibilityFrame()))
      return (*subview)->accessibilityHitTest(point);
  }
  return NSAccessibilityUnignoredAncestor(this);
}
