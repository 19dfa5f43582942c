// Mailvane_VerifyEmailAddress: the syntax check through the message's address cleaner, the server
// check through the own SMTP client, which never sends a message.
#include "mailplugin/functions/Function_VerifyEmailAddress.h"

#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/SMTPProtocol.h"

namespace {

// Checks an address in two stages: the cleaner must accept its form, and for a server check an
// SMTP client then asks about the cleaned address. verifyEmailAddressImp validates the parameters,
// settles timeout and port and runs the first stage; verifyWithServer does the second and needs a
// sender from the session's message. Either way success sets the result to "Verified." and the
// address, while failures come back as the returned text.
constexpr const char *kDebugSource = "Mailvane_VerifyEmailAddress";
constexpr int32_t kDefaultSMTPPort = 25;

// Tests the debug mode first, so the line is converted to UTF-8 only when it will be written.
void logLine(const ucstring &line) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__, ucstringToUTF8String(line));
}

// A Timeout of 0 takes the preference; without the configuration the client's own default holds.
int32_t timeoutFromPreferences(int32_t timeout) {
  // The preferences are held only inside this function, so they are released before any talk with
  // a server. Failing to get them is logged, not reported: a Timeout of 45 stays 45 either way,
  // and 0 is then passed on as 0.
  const ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr) {
    logLine(preferences.error());
    return timeout;
  }
  if (timeout == 0)
    timeout = static_cast<int32_t>(preferences.store()->integerPref("Timeout"_uc, 30));
  return timeout;
}

// The caller names the value for an absent parameter, so an absent Port becomes 25 while a given
// one is used as it is. The step declares no Port and thus uses 25.
int32_t integerParameter(const HLXVariableArray &parameters, const char *name,
                         int32_t absentValue) {
  HLXVariableList::const_iterator position;
  if (!parameters.variableWithName(ucstringFromUTF8CStr(name), &position))
    return absentValue;
  return static_cast<int32_t>(position->variableAsInteger());
}

ucstring verifyWithServer(PluginVariables *session, const ucstring &cleaned, int32_t timeout,
                          int32_t port, HLXVariable *result) {
  // The session is dereferenced here, so a server check requires one; a syntax check does not use
  // it.
  SMTPEmail *message = sessionMessage(*session);
  const ucstring from = message != nullptr ? stringTrim(message->getFrom()) : ucstring();
  // A missing message and a placeholder sender get the same answer, because either way there is no
  // real from address to give the server.
  if (message == nullptr || message->hasPlaceholderSender())
    return ucstringFromUTF8CStr(
        "You must set a from email address either in the configuration dialog or with "
        "the SetFrom function before using this VerifyEmailAddress function.");
  // A copy the client can write to: it is passed by pointer, and the result below reports what it
  // holds after the call.
  std::string address = ucstringToUTF8String(cleaned);
  SMTPProtocol client;
  if (!client.verifyEmailAddress(&address, ucstringToUTF8String(from), timeout, port))
    return ucstringFromUTF8String(client.gpErrorString(), true);
  setTextResult(result, "Verified.\r"_uc + ucstringFromUTF8String(address, true));
  return ucstring();
}

ucstring runVerifyEmailAddress(FamilyCall &call) {
  return verifyEmailAddressImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &verifyEmailAddressFunction() {
  static const FamilyCallback callback{
      .kind = CallbackKind::function,
      .name = "VerifyEmailAddress",
      .sourceFile = __FILE__,
      .parameterNames = {"CheckType", "EmailAddress", "Timeout", "Port"},
      .implementationName = "verifyEmailAddressImp",
      .implementation = runVerifyEmailAddress};
  return callback;
}

const FamilyCallback &verifyEmailAddressScriptStep() {
  // The step's first parameter is unnamed because the list choice supplies "CheckType"; without a
  // choice it is "Syntax", the same default the implementation applies.
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Verify Email Address",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "EmailAddress", "Timeout"},
                                       .listChoices = {{.position = 0,
                                                        .parameterName = "CheckType",
                                                        .defaultText = "Syntax",
                                                        .items = {{1, "Syntax"}, {2, "Server"}}}},
                                       .implementationName = "verifyEmailAddressImp",
                                       .implementation = runVerifyEmailAddress};
  return callback;
}

} // namespace

ucstring verifyEmailAddressImp(PluginVariables *session, const HLXVariableArray &parameters,
                               HLXVariable *result) {
  ucstring checkType = stringNormalize(parameterText(parameters, "CheckType"));
  if (checkType.empty())
    checkType = "SYNTAX"_uc;
  // "Host" is accepted as another word for "Server", though the error text names only the two main
  // choices.
  const bool serverCheck = checkType == "SERVER"_uc || checkType == "HOST"_uc;
  if (!serverCheck && checkType != "SYNTAX"_uc)
    return ucstringFromUTF8CStr(
        "You must specify either \"Syntax\" or \"Server\" as the 'CheckType' "
        "parameter.");
  const ucstring address =
      replaceSmartQuotes(stringTrim(parameterText(parameters, "EmailAddress")));
  if (address.empty())
    return "You must specify an email address to verify ('EmailAddress' parameter)."_uc;
  // Settled before the branch, so a syntax check reads the preferences too, although only the
  // server check uses the values.
  const int32_t timeout = timeoutFromPreferences(integerParameter(parameters, "Timeout", 0));
  const int32_t port = integerParameter(parameters, "Port", kDefaultSMTPPort);

  ucstring cleaned;
  ucstring error;
  // The cleaner's own error text is not passed on: an error or an empty cleaned address leads to
  // the one fixed message below.
  cleanOneEmailAddress(address, &cleaned, &error);
  if (!error.empty() || cleaned.empty())
    return "Email failed syntax check. (It doesn't \"look\" like an email address.)"_uc;
  // Reached only with an address of acceptable form, so a malformed one never causes a connection.
  if (serverCheck)
    return verifyWithServer(session, cleaned, timeout, port, result);
  setTextResult(result, "Verified.\r"_uc + cleaned);
  return ucstring();
}

tbx::errcode VerifyEmailAddressFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                                const tbx::DataVect &parameters,
                                                tbx::Data &result) {
  return runFamilyCallback(verifyEmailAddressFunction(), environment, parameters, result);
}

// The host's function id goes unused, because the callback itself selects the declaration.
tbx::errcode VerifyEmailAddressScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result) {
  return runFamilyCallback(verifyEmailAddressScriptStep(), environment, parameters, result);
}
