// A view's host view as the AppKit object it is: IView keeps it as a counted object pointer.
#pragma once

#include <AppKit/NSView.h>

inline NSView *AsNSView(const void *nativeView) {
  auto *object =
      static_cast<NSObject *>(static_cast<CFRuntimeBase *>(const_cast<void *>(nativeView)));
  return static_cast<NSView *>(object);
}
