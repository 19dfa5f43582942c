// Single preferences set and read by name, the three debug switches among them, and the
// configuration dialog opened at a tab, with the functions registered again when the
// "AddHelp" preference changed.
#include "mailplugin/gui/Plugin_Configure.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/Plugin_CfgDlg.h"
#include "mailplugin/gui/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

constexpr const char *kDebugSource = "Plugin_Configure";
// Editions from this one up are the servers, which show no windows.
constexpr uint8_t kFirstServerProduct = 3;
// What a password reads as when one is stored; its length is not given away either.
constexpr const char *kPasswordShown = "********";

ucstring literal(const char *utf8) {
  return ucstringFromUTF8String(utf8);
}

void logLine(uint32_t line, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(kDebugSource, line, message);
}

struct ConfigureParameters {
  ucstring option;    // trimmed, in its own case
  ucstring prefName;  // trimmed, in its own case
  ucstring prefValue; // as given
  bool hasPrefValue = false;
};

ConfigureParameters readParameters(const HLXVariableArray &parameters) {
  ConfigureParameters read;
  HLXVariableList::const_iterator position;
  if (parameters.variableWithName(literal("Option"), &position))
    read.option = stringTrim(position->variableAsString(lineEndingCR));
  if (parameters.variableWithName(literal("PrefName"), &position))
    read.prefName = stringTrim(position->variableAsString(lineEndingCR));
  if (parameters.variableWithName(literal("PrefValue"), &position)) {
    read.prefValue = position->variableAsString(lineEndingCR);
    read.hasPrefValue = true;
  }
  return read;
}

enum class DebugSwitch { none, debugMode, extraDebugInfo, useSystemLog };

DebugSwitch debugSwitchNamed(const ucstring &upperName) {
  if (upperName == literal("DEBUGMODE") || upperName == literal("DEBUG MODE"))
    return DebugSwitch::debugMode;
  if (upperName == literal("EXTRADEBUGINFO") || upperName == literal("EXTRA DEBUG INFO"))
    return DebugSwitch::extraDebugInfo;
  if (upperName == literal("USESYSTEMLOG") || upperName == literal("USE SYSTEM LOG"))
    return DebugSwitch::useSystemLog;
  return DebugSwitch::none;
}

bool isPasswordName(const ucstring &upperName) {
  return upperName.find(literal("PASSWORD")) != ucstring::npos;
}

ucstring setDebugSwitch(DebugSwitch which, bool on) {
  switch (which) {
  case DebugSwitch::debugMode: {
    if (on)
      setDebugMode(debugModeOn, literal("Mailvane Plus"), literal("6.0.0"), literal("6.0.0"));
    else
      setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    return literal(on ? "Debugging turned on; file location="
                      : "Debugging turned off; file "
                        "location=") +
           debugLogFolderName();
  }
  case DebugSwitch::extraDebugInfo:
    setExtraDebugInfo(on);
    return literal(on ? "Extra debugging turned on." : "Extra debugging turned off.");
  case DebugSwitch::useSystemLog:
    setUseSystemLog(on);
    return literal(on ? "Now also logging to the system log."
                      : "No longer logging to the system "
                        "log.");
  case DebugSwitch::none:
    break;
  }
  return ucstring();
}

ucstring debugSwitchState(DebugSwitch which) {
  switch (which) {
  case DebugSwitch::debugMode:
    return literal(debugMode() != debugModeOff ? "Debugging is on." : "Debugging is off.");
  case DebugSwitch::extraDebugInfo:
    return literal(extraDebugInfo() ? "Extra debugging is on." : "Extra debugging is off.");
  case DebugSwitch::useSystemLog:
    return literal(useSystemLog() ? "Logging to the system log."
                                  : "Not logging to the system log.");
  case DebugSwitch::none:
    break;
  }
  return ucstring();
}

// Withdraws and registers every external function again, so that their prototypes gain or lose
// the help text; script steps stay as they are.
void registerFunctionsAgain() {
  logLine(
      __LINE__,
      literal("User changed the 'Add Help' setting; unregistering and reregistering functions"));
  const PluginServices &services = pluginServices();
  if (services.unregisterFunctions)
    services.unregisterFunctions();
  if (services.registerFunctions)
    services.registerFunctions();
}

ucstring setPreference(PluginPrefsEx &store, const ConfigureParameters &call, ucstring *answer) {
  if (call.prefName.empty())
    return literal("Could not set preference: The preference name cannot be empty.");
  const bool addHelpBefore = store.booleanPref(literal("AddHelp"), true);
  const ucstring upperName = stringUpperCase(call.prefName);
  const DebugSwitch which = debugSwitchNamed(upperName);
  if (which != DebugSwitch::none) {
    *answer = setDebugSwitch(which, stringParseBoolean(call.prefValue));
  } else {
    if (isPasswordName(upperName))
      store.setPasswordPref(call.prefName, call.prefValue);
    else if (call.prefValue.find(unichar('\r')) != ucstring::npos)
      store.setListPref(call.prefName, call.prefValue);
    else
      store.setStringPref(call.prefName, call.prefValue);
    *answer = literal("Preference set.");
  }
  store.save();
  if (store.booleanPref(literal("AddHelp"), true) != addHelpBefore)
    registerFunctionsAgain();
  return ucstring();
}

// Answers the text in *answer, or the stored variable itself in *stored (with storedAnswer set).
ucstring getPreference(const PluginPrefsEx &store, const ConfigureParameters &call,
                       ucstring *answer, HLXVariable *stored, bool *storedAnswer) {
  const ucstring upperName = stringUpperCase(call.prefName);
  const DebugSwitch which = debugSwitchNamed(upperName);
  if (which != DebugSwitch::none) {
    *answer = debugSwitchState(which);
  } else if (isPasswordName(upperName)) {
    *answer = store.passwordPref(call.prefName, ucstring()).empty() ? ucstring()
                                                                    : literal(kPasswordShown);
  } else if (store.prefExists(call.prefName)) {
    stored->copyFromVariable(store.pref(call.prefName, HLXVariable()));
    *storedAnswer = true;
  } else if (call.hasPrefValue) {
    *answer = stringNormalize(call.prefValue) == literal("<BLANK>") ? ucstring() : call.prefValue;
  } else {
    return literal("Could not get preference: Unknown preference name: ") + call.prefName;
  }
  return ucstring();
}

// The "AddHelp" preference as it stands; true when the store cannot be had.
bool currentAddHelp(bool reload, const char *attemptMarker) {
  ScopedPreferences preferences(kDebugSource, attemptMarker);
  if (preferences.store() == nullptr)
    return true;
  if (reload)
    preferences.store()->load(true);
  return preferences.store()->booleanPref(literal("AddHelp"), true);
}

} // namespace

ucstring configureImp(const tbx::ExprEnv &, const HLXVariableArray &parameters,
                      HLXVariable *result) {
  const ConfigureParameters call = readParameters(parameters);
  const ucstring action = stringUpperCase(call.option);
  ucstring error;
  ucstring answer;
  HLXVariable stored;
  bool storedAnswer = false;
  {
    ScopedPreferences preferences(kDebugSource);
    if (preferences.store() == nullptr) {
      error = preferences.error();
    } else if (action == literal("SET")) {
      error = setPreference(*preferences.store(), call, &answer);
    } else if (action == literal("GET")) {
      error = getPreference(*preferences.store(), call, &answer, &stored, &storedAnswer);
    } else {
      // The dialog waits for the user; the lock is never held while it does.
      preferences.release();
      error = pluginAppPrefs(call.option);
      answer = literal("Configuration dialog shown.");
      if (!call.option.empty())
        answer += literal(" (Initial tab: ") + call.option + literal(")");
    }
  }
  if (!error.empty()) {
    logLine(__LINE__, error);
    return error;
  }
  if (result != nullptr) {
    if (storedAnswer) {
      result->copyFromVariable(stored);
    } else {
      result->clear(false);
      result->setType(varTypeString);
      result->mutableStringValue() = answer;
    }
  }
  if (!storedAnswer || stored.type() != varTypeList)
    logLine(__LINE__, storedAnswer ? stored.variableAsString(lineEndingCR) : answer);
  return ucstring();
}

ucstring pluginAppPrefs(const ucstring &tabName) {
  if (constTbProduct() >= kFirstServerProduct)
    return literal("You cannot open the Configuration Dialog with this Tabrix Product (Server, "
                   "Web Gate Engine).");
  const bool addHelpBefore = currentAddHelp(true, "");
  ConfigurationDialog dialog;
  dialog.show(&tabName);
  if (currentAddHelp(false, "(2)") != addHelpBefore)
    registerFunctionsAgain();
  return ucstring();
}
