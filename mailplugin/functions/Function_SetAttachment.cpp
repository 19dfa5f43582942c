// Mailvane_SetAttachment and its two steps: the function and the container step turn their
// parameter into file entries first; the plain step takes its text as it stands, so a missing
// file shows only when the message is sent. An item that is not a regular file is refused at once.
#include "mailplugin/functions/Function_SetAttachment.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/ParameterFiles.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Sets or extends the message's attachment list from one parameter, for a function and two script
// steps that share setAttachmentImp. What differs is the preparation: two of the descriptors carry
// a beforeNaming hook that turns the first parameter into file entries, while the third names its
// parameter directly. Either way setAttachmentImp reads its lines under the name "Attachments". It
// checks them all before it changes the list, so a refused item leaves the earlier attachments in
// place.
ucstring runSetAttachment(FamilyCall &call) {
  return setAttachmentImp(call.session, call.parameters, &call.result);
}

// Works on the parameter at position 0 and supplies the name "Attachments", the one
// setAttachmentImp looks up. If the two names differed, the files would not be found there.
ucstring firstParameterAsFiles(FamilyCall &call) {
  return addParameterFiles(call, 0, false, "Attachments");
}

// The first name is null because the hook provides "Attachments" for that position; "Append" keeps
// its place as the second parameter.
const FamilyCallback &setAttachmentFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetAttachment",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "Append"},
                                       .implementationName = "setAttachmentImp",
                                       .implementation = runSetAttachment,
                                       .beforeNaming = firstParameterAsFiles};
  return callback;
}

// The steps have no Append: every run replaces the list.
const FamilyCallback &addAttachmentScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Attachment",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Attachments"},
                                       .implementationName = "setAttachmentImp",
                                       .implementation = runSetAttachment};
  return callback;
}

// Lists no parameter names, since its one value gets its name from the hook.
const FamilyCallback &addAttachmentFromContainerScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Attachment From Container",
                                       .sourceFile = __FILE__,
                                       .implementationName = "setAttachmentImp",
                                       .implementation = runSetAttachment,
                                       .beforeNaming = firstParameterAsFiles};
  return callback;
}

} // namespace

ucstring setAttachmentImp(PluginVariables *session, const HLXVariableArray &parameters,
                          HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  const ucstringlist lines = parameterLines(parameters, "Attachments");
  const bool append = parameterFlag(parameters, "Append");
  // Refused here, before the list changes, rather than when the message is sent.
  error = SMTPEmail::checkAttachmentKinds(lines);
  // Returning here leaves both the attachment list and the result as they were.
  if (!error.empty())
    return error;
  // Clearing comes before the test for blank input, which makes a blank value without Append the
  // way to empty the list. With two attachments stored, a blank value leaves none and answers
  // "Attachments Cleared."; with Append on, both stay and the answer is "No Attachments to
  // Append."
  if (!append)
    message->clearAttachments();
  if (stringlistIsBlank(lines)) {
    setTextResult(result, append ? "No Attachments to Append."_uc : "Attachments Cleared."_uc);
    return ucstring();
  }
  // The same call serves replacing and appending, because the list was already emptied above when
  // Append is off.
  message->addToAttachments(lines);
  // Reports the lines of this call only, so after an append the entries that were already attached
  // are not repeated.
  setAddedEntriesResult(result, "Added Attachment: ", "Added Attachments:", lines);
  return ucstring();
}

tbx::errcode SetAttachmentFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setAttachmentFunction(), environment, parameters, result);
}

tbx::errcode AddAttachmentScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                             const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addAttachmentScriptStep(), environment, parameters, result);
}

tbx::errcode AddAttachmentFromContainerScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                          const tbx::DataVect &parameters,
                                                          tbx::Data &result) {
  return runFamilyCallback(addAttachmentFromContainerScriptStep(), environment, parameters, result);
}
