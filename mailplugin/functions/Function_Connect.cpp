// Mailvane_Connect: one connection, greeting and login for a whole series of sends.
#include "mailplugin/functions/Function_Connect.h"

#include <algorithm>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/CURLSMTPSession.h"

namespace {

// Opens a connection for a session and keeps it for later sends. connectImp takes the
// configuration lock and lets connectUnderLock do the work: read the options, find the sender if
// the login needs it, refuse a second connection, open, probe, and mark the session connected. An
// error text ends the sequence at the step where it arises. The options are a local copy that
// holds the password, which connectImp overwrites once the attempt is over.
constexpr int32_t kConfigurationLockTimeoutMilliseconds = 10000;

// Only a PLAIN login carries the sender into the connection; every other type leaves the From
// unread.
ucstring envelopeSenderForLogin(PluginVariables *session, const CURLSessionOptions &options,
                                std::string *envelopeSender) {
  // For other login types the empty answer means no error, and envelopeSender is left as it was.
  if (options.authenticationType != smtpAuthenticationPlain)
    return ucstring();
  SMTPEmail *message = sessionMessage(*session);
  if (message == nullptr)
    return "Could not initialize cURL."_uc;
  // This trimmed copy serves the debug output alone; the check and the envelope sender below ask
  // the message itself.
  const ucstring from = stringTrim(message->getFrom());
  if (debugMode() != debugModeOff)
    debugOutput("functions/Function_Connect", 0, "Final From: " + ucstringToUTF8String(from));
  if (message->hasPlaceholderSender())
    return "Missing or Invalid From Email Address."_uc;
  *envelopeSender = message->getSMTPFrom();
  return ucstring();
}

// Expects the caller to hold the configuration lock through the whole call. Answers empty on
// success.
ucstring connectUnderLock(PluginVariables *session, CURLSessionOptions *options) {
  ucstring error = readConnectionOptions(session, {.emptyTranscript = true}, options);
  if (error.empty())
    error = envelopeSenderForLogin(session, *options, &options->envelopeSender);
  if (!error.empty())
    return error;
  // This check must return before the failure branch below, which closes the session's connection:
  // a refused second Connect leaves the first one open.
  if (hasCURLSession(*session))
    return "Already connected to: "_uc + ucstringFromUTF8String(session->curlHost) +
           "; Disconnect from that host before attempting a new connection."_uc;
  error = openCURLSession(session, options);
  // The probe runs under the lock, so no other caller changes the preferences meanwhile.
  if (error.empty())
    error = probeCURLConnection(session);
  if (!error.empty()) {
    // Reached when opening fails as well as when the probe fails, so the close has to cope with a
    // session that was not fully opened. The error is held in a local and returned afterwards.
    closeCURLSession(session);
    return error;
  }
  // The session is marked after the probe has succeeded, so a host that accepts the opening but
  // fails the probe never counts as connected.
  markSessionConnected(session, options->host, true);
  return ucstring();
}

ucstring runConnect(FamilyCall &call) {
  return connectImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &connectFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "Connect",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"GetTranscript", "UseIPOnly"},
                                       .implementationName = "connectImp",
                                       .implementation = runConnect};
  return callback;
}

// The step offers no "UseIPOnly"; that choice exists in the function alone.
const FamilyCallback &connectScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Connect",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"GetTranscript"},
                                       .implementationName = "connectImp",
                                       .implementation = runConnect};
  return callback;
}

} // namespace

ucstring connectImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result) {
  // Waits up to 10000 milliseconds, that is ten seconds. The guard lives to the end of the
  // function, so the lock also covers the building of the result.
  PluginConfigLockGuard lock(kConfigurationLockTimeoutMilliseconds);
  if (!lock.held())
    return "Could not get Plugin Config Lock: "_uc + lock.error();
  CURLSessionOptions options;
  options.useIPOnly = parameterFlag(parameters, "UseIPOnly");
  const ucstring error = connectUnderLock(session, &options);
  // Runs before the error is looked at, so the password copy is overwritten on failure as well as
  // on success. It must follow connectUnderLock, which needs the password for the login.
  std::fill(options.password.begin(), options.password.end(), 0);
  if (!error.empty())
    return error;
  const ucstring text = "Connected to: "_uc + ucstringFromUTF8String(options.host) + "."_uc;
  setResultWithTranscript(result, text, parameterFlag(parameters, "GetTranscript"),
                          session->transcript);
  return ucstring();
}

tbx::errcode ConnectFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(connectFunction(), environment, parameters, result);
}

tbx::errcode ConnectScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(connectScriptStep(), environment, parameters, result);
}
