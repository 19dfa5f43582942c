// What the bundle's top hands the core when the plug-in starts: the route of every function and
// script step to its implementation, and the services of the operation libraries that the entry
// needs (the file-manager feature check at start-up, the hand-over of a pending drop at idle and
// the removal of every drop zone at shutdown). The core links none of those libraries; a call
// without a route is left unanswered, and a missing service is skipped, as no drop target can
// exist then.
#pragma once

#include "fileplugin/core/Dispatcher.h"

#include <span>

namespace varnel {

struct PluginWiring {
  std::span<const Route> routes;
  void (*detectFileManagerFeatures)() = nullptr;
  void (*runPendingDropScript)() = nullptr;
  void (*removeAllDropTargets)() = nullptr;
};

// Installed before the first message reaches the entry; later calls replace it whole.
void installWiring(const PluginWiring &wiring);
const PluginWiring &installedWiring();

} // namespace varnel
