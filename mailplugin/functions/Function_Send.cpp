// Mailvane_Send: the plug-in's main job, from the session's message to the mail server.
#include "mailplugin/functions/Function_Send.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SendDelivery.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/MergeFields.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Takes the session's message through option reading, sender and recipient checks, merging and
// transfer, and then reports the outcome. The callbacks reach sendImp through runFamilyCallback
// and the runSend adapter. Errors travel as text, where empty means success, and once the options
// are read each later stage runs only while that text is still empty. From there on both success
// and failure pass through endSend before sendImp returns, so a new check should set the error and
// not return early.
constexpr const char *kSentText = "Email Sent Successfully.";
constexpr const char *kDefaultXMailer = "Mailvane Plus (OSX 6.0.0)";

// Works on the session's own message and not on a copy, so transferSessionMessage later finds the
// replaced text in it. It must therefore run before the transfer. The subject is written back only
// if it contains "<<"; the content pieces go to mergeText without that test.
void mergeMessage(SMTPEmail *message, const tbx::ExprEnv &environment, const SendTrace &trace) {
  trace.line("Checking for Merge Fields");
  trace.line(" -- Subject");
  const ucstring subject = message->getSubject();
  if (subject.find("<<"_uc) != ucstring::npos)
    message->setSubject(mergeLine(subject, environment));
  const struct {
    SMTPContentType type;
    SMTPContentPart part;
    const char *traceLine;
  } kPieces[] = {
      {contentTypeText, contentPartBody, " -- Text Body"},
      {contentTypeText, contentPartHeader, " -- Text Header"},
      {contentTypeText, contentPartFooter, " -- Text Footer"},
      {contentTypeHTML, contentPartBody, " -- HTML Body"},
      {contentTypeHTML, contentPartHeader, " -- HTML Header"},
      {contentTypeHTML, contentPartFooter, " -- HTML Footer"},
  };
  // The trace line is written before the piece is looked up, so it names pieces the message does
  // not have as well; for those the null pointer skips the merge.
  for (const auto &piece : kPieces) {
    trace.line(piece.traceLine);
    if (ucstringlist *lines = message->getMutableContent(piece.type, piece.part))
      mergeText(lines, environment);
  }
}

ucstring runSend(FamilyCall &call) {
  return sendImp(call.environment, call.session, call.parameters, &call.result);
}

const FamilyCallback &sendFunction() {
  static const FamilyCallback callback{
      .kind = CallbackKind::function,
      .name = "Send",
      .sourceFile = __FILE__,
      .parameterNames = {"GetTranscript", "ShowResultDialog", "UseIPOnly"},
      .implementationName = "sendImp",
      .implementation = runSend};
  return callback;
}

// The step offers no "UseIPOnly"; that parameter is named only in the function's descriptor.
const FamilyCallback &sendScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Send",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"GetTranscript", "ShowResultDialog"},
                                       .implementationName = "sendImp",
                                       .implementation = runSend};
  return callback;
}

} // namespace

ucstring sendImp(const tbx::ExprEnv &environment, PluginVariables *session,
                 const HLXVariableArray &parameters, HLXVariable *result) {
  const SendTrace trace("sendImp");
  // The conditional keeps a null session from being dereferenced, and a session without a message
  // ends the same way. Past this check both pointers can be used freely, as the transcript access
  // at the end does.
  SMTPEmail *message = session != nullptr ? sessionMessage(*session) : nullptr;
  if (message == nullptr)
    return "Could not initialize cURL."_uc;
  trace.line("Clearing transcript");
  trace.line("Extracting Parameters");
  SendOptions options;
  // A failure here returns directly, before endSend, because the options that endSend takes were
  // not read successfully.
  ucstring error = readSendOptions(session, message, parameters, true, &options);
  if (!error.empty())
    return error;

  trace.line("Getting From");
  // This trimmed copy serves the trace only; the check below asks the message itself.
  const ucstring from = stringTrim(message->getFrom());
  trace.line("Final From: "_uc + from);
  trace.line("Checking for Recipients");
  // The sender is tested first, so a message lacking both sender and recipients reports the sender
  // error.
  if (message->hasPlaceholderSender())
    error = "Missing or Invalid From Email Address."_uc;
  else if (!message->haveRecipients(recipientAll))
    error = "Missing Recipient Email Addresses."_uc;

  // Stays false when a check fails, since only transferSessionMessage receives its address. That
  // way endSend is told of an own connection only if the transfer reported one.
  bool ownConnection = false;
  if (error.empty()) {
    trace.line("Creating X-Mailer");
    message->setDefaultXMailer(ucstringFromUTF8CStr(kDefaultXMailer));
    mergeMessage(message, environment, trace);
    error = transferSessionMessage(session, message, options, trace, &ownConnection);
  }
  // Must run before the error return below, because it closes off failed sends as well as
  // successful ones.
  endSend(session, options, error, ucstringFromUTF8CStr(kSentText), ownConnection);
  if (!error.empty())
    return error;

  setResultWithTranscript(result, ucstringFromUTF8CStr(kSentText), options.getTranscript,
                          session->transcript);
  return ucstring();
}

tbx::errcode SendFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(sendFunction(), environment, parameters, result);
}

tbx::errcode SendScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(sendScriptStep(), environment, parameters, result);
}
