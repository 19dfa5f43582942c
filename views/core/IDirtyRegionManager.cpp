// The defaults of a dirty-region manager: nothing kept, no commands.
#include "views/core/IDirtyRegionManager.h"

void IDirtyRegionManager::ClearAllDirtyRegions(const IView *) {}

ScreenUpdateCommands *IDirtyRegionManager::BeginUpdate(const IView *) {
  return nullptr;
}

void IDirtyRegionManager::EndUpdate(const IView *) {}

void IDirtyRegionManager::ScrollView(const IView *, const Zenth::CoordRect &,
                                     const Zenth::CoordPoint &) {}

IDirtyRegionManager *IDirtyRegionManager::DefaultManager() {
  return nullptr;
}
