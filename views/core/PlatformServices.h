// The calls the view tree makes into the floors built above it: the host view class
// (views/hostviews), view animation (views/animation), the accessibility object of a view
// (views/accessibility) and the native half of the scroll view (views/nativescrolling). Core
// declares here each interface it calls, as an entry of this table; each floor fills its entries
// from a static initialiser, so they are in place as soon as libPictor is loaded. An empty entry
// is ordinary absence (no host view, no animation), which is how core runs in its own tests,
// without the floors above it.
#pragma once

namespace Zenth {
struct CoordRect;
}

class AccessibilityObject;
class Animation;
class BaseView;
class IView;
class NSImage;
class ScrollView;

struct PlatformServices {
  // Gives a view that wants a host view and has none its host view (through
  // IView::SetNativeView), returning once it exists.
  void (*createHostView)(IView &view) = nullptr;
  // Marks the view's host view for display in the rectangle, in the view's coordinates; the zero
  // rectangle stands for all of it.
  void (*displayHostView)(IView &view, const Zenth::CoordRect &rect) = nullptr;
  // Whether the AppKit view is a host view of the library's own class.
  bool (*isHostView)(const void *nativeView) = nullptr;
  // The host view lets go of its node, before the node lets go of it.
  void (*detachHostView)(void *hostView) = nullptr;
  // The image of the host view's node for the image cache: null when the host view tiles (and
  // stays out of the cache) or its node draws nothing. The caller owns the result.
  NSImage *(*copyHostViewImageForCache)(void *hostView) = nullptr;

  // Stops a view's running animation; with revert the view snaps back to its state before it.
  void (*abortAnimation)(Animation &animation, bool revert) = nullptr;
  // Whether animations may run now; they may when no platform says otherwise.
  bool (*animationAllowed)() = nullptr;

  // The view's accessibility object, made on its first request; the view owns it and hands it
  // back to deleteAccessibilityObject when it dies.
  AccessibilityObject *(*createAccessibilityObject)(BaseView &view) = nullptr;
  void (*deleteAccessibilityObject)(AccessibilityObject *object) = nullptr;
  // Tells assistive clients of the view's automation event (IView::EventType); types without an
  // AppKit notification tell nothing.
  void (*postAccessibilityNotification)(BaseView &view, int eventType) = nullptr;

  // The native half of the scroll view, for a scroll view that wants a native view. Creation
  // gives it its native scroll view; the others act only on a scroll view that has one.
  void (*createNativeScrollView)(ScrollView &scrollView) = nullptr;
  void (*cleanUpNativeScrollView)(ScrollView &scrollView) = nullptr;
  // Orientation 0 is horizontal, 1 vertical.
  void (*showNativeScroller)(ScrollView &scrollView, int orientation, bool show) = nullptr;
  bool (*isNativeScrollerVisible)(const ScrollView &scrollView, int orientation) = nullptr;
  // Pushes the scroll view's position to its native view.
  void (*updateNativeScrollPosition)(ScrollView &scrollView) = nullptr;
  void (*updateNativeContentSize)(ScrollView &scrollView) = nullptr;
  void (*repositionNativeSubviews)(ScrollView &scrollView) = nullptr;
  // The platform's preferred scroller style (0 legacy, 1 overlay) and thickness.
  int (*preferredScrollerStyle)() = nullptr;
  double (*preferredScrollerSize)() = nullptr;
};

PlatformServices &platformServices();
