// The core reaches the configuration dialog through the entries the dialog installs.
#include "mailplugin/gui/ConfigurationServices.h"

#include <gtest/gtest.h>

#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/Plugin_Configure.h"

namespace {

TEST(ConfigurationServices, TheConfigureCallAndTheHostsPreferencesMessageReachTheDialog) {
  installConfigurationServices();
  EXPECT_EQ(pluginPreferencesCalls().configure, &configureImp);
  EXPECT_EQ(pluginServices().appPreferences, &pluginAppPrefs);
}

} // namespace
