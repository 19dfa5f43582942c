// The options, trace and connection road that Send and SendWithDialog share.
#include "mailplugin/functions/SendDelivery.h"

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

// Carries one send through three steps that share a SendOptions and an own-connection flag.
// readSendOptions fills the options from parameters and preferences, transferSessionMessage
// connects if needed, sends and applies the clears, and endSend reports the outcome and closes
// what was opened. Errors travel as texts, and an empty one means success.
constexpr const char *kSourceFile = "functions/Function_Send";
// Hosts of this product code and above (server, web, mobile) show no dialogs.
constexpr uint8_t kFirstProductWithoutDialogs = 3;

} // namespace

// The mode is looked at only here: a trace built while debugging is off stays silent even if
// debugging is switched on later.
SendTrace::SendTrace(const char *implementationName) {
  if (debugMode() != debugModeOff)
    trace_ = std::make_unique<FunctionDebug>(kSourceFile, __LINE__, implementationName);
}

void SendTrace::line(const ucstring &text) const {
  if (trace_)
    trace_->output(0, text);
}

void SendTrace::line(const char *text) const {
  line(ucstringFromUTF8CStr(text));
}

// position is set by the lookup, so it may be read only after the name was found; the && keeps
// that order.
bool parameterBoolean(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  return parameters.variableWithName(ucstringFromUTF8CStr(name), &position) &&
         position->variableAsBoolean();
}

ucstring readSendOptions(PluginVariables *session, SMTPEmail *message,
                         const HLXVariableArray &parameters, bool missingFollowsPreference,
                         SendOptions *options) {
  // Holds the configuration lock until this function returns, so all preference reads below happen
  // under it.
  const ScopedPreferences scope(kSourceFile);
  const PluginPrefs *preferences = scope.store();
  if (preferences == nullptr)
    return scope.error();
  preferences->listPref("Clears"_uc, &options->clears);
  session->transcript.clear();
  options->getTranscript = parameterBoolean(parameters, "GetTranscript");
  const bool present = hasParameter(parameters, "ShowResultDialog");
  // Catches only a missing parameter. One that is present but empty goes on to the PopupSent
  // preference, whatever missingFollowsPreference says.
  if (!present && !missingFollowsPreference)
    options->showResultDialog = false;
  else if (parameterText(parameters, "ShowResultDialog").empty())
    options->showResultDialog = preferences->booleanPref("PopupSent"_uc, false);
  else
    options->showResultDialog = parameterBoolean(parameters, "ShowResultDialog");
  options->useIPOnly = parameterBoolean(parameters, "UseIPOnly");
  message->setLineBreak(static_cast<int32_t>(preferences->integerPref("LineBreak"_uc, 76)));
  return ucstring();
}

ucstring transferSessionMessage(PluginVariables *session, SMTPEmail *message,
                                const SendOptions &options, const SendTrace &trace,
                                bool *ownConnection) {
  trace.line("Checking connection");
  ucstring error;
  if (sessionKeepsConnection(*session)) {
    trace.line("Already connected");
  } else {
    // The flag is raised before the attempt, so that endSend also closes a handle left by a failed
    // open. It is not lowered for a kept connection, so the caller must start it as false.
    trace.line("Need to connect to server");
    *ownConnection = true;
    error = openSessionConnection(session, message->getSMTPFrom(), options.useIPOnly);
  }
  if (error.empty()) {
    trace.line("Sending Email");
    error = sendOneEmail(session);
  }
  // A failed connection skips the transfer, and either failure skips the clears, so the message
  // keeps its fields for another try.
  if (error.empty()) {
    trace.line("Email Sent Successfully.");
    trace.line("Clearing Default Settings");
    if (!stringlistIsBlank(options.clears))
      message->clear(options.clears);
  }
  return error;
}

void endSend(PluginVariables *session, const SendOptions &options, const ucstring &error,
             const ucstring &successText, bool ownConnection) {
  // Product codes 0 to 2 can show the dialog; 3 and above cannot, even when it was asked for.
  if (options.showResultDialog && constTbProduct() < kFirstProductWithoutDialogs)
    statusWindowCalls().showResultDialog(error.empty() ? successText : error);
  if (ownConnection)
    closeSessionConnection(session);
}
