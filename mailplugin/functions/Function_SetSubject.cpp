// Mailvane_SetSubject: sets, extends or clears the message's subject.
#include "mailplugin/functions/Function_SetSubject.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Builds the subject in two moves, an optional clear followed by an add, so that replacing and
// extending share one path. The function and the step both arrive here through runFamilyCallback
// and go on to setSubjectImp. A session without a message is the one case that returns an error;
// an empty subject is a valid request whose meaning depends on "Append".
ucstring runSetSubject(FamilyCall &call) {
  return setSubjectImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setSubjectFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetSubject",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Subject", "Append"},
                                       .implementationName = "setSubjectImp",
                                       .implementation = runSetSubject};
  return callback;
}

// The step has no Append: it always replaces.
const FamilyCallback &setSubjectScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Set Subject",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Subject"},
                                       .implementationName = "setSubjectImp",
                                       .implementation = runSetSubject};
  return callback;
}

} // namespace

ucstring setSubjectImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  // No trimming is done here, so spaces at either end of the text are left in place.
  const ucstring subject = parameterText(parameters, "Subject");
  const bool append = parameterFlag(parameters, "Append");
  // The clear has to come before the empty test, since an empty subject without Append relies on
  // it.
  if (!append)
    message->clearSubject();
  if (subject.empty()) {
    // Appending nothing leaves the subject as it was, and says so as the recipient lists do.
    setTextResult(result, append ? "Nothing to Append."_uc : "Subject Cleared."_uc);
    return ucstring();
  }
  // Without Append the subject was cleared above, so adding to it amounts to setting it.
  message->addToSubject(subject);
  // The report repeats the piece just passed in, not the whole subject after an append, and says
  // "Added" when replacing too.
  setTextResult(result, "Added to Subject: "_uc + subject);
  return ucstring();
}

// The function id is ignored, as the description chosen here already settles which function is
// running.
tbx::errcode SetSubjectFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setSubjectFunction(), environment, parameters, result);
}

tbx::errcode SetSubjectScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setSubjectScriptStep(), environment, parameters, result);
}
