// The common call frame of the external functions and script steps.
#include "mailplugin/core/FunctionFrame.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Frames a call from the host: functionBegin obtains the session record, refreshes the preferences
// and converts the host's arguments into HLXVariables, and the finish functions turn the outcome
// back into host data. finishFunction and finishScriptStep both pass a good value to functionEnd,
// which picks the host type by the value's own type. They differ on failure: a function answers 0
// with the error as its text result, while a script step answers the failure code given by its
// caller. The two exception functions follow the same split, with a fixed text.
constexpr int32_t kFrameLockTimeoutMilliseconds = 10000;
constexpr int32_t kFixedPointPrecision = 16;

// The locale results are written in: the first argument's, else the current one.
tbx::LocaleUniquePtr resultLocale(const tbx::DataVect &parameters) {
  // Starts as the current locale, so a call without arguments never reaches At(0).
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  if (!parameters.IsEmpty())
    *locale = parameters.At(0).GetLocale();
  return locale;
}

// The length counts 16-bit units, not characters: "a" followed by an emoji outside the basic plane
// is passed as 3. nativeType sets what the text stands for, so digits can be written as a number.
void writeText(const ucstring &text, const tbx::Locale &locale, tbx::Data &result,
               int32_t nativeType) {
  tbx::TextUniquePtr hostText;
  hostText->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(text.data()),
                                    static_cast<uint32_t>(text.size()));
  result.SetAsText(*hostText, locale, nativeType);
}

void writeUnhandled(const char *text, tbx::Data &result, const char *sourceFile) {
  if (debugMode() != debugModeOff) {
    debugOutput(sourceFile != nullptr ? sourceFile : __FILE__, __LINE__, std::string(text));
    logCallStack();
  }
  try {
    // No arguments are at hand here, so the current locale is used rather than that of the first
    // one.
    tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
    writeText(ucstringFromUTF8CStr(text), *locale, result, tbx::Data::kTypeText);
  } catch (...) {
    // The host cannot take even the error text; the call's answer still tells of the failure.
  }
}

} // namespace

// One object shared by the whole plug-in, built on first use. Its refresh member may be unset, and
// functionBegin tests it before calling.
PluginPreferencesCalls &pluginPreferencesCalls() {
  static PluginPreferencesCalls calls;
  return calls;
}

ucstring functionBegin(PluginVariablesHandle *variables, const tbx::ExprEnv &environment,
                       const tbx::DataVect &parameters, HLXVariableArray *parameterList) {
  PluginVariablesHandle record;
  ucstring error =
      pluginVariablesForSession(&environment, &record, true, kFrameLockTimeoutMilliseconds);
  if (!error.empty())
    return error;
  // Handed over before the configuration lock is tried, so the caller has the session record even
  // when a later step returns an error.
  if (variables != nullptr)
    *variables = record;

  // Held until the function returns, so the lookup, the refresh and the argument conversion all
  // run under it. This wait has its own 10000 ms limit, apart from the one passed for the session
  // record.
  PluginConfigLockGuard lock(kFrameLockTimeoutMilliseconds);
  if (!lock.held())
    return "Could not get Plugin Config Lock: "_uc + lock.error();
  HLXVariableList::const_iterator position;
  error = getPluginConfigVar("PluginPrefs"_uc, &position);
  if (!error.empty())
    return "Could not get PluginPrefs Config Var: "_uc + error;
  // The configuration variable carries the address of the PluginPrefs object as an integer; 0 is
  // therefore a null pointer and is refused below.
  auto *preferences =
      reinterpret_cast<PluginPrefs *>(static_cast<intptr_t>(position->integerValue()));
  if (preferences == nullptr)
    return "PluginPrefs Config Var is NULL."_uc;
  if (pluginPreferencesCalls().refresh)
    pluginPreferencesCalls().refresh(preferences);

  // Arguments are appended in call order to whatever the list already holds. Every error return
  // lies above, so a failed begin adds nothing.
  if (parameterList != nullptr) {
    for (uint32_t index = 0; index < parameters.Size(); ++index) {
      HLXVariable working;
      record->parameter.extract(parameters.At(index), &working);
      parameterList->addVariable(working);
    }
  }
  return ucstring();
}

// Expects a value whose type has been set: a type without a case of its own yields the error text
// of the default branch, not an empty result.
void functionEnd(const HLXVariable &value, tbx::Data &result, const tbx::DataVect &parameters) {
  tbx::LocaleUniquePtr locale = resultLocale(parameters);
  switch (value.type()) {
  case varTypeString:
  case varTypeArray: {
    const ucstring text = value.variableAsString(lineEndingCR);
    // Empty text leaves the result untouched instead of writing an empty string into it.
    if (!text.empty())
      writeText(text, *locale, result, tbx::Data::kTypeText);
    break;
  }
  case varTypeInteger: {
    tbx::FixPtUniquePtr number(0, kFixedPointPrecision);
    // Below 17.0 only the low 32 bits are passed on: 4294967301 (2^32 + 5) arrives as 5.
    if (envIsTb_17_0_Plus())
      number->AssignInt64(value.integerValue());
    else
      number->AssignInt(static_cast<int32_t>(static_cast<uint32_t>(value.integerValue())));
    result.SetAsNumber(*number, tbx::Data::kTypeNumber);
    break;
  }
  case varTypeFloat: {
    tbx::FixPtUniquePtr number(0, kFixedPointPrecision);
    number->AssignDouble(value.floatValue());
    result.SetAsNumber(*number, tbx::Data::kTypeNumber);
    break;
  }
  case varTypeFloatString: {
    // The digits go to the host as text marked as a number, so they are not rounded through a
    // double as in the case above. An empty string becomes "0".
    const ucstring text = value.stringValue().empty() ? "0"_uc : value.stringValue();
    writeText(text, *locale, result, tbx::Data::kTypeNumber);
    break;
  }
  case varTypeList: {
    tbx::TextUniquePtr text;
    ucstringlistToTBXText(value.listValue(), *text);
    result.SetAsText(*text, *locale, tbx::Data::kTypeText);
    break;
  }
  case varTypeDate: {
    const HLXDateTimeComponents date = value.timestampValue().decodeDate();
    tbx::DateTimeUniquePtr dateTime;
    dateTime->SetNormalizedDate(static_cast<int16_t>(date.month), static_cast<int16_t>(date.day),
                                static_cast<int16_t>(date.year));
    result.SetAsDate(*dateTime, tbx::Data::kTypeDate);
    break;
  }
  case varTypeTime: {
    const HLXDateTimeComponents time = value.timestampValue().decodeTime();
    tbx::DateTimeUniquePtr dateTime;
    // The last argument is the fraction of a second in microseconds: 250 milliseconds are passed
    // as 250000.
    dateTime->SetNormalizedTime(time.hour, static_cast<int16_t>(time.minute),
                                static_cast<int16_t>(time.second),
                                static_cast<int32_t>(time.millisecond) * 1000);
    result.SetAsTime(*dateTime, tbx::Data::kTypeTime);
    break;
  }
  case varTypeTimestamp: {
    const HLXDateTimeComponents moment = value.timestampValue().decodeDateTime();
    // The same object takes the date and then the time, so the timestamp carries both halves.
    tbx::DateTimeUniquePtr dateTime;
    dateTime->SetNormalizedDate(static_cast<int16_t>(moment.month),
                                static_cast<int16_t>(moment.day),
                                static_cast<int16_t>(moment.year));
    dateTime->SetNormalizedTime(moment.hour, static_cast<int16_t>(moment.minute),
                                static_cast<int16_t>(moment.second),
                                static_cast<int32_t>(moment.millisecond) * 1000);
    result.SetAsTimeStamp(*dateTime, tbx::Data::kTypeTimeStamp);
    break;
  }
  default: {
    static const char kNoResult[] = "ERROR: Plugin Function did not set a result.";
    if (debugMode() != debugModeOff)
      debugOutput(__FILE__, __LINE__, std::string(kNoResult));
    writeText(ucstringFromUTF8CStr(kNoResult), *locale, result, tbx::Data::kTypeText);
    break;
  }
  }
}

// Unlike the string case of functionEnd, this writes the text even when it is empty.
void functionEndError(const ucstring &error, tbx::Data &result, const tbx::DataVect &parameters) {
  tbx::LocaleUniquePtr locale = resultLocale(parameters);
  writeText(error, *locale, result, tbx::Data::kTypeText);
}

tbx::errcode finishFunction(const char *functionName, const ucstring &error, HLXVariable &value,
                            tbx::Data &result, const tbx::DataVect &parameters) {
  if (!error.empty()) {
    // The error replaces whatever the function had put in value, and the string type sends it
    // through the text case of functionEnd. For a function named "F" and the error "no session",
    // the result reads "ERROR: F: no session".
    value.clear(false);
    value.setType(varTypeString);
    value.mutableStringValue() =
        "ERROR: "_uc + ucstringFromUTF8CStr(functionName) + ": "_uc + error;
  }
  functionEnd(value, result, parameters);
  return 0;
}

tbx::errcode finishScriptStep(const char *stepName, const ucstring &error, const HLXVariable &value,
                              tbx::Data &result, const tbx::DataVect &parameters,
                              tbx::errcode failureCode) {
  // On an error the value is ignored and stays unchanged; only the message reaches the result.
  if (!error.empty()) {
    functionEndError("Mailvane Plus "_uc + ucstringFromUTF8CStr(stepName) + ": "_uc + error, result,
                     parameters);
    return failureCode;
  }
  functionEnd(value, result, parameters);
  return 0;
}

tbx::errcode functionUnhandledException(tbx::Data &result, const char *sourceFile) {
  writeUnhandled("ERROR: Plug-in Function caught an unhandled exception.", result, sourceFile);
  return 0;
}

tbx::errcode scriptStepUnhandledException(tbx::Data &result, const char *sourceFile,
                                          tbx::errcode failureCode) {
  writeUnhandled("Mailvane Plus: Plug-in Function caught an unhandled exception.", result,
                 sourceFile);
  return failureCode;
}
