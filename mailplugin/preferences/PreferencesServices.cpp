// The core's entries into the preferences store.
#include "mailplugin/preferences/PreferencesServices.h"

#include <new>

#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferenceKeys.h"

namespace {

// Adapts the preferences store to the plain function tables through which the core calls it.
// installPreferencesServices fills in the entries; after that the core creates a store, passes it
// back to the other functions and finally has it destroyed. The store is handed out even when its
// first load fails, and is null only when memory runs out.
PluginPrefs *createPreferences() {
  PluginPrefsEx *preferences = new (std::nothrow) PluginPrefsEx();
  if (preferences != nullptr)
    preferences->load(false);
  return preferences;
}

void destroyPreferences(PluginPrefs *preferences) {
  delete preferences;
}

// Asks for the product folder, not the version folder inside it, and creates it when missing. On
// failure the caller's string stays untouched.
bool preferencesFolder(PluginPrefs *preferences, std::string *folder) {
  HLXFileRef reference;
  if (preferences == nullptr || folder == nullptr ||
      !preferences->getSystemPrefsPath(&reference, false))
    return false;
  *folder = ucstringToUTF8String(reference.pathAsString(pathStylePOSIX, true));
  return true;
}

// Cheap to call often, since an unforced load looks at the file at most once a minute.
void refresh(PluginPrefs *preferences) {
  if (preferences != nullptr)
    preferences->load(false);
}

bool booleanPreference(PluginPrefs *preferences, const ucstring &name, bool defaultValue) {
  // The key table's default wins over the caller's, which serves only without a store.
  if (preferences == nullptr)
    return defaultValue;
  // With "SSLVerifyPeer" missing from the file, a caller's default of false still gives true, the
  // table's value.
  return findPreferenceKey(name) != nullptr ? preferences->booleanPref(name)
                                            : preferences->booleanPref(name, defaultValue);
}

} // namespace

void installPreferencesServices() {
  PluginServices &services = pluginServices();
  services.createPreferences = createPreferences;
  services.destroyPreferences = destroyPreferences;
  services.preferencesFolder = preferencesFolder;
  PluginPreferencesCalls &calls = pluginPreferencesCalls();
  calls.refresh = refresh;
  calls.booleanPreference = booleanPreference;
}
