// Mailvane_SetAttachmentWithDialog and its step over the one-file open panel.
#include "mailplugin/functions/Function_SetAttachmentWithDialog.h"

#include "mailplugin/functions/FileChoicePanel.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Lets the user pick one file in an open panel and attaches it to the session's message. The
// function and the script step each declare a FamilyCallback with this adapter as its
// implementation, so they end in the same setAttachmentWithDialogImp and differ in kind, name and
// the Append parameter. That method finds the message, empties the list unless Append is set,
// shows the panel and then adds the chosen path.
ucstring runSetAttachmentWithDialog(FamilyCall &call) {
  return setAttachmentWithDialogImp(call.session, call.parameters, &call.result);
}

// The declaration is built on the first call and the same object serves later calls. The order of
// the names is the order of the caller's arguments.
const FamilyCallback &setAttachmentWithDialogFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetAttachmentWithDialog",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"StartPath", "Prompt", "Append"},
                                       .implementationName = "setAttachmentWithDialogImp",
                                       .implementation = runSetAttachmentWithDialog};
  return callback;
}

// The step has no Append: every run replaces the list.
const FamilyCallback &addAttachmentFromDialogScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Attachment From Dialog",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"StartPath", "Prompt"},
                                       .implementationName = "setAttachmentWithDialogImp",
                                       .implementation = runSetAttachmentWithDialog};
  return callback;
}

} // namespace

ucstring setAttachmentWithDialogImp(PluginVariables *session, const HLXVariableArray &parameters,
                                    HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;
  if (!parameterFlag(parameters, "Append"))
    message->clearAttachments();
  HLXFileRef chosen;
  // StartPath and Prompt are not read here; the whole array goes to the panel helper. By now a
  // replacing run has emptied the list, and a cancel does not bring it back.
  if (!chooseOneFileInPanel(parameters, &chosen))
    return "Dialog Canceled."_uc;
  // The message is given the path in the stored style, while the result text shows the same file
  // in POSIX style.
  message->addToAttachments(chosen.pathAsString(pathStyleStored, true));
  setTextResult(result, "Added Attachment: "_uc + chosen.pathAsString(pathStylePOSIX, true));
  return ucstring();
}

tbx::errcode SetAttachmentWithDialogFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                                     const tbx::DataVect &parameters,
                                                     tbx::Data &result) {
  return runFamilyCallback(setAttachmentWithDialogFunction(), environment, parameters, result);
}

tbx::errcode AddAttachmentFromDialogScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                       const tbx::DataVect &parameters,
                                                       tbx::Data &result) {
  return runFamilyCallback(addAttachmentFromDialogScriptStep(), environment, parameters, result);
}
