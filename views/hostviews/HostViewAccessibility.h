// What a host view tells assistive clients, answered by the accessibility floor built above the
// host views (views/accessibility), which fills this table from a static initialiser when libPictor
// loads. An empty entry leaves the answer to NSView, as a host view gives it without that floor.
#pragma once

#include <AppKit/NSView.h>

class NativeView_Mac;

struct HostViewAccessibility {
  // The generic content label, when the node's title is empty or part of it.
  NSRef<CFStringRef> (*label)(NativeView_Mac &hostView) = nullptr;
  // The node's accessible children, the previous ones kept when none can be computed.
  NSRef<CFArrayRef> (*children)(NativeView_Mac &hostView) = nullptr;
  // The child the point hits, the front-most of overlapping ones answering and a web view
  // answering for itself.
  NSRef<NSObject *> (*hitTest)(NativeView_Mac &hostView, NSPoint point) = nullptr;
};

HostViewAccessibility &hostViewAccessibility();
