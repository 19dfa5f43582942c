// Mailvane_Send: the plug-in's main job, from the session's message to the mail server.
#include "mailplugin/functions/Function_Send.h"

#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PlaceholderAddresses.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/gui/PluginPrefs.h"
#include "mailplugin/gui/PreferenceKeys.h"
#include "mailplugin/mail/MergeFields.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

constexpr int32_t kConfigurationLockTimeoutMilliseconds = 10000;
constexpr const char *kSourceFile = "functions/Function_Send";
constexpr const char *kSentText = "Email Sent Successfully.";
constexpr const char *kDefaultXMailer = "Mailvane Plus (OSX 6.0.0)";
// Hosts of this product code and above (server, web, mobile) show no dialogs.
constexpr uint8_t kFirstProductWithoutDialogs = 3;

ucstring literal(const char *text) {
  return ucstringFromUTF8CStr(text);
}

struct SendOptions {
  ucstringlist clears;
  bool getTranscript = false;
  bool showResultDialog = false;
  bool useIPOnly = false;
};

class SendTrace {
public:
  SendTrace() {
    if (debugMode() != debugModeOff)
      trace_ = std::make_unique<FunctionDebug>(kSourceFile, __LINE__, "sendImp");
  }
  void line(const ucstring &text) const {
    if (trace_)
      trace_->output(0, text);
  }
  void line(const char *text) const { line(literal(text)); }

private:
  std::unique_ptr<FunctionDebug> trace_;
};

bool parameterBoolean(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  return parameters.variableWithName(literal(name), &position) && position->variableAsBoolean();
}

// Reads the options under the configuration lock and empties the transcript.
ucstring readSendOptions(PluginVariables *session, SMTPEmail *message,
                         const HLXVariableArray &parameters, SendOptions *options) {
  PluginConfigLockGuard lock(kConfigurationLockTimeoutMilliseconds);
  if (!lock.held())
    return literal("Could not get Plugin Config Lock: ") + lock.error();
  HLXVariableList::const_iterator position;
  const ucstring error = getPluginConfigVar(literal("PluginPrefs"), &position);
  if (!error.empty())
    return literal("Could not get PluginPrefs Config Var: ") + error;
  const auto *preferences =
      static_cast<const PluginPrefs *>(reinterpret_cast<void *>(position->integerValue()));
  if (preferences == nullptr)
    return literal("PluginPrefs Config Var is NULL.");
  preferences->listPref(literal("Clears"), &options->clears);
  session->transcript.clear();
  options->getTranscript = parameterBoolean(parameters, "GetTranscript");
  options->showResultDialog = parameterText(parameters, "ShowResultDialog").empty()
                                  ? preferences->booleanPref(literal("PopupSent"), false)
                                  : parameterBoolean(parameters, "ShowResultDialog");
  options->useIPOnly = parameterBoolean(parameters, "UseIPOnly");
  message->setLineBreak(static_cast<int32_t>(preferences->integerPref(literal("LineBreak"), 76)));
  return ucstring();
}

void mergeMessage(SMTPEmail *message, const tbx::ExprEnv &environment, const SendTrace &trace) {
  trace.line("Checking for Merge Fields");
  trace.line(" -- Subject");
  const ucstring subject = message->getSubject();
  if (subject.find(literal("<<")) != ucstring::npos)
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
  for (const auto &piece : kPieces) {
    trace.line(piece.traceLine);
    if (ucstringlist *lines = message->getMutableContent(piece.type, piece.part))
      mergeText(lines, environment);
  }
}

ucstring runSend(FamilyCall &call) {
  return sendImp(call.environment, call.session, call.parameters, &call.result);
}

const FamilyCallback kSendFunction{
    .kind = CallbackKind::function,
    .name = "Send",
    .sourceFile = __FILE__,
    .parameterNames = {"GetTranscript", "ShowResultDialog", "UseIPOnly"},
    .implementationName = "sendImp",
    .implementation = runSend};

const FamilyCallback kSendScriptStep{.kind = CallbackKind::scriptStep,
                                     .name = "Send",
                                     .sourceFile = __FILE__,
                                     .parameterNames = {"GetTranscript", "ShowResultDialog"},
                                     .implementationName = "sendImp",
                                     .implementation = runSend};

} // namespace

ucstring sendImp(const tbx::ExprEnv &environment, PluginVariables *session,
                 const HLXVariableArray &parameters, HLXVariable *result) {
  const SendTrace trace;
  SMTPEmail *message = session != nullptr ? sessionMessage(*session) : nullptr;
  if (message == nullptr)
    return literal("Could not initialize cURL.");
  trace.line("Clearing transcript");
  trace.line("Extracting Parameters");
  SendOptions options;
  ucstring error = readSendOptions(session, message, parameters, &options);
  if (!error.empty())
    return error;

  trace.line("Getting From");
  const ucstring from = stringTrim(message->getFrom());
  trace.line(literal("Final From: ") + from);
  trace.line("Checking for Recipients");
  if (isPlaceholderSender(from))
    error = literal("Missing or Invalid From Email Address.");
  else if (!message->haveRecipients(recipientAll))
    error = literal("Missing Recipient Email Addresses.");

  bool ownConnection = false;
  if (error.empty()) {
    trace.line("Creating X-Mailer");
    message->setDefaultXMailer(literal(kDefaultXMailer));
    mergeMessage(message, environment, trace);
    trace.line("Checking connection");
    if (sessionKeepsConnection(*session)) {
      trace.line("Already connected");
    } else {
      trace.line("Need to connect to server");
      ownConnection = true;
      error = openSessionConnection(session, message->getSMTPFrom(), options.useIPOnly);
    }
  }
  if (error.empty()) {
    trace.line("Sending Email");
    error = sendOneEmail(session);
  }
  if (error.empty()) {
    trace.line(kSentText);
    trace.line("Clearing Default Settings");
    if (!stringlistIsBlank(options.clears))
      message->clear(options.clears);
  }
  // The dialog shows while an own connection is still open.
  if (options.showResultDialog && constTbProduct() < kFirstProductWithoutDialogs)
    statusWindowCalls().showResultDialog(error.empty() ? literal(kSentText) : error);
  if (ownConnection)
    closeSessionConnection(session);
  if (!error.empty())
    return error;

  setResultWithTranscript(result, literal(kSentText), options.getTranscript, session->transcript);
  return ucstring();
}

tbx::errcode SendFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kSendFunction, environment, parameters, result);
}

tbx::errcode SendScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kSendScriptStep, environment, parameters, result);
}
