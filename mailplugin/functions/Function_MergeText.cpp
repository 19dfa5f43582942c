// Mailvane_MergeText and its step: the message model's merge over the caller's lines.
#include "mailplugin/functions/Function_MergeText.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/MergeFields.h"

namespace {

// Replaces the merge fields in text supplied by the caller, without touching a message or even
// needing a session. The function and the step differ only in their descriptors: both callbacks go
// through runFamilyCallback to this adapter, which passes on the calling environment, since the
// fields are evaluated in it.
ucstring runMergeText(FamilyCall &call) {
  return mergeTextImp(call.environment, call.parameters, &call.result);
}

const FamilyCallback &mergeTextFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "MergeText",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Text"},
                                       .implementationName = "mergeTextImp",
                                       .implementation = runMergeText};
  return callback;
}

// The step has its own display name but lists the same "Text" parameter as the function.
// mergeTextImp looks the value up by that name, so the name has to match in both descriptors and
// in the lookup.
const FamilyCallback &mergeTextScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Merge Text",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Text"},
                                       .implementationName = "mergeTextImp",
                                       .implementation = runMergeText};
  return callback;
}

} // namespace

ucstring mergeTextImp(const tbx::ExprEnv &environment, const HLXVariableArray &parameters,
                      HLXVariable *result) {
  // A local list, because mergeText replaces the fields in place and the parameters are const
  // here.
  ucstringlist lines = parameterLines(parameters, "Text");
  mergeText(&lines, environment);
  // The answer goes back as a list, in the same form mergeText left it, and the empty return
  // reports success even when a field could not be evaluated.
  setListResult(result, lines);
  return ucstring();
}

tbx::errcode MergeTextFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(mergeTextFunction(), environment, parameters, result);
}

tbx::errcode MergeTextScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(mergeTextScriptStep(), environment, parameters, result);
}
