// Mailvane_SetInlineImage and its two steps: the function and the container step turn their
// image parameter into file entries first, with GIF and PNG data kept as it is and any other
// image written as JPEG; the plain step takes its text as it stands.
#include "mailplugin/functions/Function_SetInlineImage.h"

#include "mailplugin/functions/ParameterFiles.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Three entry points fill the message's HTML inline-image list through one implementation. They
// differ in how the "Images" parameter comes about: two descriptions carry a beforeNaming hook
// that calls addParameterFiles, and the third gives that name to its second parameter directly.
// From there runSetInlineImage passes the named parameters to setInlineImageImp, which clears the
// list unless "Append" is set and then adds the lines.
ucstring runSetInlineImage(FamilyCall &call) {
  return setInlineImageImp(call.session, call.parameters, &call.result);
}

// The function takes its image at position 0, ahead of Type and Append.
ucstring firstParameterAsImages(FamilyCall &call) {
  return addParameterFiles(call, 0, true, "Images");
}

// Position 0 of the container step is the Type list, so its image is at position 1.
ucstring secondParameterAsImages(FamilyCall &call) {
  return addParameterFiles(call, 1, true, "Images");
}

const FamilyCallback &setInlineImageFunction() {
  // The nullptr leaves position 0 without a name because the hook supplies that parameter's
  // content as "Images".
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetInlineImage",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "Type", "Append"},
                                       .implementationName = "setInlineImageImp",
                                       .implementation = runSetInlineImage,
                                       .beforeNaming = firstParameterAsImages};
  return callback;
}

// The steps have no Append: every run replaces the list.
const FamilyCallback &addInlineImageScriptStep() {
  // Position 0 is named by the list choice, hence the nullptr; the text at position 1 becomes
  // "Images" with no hook involved.
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Inline Image",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "Images"},
                                       .listChoices = {inlineImageTypeChoice()},
                                       .implementationName = "setInlineImageImp",
                                       .implementation = runSetInlineImage};
  return callback;
}

const FamilyCallback &addInlineImageFromContainerScriptStep() {
  // There are no parameterNames: the list choice names position 0, and the hook deals with
  // position 1. Changing the order of the step's parameters means changing the hook's index too.
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Inline Image From Container",
                                       .sourceFile = __FILE__,
                                       .listChoices = {inlineImageTypeChoice()},
                                       .implementationName = "setInlineImageImp",
                                       .implementation = runSetInlineImage,
                                       .beforeNaming = secondParameterAsImages};
  return callback;
}

} // namespace

// The dialog step uses this choice as well, so a change here alters both kinds of step. The
// default text matches the text of the one item.
StepListChoice inlineImageTypeChoice() {
  return StepListChoice{
      .position = 0, .parameterName = "Type", .defaultText = "HTML", .items = {{0, "HTML"}}};
}

ucstring setInlineImageImp(PluginVariables *session, const HLXVariableArray &parameters,
                           HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  const ucstringlist lines = parameterLines(parameters, "Images");
  const bool append = parameterFlag(parameters, "Append");
  // Clearing comes before the lines are examined, so blank "Images" without Append is the way to
  // empty the list.
  if (!append)
    message->clearInlineImages(inlineImageHTML);
  // Blank input is no error: with Append the list is still as it was, and without it the list has
  // just been emptied.
  if (stringlistIsBlank(lines)) {
    setTextResult(result, append ? "No Inline Images to Append"_uc : "Inline Images Cleared."_uc);
    return ucstring();
  }
  message->addToInlineImages(inlineImageHTML, lines);
  // The report covers the lines of this call, not the earlier images that Append kept.
  setAddedEntriesResult(result, "Added Inline Image: ", "Added Inline Images:", lines);
  return ucstring();
}

tbx::errcode SetInlineImageFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setInlineImageFunction(), environment, parameters, result);
}

tbx::errcode AddInlineImageScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addInlineImageScriptStep(), environment, parameters, result);
}

tbx::errcode AddInlineImageFromContainerScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                           const tbx::DataVect &parameters,
                                                           tbx::Data &result) {
  return runFamilyCallback(addInlineImageFromContainerScriptStep(), environment, parameters,
                           result);
}
