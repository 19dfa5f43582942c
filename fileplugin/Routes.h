// The file plug-in wired at its top, the one place that sees every library: the route of each
// function and script step to its implementation, and the services of the operation libraries
// that the entry calls.
#pragma once

#include "fileplugin/core/PluginWiring.h"

namespace varnel {

PluginWiring filePluginWiring();

} // namespace varnel
