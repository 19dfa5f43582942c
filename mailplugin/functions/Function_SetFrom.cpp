// Mailvane_SetFrom: sets, or clears, the message's sender.
#include "mailplugin/functions/Function_SetFrom.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The plug-in function and the script step are each described by a static FamilyCallback, which
// goes to runFamilyCallback together with the host's arguments. Both descriptions name runSetFrom,
// so both end in setFromImp. There the session's message is fetched, the From text is cleaned as a
// single address, and the sender is stored or cleared. A returned text carries a failure, while
// success returns an empty string and leaves its report in the result.
ucstring runSetFrom(FamilyCall &call) {
  return setFromImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setFromFunction() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetFrom",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"From"},
                                       .implementationName = "setFromImp",
                                       .implementation = runSetFrom};
  return callback;
}

// The step reports an invalid sender in its result but does not stop the script.
const FamilyCallback &setFromScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Set From",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"From"},
                                       .implementationName = "setFromImp",
                                       .implementation = runSetFrom,
                                       .stepFailureCode = 0};
  return callback;
}

} // namespace

ucstring setFromImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  // The sender is one address: a comma or semicolon in it is never a separator.
  const ucstring from = replaceSmartQuotes(stringTrim(parameterText(parameters, "From")));
  // The text is trimmed before this test, so a From of only spaces clears the sender and is not an
  // error.
  if (from.empty()) {
    message->clearFrom();
    setTextResult(result, "From Cleared."_uc);
    return ucstring();
  }
  ucstring cleaned;
  ucstring rejected;
  cleanOneEmailAddress(from, &cleaned, &rejected);
  if (cleaned.empty()) {
    // An earlier sender does not survive a bad one: the message is left with none, and the
    // returned text says so.
    message->clearFrom();
    return "Invalid From: "_uc + rejected + "; From Cleared."_uc;
  }
  // The cleaned form is what gets stored and reported, so the report can differ from what the
  // script passed.
  message->setFrom(cleaned);
  setTextResult(result, "From Set to: "_uc + cleaned);
  return ucstring();
}

// The function id goes unused because this callback serves one function, whose description is
// fixed here.
tbx::errcode SetFromFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setFromFunction(), environment, parameters, result);
}

tbx::errcode SetFromScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setFromScriptStep(), environment, parameters, result);
}
