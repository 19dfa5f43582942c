// Mailvane_SendWithDialog: the dialog, then the merge of the subject and text body, container
// attachments written to files, and Send's road from the connection on.
#include "mailplugin/functions/Function_SendWithDialog.h"

#include "mailplugin/functions/ContainerAttachments.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SendDelivery.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/mail/MergeFields.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/senddialogs/SendEmailDialogs.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Lets the user complete the session's message in a dialog, then merges it, attaches container
// contents and, unless SendEmail is off, sends it. The callbacks reach sendWithDialogImp through
// runFamilyCallback and an adapter. A single error text steers the flow: each stage after the
// options runs only while it is empty, and endSend is called whatever the outcome. The success
// text depends on whether a transfer was asked for, so accepting the dialog without sending gives
// a different answer from a completed send.
constexpr const char *kSentText = "Email Sent Successfully.";
constexpr const char *kAcceptedText = "Message Dialog Accepted.";
constexpr const char *kDefaultXMailer = "Mailvane Plus (OSX 6.0.0)";

// On unless given as a text that is not empty and reads as false.
bool sendEmailAsked(const HLXVariableArray &parameters) {
  return parameterText(parameters, "SendEmail").empty() ||
         parameterBoolean(parameters, "SendEmail");
}

// The subject when it holds a merge field, and the lines of the text body.
void mergeSubjectAndBody(SMTPEmail *message, const tbx::ExprEnv &environment) {
  const ucstring subject = message->getSubject();
  if (subject.find("<<"_uc) != ucstring::npos)
    message->setSubject(mergeLine(subject, environment));
  if (ucstringlist *lines = message->getMutableContent(contentTypeText, contentPartBody))
    mergeText(lines, environment);
}

ucstring runSendWithDialog(FamilyCall &call) {
  return sendWithDialogImp(call.environment, call.session, call.parameters, &call.result);
}

const FamilyCallback &sendWithDialogFunction() {
  static const FamilyCallback callback{
      .kind = CallbackKind::function,
      .name = "SendWithDialog",
      .sourceFile = __FILE__,
      .parameterNames = {"Type", "AddressList", "MergeFields", "Containers", "SendEmail",
                         "GetTranscript", "ShowResultDialog", "UseIPOnly"},
      .implementationName = "sendWithDialogImp",
      .implementation = runSendWithDialog};
  return callback;
}

// The null name keeps slot 0 for the choice list, which names that position "Type" itself, so
// "AddressList" and the rest stay at their own positions. Choice 1 is "Simple" and choice 2
// "Advanced", with "Advanced" as the default. The step has no "UseIPOnly".
const FamilyCallback &sendWithDialogScriptStep() {
  static const FamilyCallback callback{
      .kind = CallbackKind::scriptStep,
      .name = "Send With Dialog",
      .sourceFile = __FILE__,
      .parameterNames = {nullptr, "AddressList", "MergeFields", "Containers", "SendEmail",
                         "GetTranscript", "ShowResultDialog"},
      .listChoices = {StepListChoice{.position = 0,
                                     .parameterName = "Type",
                                     .defaultText = "Advanced",
                                     .items = {{1, "Simple"}, {2, "Advanced"}}}},
      .implementationName = "sendWithDialogImp",
      .implementation = runSendWithDialog};
  return callback;
}

} // namespace

ucstring sendWithDialogImp(const tbx::ExprEnv &environment, PluginVariables *session,
                           const HLXVariableArray &parameters, HLXVariable *result) {
  const SendTrace trace("sendWithDialogImp");
  SMTPEmail *message = session != nullptr ? sessionMessage(*session) : nullptr;
  if (message == nullptr)
    return "Could not initialize cURL."_uc;
  // Only a value that normalizes to SIMPLE selects the simple dialog. An empty or unknown type is
  // no error and opens the advanced one.
  const bool simple = stringNormalize(parameterText(parameters, "Type")) == "SIMPLE"_uc;
  ucstringlist addresses;
  cleanQuickMenuRecipients(parameterLines(parameters, "AddressList"), &addresses, nullptr);
  const ucstringlist mergeFields = parameterLines(parameters, "MergeFields");
  ucstringlist containers;
  cleanContainers(parameterLines(parameters, "Containers"), environment, &containers, nullptr);
  const bool sendEmail = sendEmailAsked(parameters);
  // Emptied before the options are read, so that a call ending early with an option error does not
  // leave the previous call's transcript behind.
  session->transcript.clear();
  SendOptions options;
  ucstring error = readSendOptions(session, message, parameters, false, &options);
  if (!error.empty())
    return error;

  const ucstring from = stringTrim(message->getFrom());
  trace.line("Final From: "_uc + from);
  // Checked before the dialog opens, so the user does not fill in a message whose sender would be
  // turned down afterwards.
  if (message->hasPlaceholderSender())
    error = "Missing or Invalid From Email Address."_uc;
  if (error.empty()) {
    message->setDefaultXMailer(ucstringFromUTF8CStr(kDefaultXMailer));
    const int sent = simple
                         ? showSimpleSendEmailDialog(*message, addresses, mergeFields, containers)
                         : showSendEmailDialog(*message, addresses, mergeFields, containers);
    // Zero from either dialog means cancelled. It becomes an ordinary error text, which skips
    // merging, attaching and sending but still leads to endSend.
    if (sent == 0)
      error = "Email Dialog was Cancelled."_uc;
  }
  // Merging has to follow the dialog, so that merge fields the user typed there are replaced too.
  // Container fields are attached next, and a failure there prevents the transfer.
  if (error.empty()) {
    trace.line("Checking for Merge Fields");
    mergeSubjectAndBody(message, environment);
    error = attachContainerFields(environment, session, message);
  }
  bool ownConnection = false;
  ucstring successText = ucstringFromUTF8CStr(kAcceptedText);
  // With SendEmail off the message stays merged and has its attachments, but nothing is
  // transferred: the success text remains the accepted one and ownConnection remains false.
  if (error.empty() && sendEmail) {
    successText = ucstringFromUTF8CStr(kSentText);
    error = transferSessionMessage(session, message, options, trace, &ownConnection);
  }
  // Called for a cancelled dialog, a failed transfer and a success alike, which is why it stands
  // before the error return.
  endSend(session, options, error, successText, ownConnection);
  if (!error.empty())
    return error;
  // A transcript is added only if a send was asked for. With SendEmail off and GetTranscript on,
  // the result is just "Message Dialog Accepted."
  setResultWithTranscript(result, successText, sendEmail && options.getTranscript,
                          session->transcript);
  return ucstring();
}

tbx::errcode SendWithDialogFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(sendWithDialogFunction(), environment, parameters, result);
}

tbx::errcode SendWithDialogScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(sendWithDialogScriptStep(), environment, parameters, result);
}
