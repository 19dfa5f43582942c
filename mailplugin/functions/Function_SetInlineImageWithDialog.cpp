// Mailvane_SetInlineImageWithDialog and its step over the one-file open panel; "Type" is read
// and selects nothing, the HTML list being the only one.
#include "mailplugin/functions/Function_SetInlineImageWithDialog.h"

#include "mailplugin/functions/FileChoicePanel.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/Function_SetInlineImage.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Lets the user pick one image in a panel and puts it in the message's HTML inline-image list.
// Both descriptions lead through this runner to setInlineImageWithDialogImp, which fetches the
// message, clears the list unless "Append" is set, shows the panel and adds the choice. That order
// decides what a cancelled panel leaves behind: an empty list without Append, the earlier images
// with it.
ucstring runSetInlineImageWithDialog(FamilyCall &call) {
  return setInlineImageWithDialogImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setInlineImageWithDialogFunction() {
  // Type is an ordinary named parameter here, whereas the step offers it as a list.
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetInlineImageWithDialog",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Type", "StartPath", "Prompt", "Append"},
                                       .implementationName = "setInlineImageWithDialogImp",
                                       .implementation = runSetInlineImageWithDialog};
  return callback;
}

// The step's error prefix has always read "Add Line Image With Dialog"; it has no Append.
const FamilyCallback &addInlineImageFromDialogScriptStep() {
  // The shared list choice names position 0, so the names skip it, and StartPath and Prompt follow
  // at positions 1 and 2.
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Line Image With Dialog",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "StartPath", "Prompt"},
                                       .listChoices = {inlineImageTypeChoice()},
                                       .implementationName = "setInlineImageWithDialogImp",
                                       .implementation = runSetInlineImageWithDialog};
  return callback;
}

} // namespace

ucstring setInlineImageWithDialogImp(PluginVariables *session, const HLXVariableArray &parameters,
                                     HLXVariable *result) {
  ucstring error;
  // Without a message the call ends here, before the user is asked for anything.
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;
  if (!parameterFlag(parameters, "Append"))
    message->clearInlineImages(inlineImageHTML);
  HLXFileRef chosen;
  // StartPath and Prompt are not read in this method; they reach the panel inside the parameters
  // passed on. chosen is used only after a true return.
  if (!chooseOneFileInPanel(parameters, &chosen)) {
    setTextResult(result, "No Inline Image Added: Dialog Canceled."_uc);
    return ucstring();
  }
  // The message gets the path in the stored style and the report gets it in POSIX style, so the
  // reported text need not equal the list entry.
  message->addToInlineImages(inlineImageHTML, chosen.pathAsString(pathStyleStored, true));
  setTextResult(result, "Added Inline Image: "_uc + chosen.pathAsString(pathStylePOSIX, true));
  return ucstring();
}

tbx::errcode SetInlineImageWithDialogFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                                      const tbx::DataVect &parameters,
                                                      tbx::Data &result) {
  return runFamilyCallback(setInlineImageWithDialogFunction(), environment, parameters, result);
}

tbx::errcode AddInlineImageFromDialogScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                        const tbx::DataVect &parameters,
                                                        tbx::Data &result) {
  return runFamilyCallback(addInlineImageFromDialogScriptStep(), environment, parameters, result);
}
