// The process-wide registry of the dialogs' native window objects, keyed by the address of their
// controller. It is created by the first window built and lives until the process ends; it is
// used on the thread that runs the dialogs.
#pragma once

#include <cstdint>
#include <map>

#include "mailplugin/gui/DW_CocoaWindow.h"

class DWCocoaWindows {
public:
  // The registry; with create, made when it does not exist yet; else null until then.
  static DWCocoaWindows *shared(bool create);

  // The native window of a controller, or null.
  DWCocoaWindow *windowFor(const DynamicWindow *controller) const;
  // The registry keeps its own reference to the window.
  void add(const DynamicWindow *controller, NSRef<DWCocoaWindow *> window);
  void remove(const DynamicWindow *controller);
  size_t count() const { return windows_.size(); }

private:
  static uint64_t keyOf(const DynamicWindow *controller);

  std::map<uint64_t, NSRef<DWCocoaWindow *>> windows_;
};

// The maker of native window objects for buildWindow: the one set with setDWCocoaWindowMaker.
NSRef<DWCocoaWindow *> makeDWCocoaWindow(DynamicWindow *controller);
