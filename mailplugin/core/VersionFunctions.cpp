// The version functions, the version step and the Append and Assign constants.
#include "mailplugin/core/VersionFunctions.h"

#include <cstdio>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/FunctionFrame.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Answers version queries and the two constants by way of host callbacks. Each version callback
// opens with functionBegin, runs an implementation only if that gave no error, and closes with the
// finishing call that receives both the error and the value. The option decides whether versionImp
// answers the long text, the padded number, or hands the call to the preferences service. The long
// text and the number parts are separate constants, so a version change has to touch both.
const char kVersionText[] = "Mailvane Plus v.6.0.0 (HLX Core v.6.0.0)";
constexpr int kVersionParts[4] = {6, 0, 0, 0};

// Logs the error if there is one, otherwise the result, and skips list results. The line comes
// from the caller, so the trace points at the place that produced the result. With debugging off
// it returns before any value is turned into text.
void logResult(uint32_t line, const HLXVariable &result, const ucstring &error) {
  if (debugMode() == debugModeOff)
    return;
  if (!error.empty())
    debugOutput(__FILE__, line, error);
  else if (result.type() != varTypeList)
    debugOutput(__FILE__, line, result.variableAsString(lineEndingCR));
}

ucstring configure(const tbx::ExprEnv &environment, const HLXVariableArray &parameters,
                   HLXVariable *result) {
  // The configure entry is a pointer that may be unset; the test turns that case into an error
  // text instead of a call through null.
  if (!pluginPreferencesCalls().configure)
    return "The configuration is not available."_uc;
  return pluginPreferencesCalls().configure(environment, parameters, result);
}

} // namespace

void versionNumberImp(HLXVariable *result) {
  std::string number;
  for (int part : kVersionParts) {
    // Each part is padded to two digits by keeping the last two characters: 6 gives "006" and then
    // "06", while 12 gives "0012" and then "12". A part must stay below 100, since 100 would be
    // cut to "00".
    const std::string padded = "00" + std::to_string(part);
    number += padded.substr(padded.size() - 2);
  }
  result->clear(false);
  result->setType(varTypeString);
  result->mutableStringValue() = ucstringFromString(number);
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__, number);
}

ucstring versionImp(PluginVariables *, const tbx::ExprEnv &environment,
                    const HLXVariableArray &parameters, HLXVariable *result) {
  ucstring error;
  ucstring option;
  HLXVariableList::const_iterator position;
  // The iterator is read only after the lookup has succeeded. Without an "Option" parameter the
  // option stays empty and the last branch answers the version text.
  if (parameters.variableWithName("Option"_uc, &position))
    option = stringNormalize(position->variableAsString(lineEndingCR));

  if (option == "ABOUT"_uc || option == "CONFIGURE"_uc) {
    // A new list is passed on, so other parameters of the caller are not forwarded. ABOUT puts its
    // keyword in as "Option"; CONFIGURE passes the list empty.
    HLXVariableArray configureParameters;
    if (option == "ABOUT"_uc)
      configureParameters.addStringVariable("Option"_uc, "ABOUT"_uc);
    error = configure(environment, configureParameters, result);
  } else if (option == "SET"_uc || option == "GET"_uc) {
    // The caller's list is const, so a copy gets the names. The option keeps position 0, while
    // positions 1 and 2 become "PrefName" and "PrefValue", the preference and the value that goes
    // with it.
    HLXVariableArray configureParameters(parameters);
    configureParameters.setNameOfVariableAtIndex("PrefName"_uc, 1, false);
    configureParameters.setNameOfVariableAtIndex("PrefValue"_uc, 2, false);
    error = configure(environment, configureParameters, result);
  } else if (option == "AUTO UPDATE"_uc || option == "AUTOUPDATE"_uc || option == "NUMBER"_uc) {
    versionNumberImp(result);
  } else {
    // Every other option lands here, including an empty or unknown one, and gets the version text
    // rather than an error.
    result->clear(false);
    result->setType(varTypeString);
    result->mutableStringValue() = ucstringFromUTF8CStr(kVersionText);
  }
  logResult(__LINE__, *result, error);
  return error;
}

tbx::errcode PluginConstantCallback(int16_t functionId, const tbx::ExprEnv &,
                                    const tbx::DataVect &parameters, tbx::Data &result) {
  try {
    HLXVariable value;
    // Append answers 1 and Assign answers 0. Any other id leaves the value as constructed, and
    // functionEnd still runs.
    if (functionId == kFunctionIdAppend || functionId == kFunctionIdAssign) {
      value.setType(varTypeInteger);
      value._setIntegerValue(functionId == kFunctionIdAppend ? 1 : 0);
    }
    functionEnd(value, result, parameters);
    return 0;
  } catch (...) {
    return functionUnhandledException(result);
  }
}

tbx::errcode VersionFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  // The catch-all keeps an exception from the body from travelling on into the host; it becomes an
  // error code instead.
  try {
    HLXVariable value;
    HLXVariableArray parameterList;
    PluginVariablesHandle variables;
    ucstring error = functionBegin(&variables, environment, parameters, &parameterList);
    if (error.empty()) {
      // versionImp looks the option up by name, so the first position has to be named before the
      // call.
      parameterList.setNameOfVariableAtIndex("Option"_uc, 0, false);
      error = versionImp(variables.get(), environment, parameterList, &value);
    }
    return finishFunction("Version", error, value, result, parameters);
  } catch (...) {
    return functionUnhandledException(result);
  }
}

tbx::errcode VersionNumberFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  try {
    HLXVariable value;
    // The null arguments ask for neither plug-in variables nor a parameter list, as the number
    // depends on neither.
    const ucstring error = functionBegin(nullptr, environment, parameters, nullptr);
    if (error.empty())
      versionNumberImp(&value);
    return finishFunction("VersionNumber", error, value, result, parameters);
  } catch (...) {
    return functionUnhandledException(result);
  }
}

tbx::errcode VersionScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  try {
    HLXVariable value;
    HLXVariableArray parameterList;
    PluginVariablesHandle variables;
    ucstring error = functionBegin(&variables, environment, parameters, &parameterList);
    if (error.empty()) {
      HLXVariableList::const_iterator numberOnly;
      // A true first parameter asks for the number only. If it is absent or false, versionImp
      // runs; unlike the function callback, this one does not name any position before that call.
      if (parameterList.variableAtIndex(0, &numberOnly) && numberOnly->variableAsBoolean())
        versionNumberImp(&value);
      else
        error = versionImp(variables.get(), environment, parameterList, &value);
    }
    return finishScriptStep("Version", error, value, result, parameters);
  } catch (...) {
    return scriptStepUnhandledException(result);
  }
}
