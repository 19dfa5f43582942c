// The one table of calls into parts of the plug-in built apart from the core.
#include "mailplugin/core/PluginServices.h"

PluginServices &pluginServices() {
  static PluginServices services;
  return services;
}
