// Single preferences set and read by name, the three debug switches among them, and the
// configuration dialog opened at a tab, with the functions registered again when the
// "AddHelp" preference changed.
#include "mailplugin/gui/Plugin_Configure.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/gui/Plugin_CfgDlg.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Serves the Configure call. configureImp reads the named parameters and takes the store, then
// hands SET to setPreference and GET to getPreference; anything else in "Option" is a tab name for
// pluginAppPrefs. These helpers return an error text, empty on success, and pass answers back
// through pointers, while configureImp alone writes the caller's result. The debug switches are
// recognised by name before the store is asked, so they act on the debug settings instead. Both
// SET and the dialog compare "AddHelp" before and after, and register the functions again when it
// differs.
constexpr const char *kDebugSource = "Plugin_Configure";
// Editions from this one up are the servers, which show no windows.
constexpr uint8_t kFirstServerProduct = 3;
// What a password reads as when one is stored; its length is not given away either.
constexpr const char *kPasswordShown = "********";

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

// A parameter that is absent leaves its field empty. Values are asked for with lineEndingCR, which
// setPreference relies on when it looks for '\r' to recognise a list.
ConfigureParameters readParameters(const HLXVariableArray &parameters) {
  ConfigureParameters read;
  HLXVariableList::const_iterator position;
  if (parameters.variableWithName("Option"_uc, &position))
    read.option = stringTrim(position->variableAsString(lineEndingCR));
  if (parameters.variableWithName("PrefName"_uc, &position))
    read.prefName = stringTrim(position->variableAsString(lineEndingCR));
  if (parameters.variableWithName("PrefValue"_uc, &position)) {
    read.prefValue = position->variableAsString(lineEndingCR);
    // Set for an empty PrefValue too, so getPreference can tell an empty default from no default
    // at all.
    read.hasPrefValue = true;
  }
  return read;
}

enum class DebugSwitch { none, debugMode, extraDebugInfo, useSystemLog };

// Expects a name already trimmed and upper-cased. "Debug Mode" arrives as "DEBUG MODE" and is
// found, while "DEBUG_MODE" gives none and is then handled as an ordinary preference.
DebugSwitch debugSwitchNamed(const ucstring &upperName) {
  if (upperName == "DEBUGMODE"_uc || upperName == "DEBUG MODE"_uc)
    return DebugSwitch::debugMode;
  if (upperName == "EXTRADEBUGINFO"_uc || upperName == "EXTRA DEBUG INFO"_uc)
    return DebugSwitch::extraDebugInfo;
  if (upperName == "USESYSTEMLOG"_uc || upperName == "USE SYSTEM LOG"_uc)
    return DebugSwitch::useSystemLog;
  return DebugSwitch::none;
}

// Tests for a substring, so "SmtpPassword" and "PasswordHint" both count once they are
// upper-cased.
bool isPasswordName(const ucstring &upperName) {
  return upperName.find("PASSWORD"_uc) != ucstring::npos;
}

// Calls the debug setters, not the store, and returns the sentence that becomes the call's answer.
// The callers rule out none beforehand; it would give an empty text.
ucstring setDebugSwitch(DebugSwitch which, bool on) {
  switch (which) {
  case DebugSwitch::debugMode: {
    if (on)
      setDebugMode(debugModeOn, "Mailvane Plus"_uc, "6.0.0"_uc, "6.0.0"_uc);
    else
      setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    return ucstringFromUTF8CStr(on ? "Debugging turned on; file location="
                                   : "Debugging turned off; file "
                                     "location=") +
           debugLogFolderName();
  }
  case DebugSwitch::extraDebugInfo:
    setExtraDebugInfo(on);
    return ucstringFromUTF8CStr(on ? "Extra debugging turned on." : "Extra debugging turned off.");
  case DebugSwitch::useSystemLog:
    setUseSystemLog(on);
    return ucstringFromUTF8CStr(on ? "Now also logging to the system log."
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
    return ucstringFromUTF8CStr(debugMode() != debugModeOff ? "Debugging is on."
                                                            : "Debugging is off.");
  case DebugSwitch::extraDebugInfo:
    return ucstringFromUTF8CStr(extraDebugInfo() ? "Extra debugging is on."
                                                 : "Extra debugging is off.");
  case DebugSwitch::useSystemLog:
    return ucstringFromUTF8CStr(useSystemLog() ? "Logging to the system log."
                                               : "Not logging to the system log.");
  case DebugSwitch::none:
    break;
  }
  return ucstring();
}

// Withdraws and registers every external function again, so that their prototypes gain or lose
// the help text; script steps stay as they are.
void registerFunctionsAgain() {
  logLine(__LINE__,
          "User changed the 'Add Help' setting; unregistering and reregistering functions"_uc);
  const PluginServices &services = pluginServices();
  // Withdrawing has to come first, so that the new prototypes do not meet the old ones. Either
  // service may be unset, and then its half is skipped.
  if (services.unregisterFunctions)
    services.unregisterFunctions();
  if (services.registerFunctions)
    services.registerFunctions();
}

ucstring setPreference(PluginPrefsEx &store, const ConfigureParameters &call, ucstring *answer) {
  if (call.prefName.empty())
    return "Could not set preference: The preference name cannot be empty."_uc;
  // Read before a setter can change it. The later reading uses the same default of true, so a
  // preference missing both times counts as unchanged.
  const bool addHelpBefore = store.booleanPref("AddHelp"_uc, true);
  const ucstring upperName = stringUpperCase(call.prefName);
  const DebugSwitch which = debugSwitchNamed(upperName);
  if (which != DebugSwitch::none) {
    *answer = setDebugSwitch(which, stringParseBoolean(call.prefValue));
  } else {
    // The order of the tests matters: a password that contains '\r' still goes to setPasswordPref.
    // Of the other values, "a\rb" is stored as a list and "a" as a string.
    if (isPasswordName(upperName))
      store.setPasswordPref(call.prefName, call.prefValue);
    else if (call.prefValue.find(unichar('\r')) != ucstring::npos)
      store.setListPref(call.prefName, call.prefValue);
    else
      store.setStringPref(call.prefName, call.prefValue);
    *answer = "Preference set."_uc;
  }
  // Saves after a debug switch as well, although the switch itself was not written through the
  // store here.
  const ucstring failure = store.save();
  // Compares what the store holds in memory, so a changed "AddHelp" registers the functions again
  // even when the save failed.
  if (store.booleanPref("AddHelp"_uc, true) != addHelpBefore)
    registerFunctionsAgain();
  return failure;
}

// Answers the text in *answer, or the stored variable itself in *stored (with storedAnswer set).
ucstring getPreference(const PluginPrefsEx &store, const ConfigureParameters &call,
                       ucstring *answer, HLXVariable *stored, bool *storedAnswer) {
  // The sources are tried in a fixed order: debug switch, password, stored preference, then
  // PrefValue as the default. A password that is not stored answers empty text and does not fall
  // back to PrefValue.
  const ucstring upperName = stringUpperCase(call.prefName);
  const DebugSwitch which = debugSwitchNamed(upperName);
  if (which != DebugSwitch::none) {
    *answer = debugSwitchState(which);
  } else if (isPasswordName(upperName)) {
    *answer = store.passwordPref(call.prefName, ucstring()).empty()
                  ? ucstring()
                  : ucstringFromUTF8CStr(kPasswordShown);
  } else if (store.prefExists(call.prefName)) {
    // Handed over as a variable rather than as text, so that a list stays a list in the caller's
    // result.
    stored->copyFromVariable(store.pref(call.prefName, HLXVariable()));
    *storedAnswer = true;
  } else if (call.hasPrefValue) {
    *answer = stringNormalize(call.prefValue) == "<BLANK>"_uc ? ucstring() : call.prefValue;
  } else {
    return "Could not get preference: Unknown preference name: "_uc + call.prefName;
  }
  return ucstring();
}

// The "AddHelp" preference as it stands; true when the store cannot be had.
bool currentAddHelp(bool reload, const char *attemptMarker) {
  ScopedPreferences preferences(kDebugSource, attemptMarker);
  // If both readings in pluginAppPrefs fail, both give true and no change is seen.
  if (preferences.store() == nullptr)
    return true;
  if (reload)
    preferences.store()->load(true);
  return preferences.store()->booleanPref("AddHelp"_uc, true);
}

} // namespace

ucstring configureImp(const tbx::ExprEnv &, const HLXVariableArray &parameters,
                      HLXVariable *result) {
  const ConfigureParameters call = readParameters(parameters);
  // The upper-case copy serves the comparison with SET and GET; call.option keeps its case for use
  // as a tab name.
  const ucstring action = stringUpperCase(call.option);
  ucstring error;
  ucstring answer;
  HLXVariable stored;
  bool storedAnswer = false;
  {
    // The preferences are given back at the end of this block, before the result is written and
    // logged. That works because answer and stored are copies declared outside it.
    ScopedPreferences preferences(kDebugSource);
    if (preferences.store() == nullptr) {
      error = preferences.error();
    } else if (action == "SET"_uc) {
      error = setPreference(*preferences.store(), call, &answer);
    } else if (action == "GET"_uc) {
      error = getPreference(*preferences.store(), call, &answer, &stored, &storedAnswer);
    } else {
      // The dialog waits for the user; the lock is never held while it does.
      preferences.release();
      // pluginAppPrefs takes the preferences for itself, before and after the dialog, so they must
      // have been released by now.
      error = pluginAppPrefs(call.option);
      answer = "Configuration dialog shown."_uc;
      if (!call.option.empty())
        answer += " (Initial tab: "_uc + call.option + ")"_uc;
    }
  }
  // On an error *result stays untouched, and an answer that was already filled in is dropped.
  if (!error.empty()) {
    logLine(__LINE__, error);
    return error;
  }
  if (result != nullptr) {
    if (storedAnswer) {
      result->copyFromVariable(stored);
    } else {
      // Clears what the caller's variable held before it becomes a string; the branch above keeps
      // the stored type instead.
      result->clear(false);
      result->setType(varTypeString);
      result->mutableStringValue() = answer;
    }
  }
  // A stored list is kept out of the debug log. A password reaches this point only as the mask or
  // as empty text.
  if (!storedAnswer || stored.type() != varTypeList)
    logLine(__LINE__, storedAnswer ? stored.variableAsString(lineEndingCR) : answer);
  return ucstring();
}

ucstring pluginAppPrefs(const ucstring &tabName) {
  // Refused before the store or the dialog is touched: product 2 passes, 3 and above do not.
  if (constTbProduct() >= kFirstServerProduct)
    return ucstringFromUTF8CStr(
        "You cannot open the Configuration Dialog with this Tabrix Product (Server, "
        "Web Gate Engine).");
  // Only this first reading reloads the store; the second takes the value as it stands after the
  // dialog.
  const bool addHelpBefore = currentAddHelp(true, "");
  ConfigurationDialog dialog;
  dialog.show(&tabName);
  if (currentAddHelp(false, "(2)") != addHelpBefore)
    registerFunctionsAgain();
  return dialog.saveFailure();
}
