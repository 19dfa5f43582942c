// The callback frame of the e-mail functions and script steps.
#include "mailplugin/functions/FunctionFamily.h"

#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/FunctionFrame.h"

namespace {

// Naming never fails: a position the caller did not supply is simply left out, also when a
// variable that a member added before naming stands there.
void nameParameters(const FamilyCallback &callback, HLXVariableArray &parameters,
                    uint64_t suppliedCount) {
  // The shorter of the two counts ends the loop: with the names Host and Port and one supplied
  // value, only index 0 is named and Port stays absent for the lookups by name.
  for (uint64_t index = 0; index < callback.parameterNames.size() && index < suppliedCount;
       ++index) {
    if (callback.parameterNames[index] != nullptr)
      parameters.setNameOfVariableAtIndex(ucstringFromUTF8CStr(callback.parameterNames[index]),
                                          index, false);
  }
  for (const FixedIntegerValue &fixed : callback.fixedValues)
    parameters.addIntegerVariable(ucstringFromUTF8CStr(fixed.name), fixed.value, false);
  for (const StepListChoice &choice : callback.listChoices) {
    // The default stands unless an item's number matches. For items 1 "To" and 2 "CC" with default
    // "To", a 2 gives "CC", while a 7 or a missing position gives "To". The text is added as a
    // further variable, and the number keeps its own position. If two items shared a number, the
    // later would win.
    const char *text = choice.defaultText;
    HLXVariableList::const_iterator chosen;
    if (parameters.variableAtIndex(choice.position, &chosen)) {
      const int64_t number = chosen->variableAsInteger();
      for (const StepListItem &item : choice.items) {
        if (item.number == number)
          text = item.text;
      }
    }
    parameters.addStringVariable(ucstringFromUTF8CStr(choice.parameterName),
                                 ucstringFromUTF8CStr(text), false);
  }
}

ucstring runImplementation(const FamilyCallback &callback, FamilyCall &call) {
  // A member without an implementation name traces itself.
  if (debugMode() == debugModeOff || *callback.implementationName == '\0')
    return callback.implementation(call);
  std::unique_ptr<FunctionDebug> trace =
      std::make_unique<FunctionDebug>(callback.sourceFile, __LINE__, callback.implementationName);
  const ucstring error = callback.implementation(call);
  if (!error.empty())
    trace->output(__LINE__, error);
  else if (call.result.type() != varTypeList)
    trace->output(__LINE__, call.result.variableAsString(lineEndingCR));
  return error;
}

tbx::errcode finish(const FamilyCallback &callback, const ucstring &error, HLXVariable &value,
                    tbx::Data &result, const tbx::DataVect &parameters) {
  // Only success skips the epilogue. After an error even a member that writes its own host result
  // goes through it, to get the prefixed error text.
  if (error.empty() && callback.writesHostResult)
    return 0;
  if (callback.kind == CallbackKind::function)
    return finishFunction(callback.name, error, value, result, parameters);
  return finishScriptStep(callback.name, error, value, result, parameters,
                          callback.stepFailureCode);
}

} // namespace

tbx::errcode runFamilyCallback(const FamilyCallback &callback, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result) {
  try {
    HLXVariable value;
    HLXVariableArray parameterList;
    PluginVariablesHandle session;
    ucstring error = functionBegin(&session, environment, parameters,
                                   callback.withoutParameterList ? nullptr : &parameterList);
    // The call holds references to the locals above, so an implementation must not keep it beyond
    // its return.
    FamilyCall call{session.get(), environment, parameters, parameterList, value, result};
    if (error.empty() && callback.beforeNaming != nullptr)
      error = callback.beforeNaming(call);
    if (error.empty()) {
      // The host's own count is passed, not the array's, because beforeNaming may already have
      // added variables that must not take a positional name. A refusal skips both naming and the
      // implementation but still reaches finish.
      nameParameters(callback, parameterList, parameters.Size());
      error = runImplementation(callback, call);
    }
    return finish(callback, error, value, result, parameters);
  } catch (...) {
    if (callback.kind == CallbackKind::function)
      return functionUnhandledException(result, callback.sourceFile);
    return scriptStepUnhandledException(result, callback.sourceFile, callback.stepFailureCode);
  }
}

ucstring parameterText(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  // The iterator is read only after a successful lookup; an absent name returns first.
  if (!parameters.variableWithName(ucstringFromUTF8CStr(name), &position))
    return ucstring();
  return position->variableAsString(lineEndingCR);
}

bool hasParameter(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  return parameters.variableWithName(ucstringFromUTF8CStr(name), &position);
}

ucstringlist parameterLines(const HLXVariableArray &parameters, const char *name) {
  ucstringlist lines;
  HLXVariableList::const_iterator position;
  if (parameters.variableWithName(ucstringFromUTF8CStr(name), &position))
    position->copyVariableToList(&lines);
  return lines;
}

// An absent name stops at the first operand, so the unset iterator is not read. A parameter that
// is present but false gives the same answer as an absent one; hasParameter tells them apart.
bool parameterFlag(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  return parameters.variableWithName(ucstringFromUTF8CStr(name), &position) &&
         position->variableAsBoolean();
}
