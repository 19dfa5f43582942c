// The configuration dialog's layout: the pages declared with every control's value read from the
// preferences store, the page a tab name opens, and the store filled back from the controls.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/text/ucstring.h"

// The 1-based pages a tab name selects: the top page and, for a sub-page, its number inside the
// top page's own tab control; 0 where nothing is selected.
struct ConfigurationTabSelection {
  int32_t topPage = 0;
  int32_t subPage = 0;
};

// The name is compared trimmed and upper-cased; empty selects Basics, an unknown name nothing.
ConfigurationTabSelection configurationTabSelection(const ucstring &tabName);

// The Debug page is declared for the name "debug" in any case, or while the user holds both the
// Shift and the Control key.
bool configurationShowsDebugPage(const ucstring &tabName);

// Declares the whole dialog into a fresh layout, each control starting from its key in the store.
void declareConfigurationLayout(DWLayout &layout, const PluginPrefsEx &store,
                                const ucstring &tabName, bool withDebugPage);

// Sets every key whose control is in the layout from that control, and always "Clears" from the
// clear boxes there are; the store is not saved.
void storeConfigurationLayout(const DWLayout &layout, PluginPrefsEx &store);
