// The registry of native dialog windows and the maker that buildWindow creates them with.
#include "mailplugin/gui/DW_CocoaWindows.h"

#include <memory>

namespace {

// Keeps the registry and the window maker as function-local statics, each built on first use, so
// neither depends on the start-up order of other files. The registry starts as an empty pointer
// that shared fills only when asked to create.
std::unique_ptr<DWCocoaWindows> &registry() {
  static std::unique_ptr<DWCocoaWindows> windows;
  return windows;
}

DWCocoaWindowMaker &currentMaker() {
  static DWCocoaWindowMaker maker;
  return maker;
}

} // namespace

DWCocoaWindows *DWCocoaWindows::shared(bool create) {
  std::unique_ptr<DWCocoaWindows> &windows = registry();
  if (!windows && create)
    windows = std::make_unique<DWCocoaWindows>();
  return windows.get();
}

// The key is the bare address and keeps no hold on the controller, so an entry must be removed
// before another controller can reuse that address.
uint64_t DWCocoaWindows::keyOf(const DynamicWindow *controller) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(controller));
}

DWCocoaWindow *DWCocoaWindows::windowFor(const DynamicWindow *controller) const {
  const auto entry = windows_.find(keyOf(controller));
  return entry != windows_.end() ? entry->second.get() : nullptr;
}

// A second add for the same controller replaces the earlier window and drops the registry's
// reference to it.
void DWCocoaWindows::add(const DynamicWindow *controller, NSRef<DWCocoaWindow *> window) {
  windows_[keyOf(controller)] = std::move(window);
}

void DWCocoaWindows::remove(const DynamicWindow *controller) {
  windows_.erase(keyOf(controller));
}

// Handing back the previous maker lets a caller restore it later.
DWCocoaWindowMaker setDWCocoaWindowMaker(DWCocoaWindowMaker maker) {
  return std::exchange(currentMaker(), std::move(maker));
}

NSRef<DWCocoaWindow *> makeDWCocoaWindow(DynamicWindow *controller) {
  const DWCocoaWindowMaker &maker = currentMaker();
  return maker ? maker(controller) : NSRef<DWCocoaWindow *>();
}
