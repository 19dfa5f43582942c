// The wiring the bundle installed.
#include "fileplugin/core/PluginWiring.h"

namespace varnel {

namespace {

PluginWiring &wiring() {
  static PluginWiring installed;
  return installed;
}

} // namespace

void installWiring(const PluginWiring &newWiring) {
  wiring() = newWiring;
}

const PluginWiring &installedWiring() {
  return wiring();
}

} // namespace varnel
