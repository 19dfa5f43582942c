// The core's entries into the preferences store.
#include "mailplugin/gui/PreferencesServices.h"

#include <new>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/PluginPrefs.h"
#include "mailplugin/gui/Plugin_Configure.h"
#include "mailplugin/gui/PreferenceKeys.h"

namespace {

// Adapts the preferences store to plain functions that take it as a void pointer, and enters them
// in the core's two service tables. The core can thus create, refresh, read and destroy a store
// without knowing its type. Creation returns null when memory runs out, and the functions that
// receive a store accept null.
void *createPreferences() {
  PluginPrefsEx *preferences = new (std::nothrow) PluginPrefsEx();
  if (preferences != nullptr)
    preferences->load(false);
  return preferences;
}

void destroyPreferences(void *preferences) {
  delete static_cast<PluginPrefs *>(preferences);
}

// On failure *folder keeps its old content, so the returned bool must be tested before it is used.
bool preferencesFolder(void *preferences, std::string *folder) {
  HLXFileRef reference;
  if (preferences == nullptr || folder == nullptr ||
      !static_cast<PluginPrefs *>(preferences)->getSystemPrefsPath(&reference, false))
    return false;
  *folder = ucstringToUTF8String(reference.pathAsString(pathStylePOSIX, true));
  return true;
}

void refresh(void *preferences) {
  if (preferences != nullptr)
    static_cast<PluginPrefs *>(preferences)->load(false);
}

bool booleanPreference(void *preferences, const ucstring &name, bool defaultValue) {
  // The key table's default wins over the caller's, which serves only without a store.
  if (preferences == nullptr)
    return defaultValue;
  // A name in the key table is read without defaultValue; any other name passes it on to the
  // store.
  const PluginPrefs *store = static_cast<const PluginPrefs *>(preferences);
  return findPreferenceKey(name) != nullptr ? store->booleanPref(name)
                                            : store->booleanPref(name, defaultValue);
}

} // namespace

// Only assigns function pointers; no store is created until createPreferences is called through
// the table.
void installPreferencesServices() {
  PluginServices &services = pluginServices();
  services.createPreferences = createPreferences;
  services.destroyPreferences = destroyPreferences;
  services.preferencesFolder = preferencesFolder;
  services.appPreferences = pluginAppPrefs;
  PluginPreferencesCalls &calls = pluginPreferencesCalls();
  calls.refresh = refresh;
  calls.booleanPreference = booleanPreference;
  calls.configure = configureImp;
}
