// The core's entries into the configuration dialog.
#include "mailplugin/gui/ConfigurationServices.h"

#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/Plugin_Configure.h"

void installConfigurationServices() {
  pluginServices().appPreferences = pluginAppPrefs;
  pluginPreferencesCalls().configure = configureImp;
}
