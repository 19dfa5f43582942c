// The calls the call frame, the version functions and registration make into the preferences
// store and the configuration dialog, which are built apart from the core. A missing call is
// skipped: nothing is refreshed, a boolean preference reads as its default, configuration
// answers that it is not available.
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

class PluginPrefs;

struct PluginPreferencesCalls {
  // Reads the preferences file again when it changed (looked at no more than once a minute).
  void (*refresh)(PluginPrefs *preferences) = nullptr;
  bool (*booleanPreference)(PluginPrefs *preferences, const ucstring &name,
                            bool defaultValue) = nullptr;
  // Opens the configuration dialog, or sets or reads a preference; answers an error text.
  ucstring (*configure)(const tbx::ExprEnv &environment, const HLXVariableArray &parameters,
                        HLXVariable *result) = nullptr;
};

PluginPreferencesCalls &pluginPreferencesCalls();
