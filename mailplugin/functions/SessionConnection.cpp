// Opening and closing a session's own libcurl connection.
#include "mailplugin/functions/SessionConnection.h"

#include <algorithm>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/SessionConnectionSettings.h"
#include "mailplugin/preferences/PreferenceKeys.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

// Turns a session's settings into a probed libcurl connection and undoes it again.
// readConnectionOptions gathers the values, openSessionConnection hands them to the transport and
// probes the server, and markSessionConnected records the host only after that probe succeeds. The
// recorded curlHost is what tells a usable connection from a mere handle, and statusTitleSet
// remembers whether the status window's title came from here.
constexpr const char *kSourceFile = "functions/SessionConnection";

void logLine(const std::string &line) {
  if (debugMode() != debugModeOff)
    debugOutput(kSourceFile, 0, line);
}

// The word is normalised but the table is not, so new rows must be written in normalised form, as
// "CRAM-MD5" is. "None", an empty text and unknown words all end as no authentication.
SMTPAuthenticationType authenticationTypeOf(const ucstring &word) {
  const ucstring type = stringNormalize(word);
  const struct {
    const char *word;
    SMTPAuthenticationType type;
  } kTypes[] = {
      {"PLAIN", smtpAuthenticationPlain},      {"LOGIN", smtpAuthenticationLogin},
      {"CRAM-MD5", smtpAuthenticationCRAMMD5}, {"DIGEST-MD5", smtpAuthenticationDigestMD5},
      {"NTLM", smtpAuthenticationNTLM},        {"AUTO", smtpAuthenticationAuto},
  };
  for (const auto &row : kTypes) {
    if (type == ucstringFromUTF8CStr(row.word))
      return row.type;
  }
  return smtpAuthenticationNone;
}

// Words other than these two, including the preference default "None", mean no TLS.
SMTPTLSType tlsTypeOf(const ucstring &word) {
  const ucstring type = stringNormalize(word);
  if (type == "AFTERCONNECT"_uc)
    return smtpTLSAfterConnect;
  if (type == "BEFORECONNECT"_uc)
    return smtpTLSBeforeConnect;
  return smtpTLSNone;
}

// Overwrites the characters first, because clear by itself only drops the length.
template <typename Text> void wipe(Text &text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

} // namespace

// Each value is settled in turn and errors return at once, so on an error text the options may be
// only partly filled.
ucstring readConnectionOptions(PluginVariables *session, const ConnectionReading &reading,
                               CURLSessionOptions *options) {
  const ScopedPreferences scope(kSourceFile, reading.errorMark);
  const PluginPrefsEx *preferences = scope.store();
  if (preferences == nullptr)
    return scope.error();
  HLXVariableList::const_iterator position;
  // position is used further down for the certificate path, so it must be fetched successfully
  // before anything else goes on.
  const ucstring error = getPluginConfigVar("CURLCAPath"_uc, &position);
  if (!error.empty())
    return "Could not get CURLCAPath Config Var: "_uc + error;
  // Done only after the lock, the preferences and the config variable were had, so an earlier
  // failure leaves the old transcript in place.
  if (reading.emptyTranscript)
    session->transcript.clear();

  SessionConnectionSettings own = sessionConnectionSettings(*session);
  options->certificateAuthorityPath =
      ucstringToUTF8String(position->variableAsString(lineEndingCR));
  logLine(" -- Getting host");
  options->host = own.host;
  if (options->host.empty()) {
    logLine("Getting Default Host from prefs.");
    options->host = ucstringToUTF8String(preferences->stringPref("Host"_uc));
  }
  logLine("Final Host: " + options->host);
  // Checks the final host, so a placeholder is refused whether it came from the session or from
  // the preferences.
  if (options->host.empty() ||
      stringNormalize(options->host) == stringNormalize(std::string(kPlaceholderHost)))
    return "Missing or Invalid SMTP Host."_uc;
  logLine(" -- Getting Port");
  options->port = own.port;
  // Only a negative port means unset: -1 takes the preference, or 25 without one, while 0 is kept
  // as the session's own value.
  if (options->port < 0) {
    logLine("Getting Default Port from prefs.");
    options->port = static_cast<int32_t>(preferences->integerPref("Port"_uc, 25));
  }
  logLine("Final Port: " + std::to_string(options->port));
  logLine(" -- Getting Authentication");
  // The four login values switch together, so a session's user name is never combined with the
  // preferences' password or TLS type.
  if (own.usePreferences) {
    logLine("Getting Default Authentication from prefs.");
    options->authenticationType =
        authenticationTypeOf(preferences->stringPref("AuthType"_uc, "None"_uc));
    options->username = ucstringToUTF8String(preferences->stringPref("Username"_uc));
    // The wide copy is wiped as soon as its UTF-8 form is in the options, leaving
    // options->password for the caller to wipe.
    ucstring password = preferences->passwordPref("Password"_uc, ucstring());
    options->password = ucstringToUTF8String(password);
    wipe(password);
    options->tlsType = tlsTypeOf(preferences->stringPref("TLSType"_uc, "None"_uc));
  } else {
    options->authenticationType = static_cast<SMTPAuthenticationType>(own.authenticationType);
    options->username = own.username;
    options->password = own.password;
    options->tlsType = static_cast<SMTPTLSType>(own.tlsType);
  }
  wipe(own.password);
  // For the password, the log tells only whether there is one.
  logLine("Final Authentication: Type: " + std::to_string(options->authenticationType) +
          " Username: '" + options->username +
          "' Password: " + (options->password.empty() ? "<empty>" : "<not empty>") +
          " TLSType: " + std::to_string(options->tlsType));
  // These come from the preferences in both cases, as a session has no settings of its own for
  // them; without a stored preference both verifications are on.
  options->timeoutSeconds = static_cast<int32_t>(preferences->integerPref("Timeout"_uc, 30));
  options->verifyPeer = preferences->booleanPref("SSLVerifyPeer"_uc, true);
  options->verifyHost = preferences->booleanPref("SSLVerifyHost"_uc, true);
  options->domainName = ucstringToUTF8String(preferences->stringPref("FQDN"_uc));
  return ucstring();
}

// Both parts are needed: a handle whose probe failed is still in the session, but no host was
// recorded for it.
bool sessionKeepsConnection(const PluginVariables &session) {
  return hasCURLSession(session) && !session.curlHost.empty();
}

ucstring openSessionConnection(PluginVariables *session, const std::string &envelopeSender,
                               bool useIPOnly) {
  CURLSessionOptions options;
  ucstring error = readConnectionOptions(session, {.errorMark = "(2)"}, &options);
  if (error.empty()) {
    // The sender and the IP choice belong to this call, so readConnectionOptions does not supply
    // them.
    options.envelopeSender = envelopeSender;
    options.useIPOnly = useIPOnly;
    error = openCURLSession(session, &options);
  }
  // Comes before the error check so that the password is wiped on failure as well as on success.
  wipe(options.password);
  if (!error.empty())
    return error;
  const std::string host = options.host;
  logLine("Connecting to server");
  error = probeCURLConnection(session);
  if (!error.empty())
    return error;
  markSessionConnected(session, host, false);
  return ucstring();
}

void markSessionConnected(PluginVariables *session, const std::string &host,
                          bool enableCancelButton) {
  // Recorded before the window is looked at, because the early return for a closed window must not
  // lose the connected state.
  session->curlHost = host;
  logLine("Setting Status Window");
  StatusWindowCalls &window = statusWindowCalls();
  if (!window.isOpen())
    return;
  if (enableCancelButton)
    window.enableCancelButton();
  // An existing custom title is left alone; the flag notes that this one may be removed on
  // closing.
  if (window.customTitle().empty()) {
    window.setCustomTitle("Mailvane Plus - Connected to \""_uc + ucstringFromUTF8String(host) +
                          "\""_uc);
    session->statusTitleSet = true;
  }
}

void closeSessionConnection(PluginVariables *session) {
  logLine("Disconnecting");
  closeCURLSession(session);
  logLine("Updating Status Window");
  StatusWindowCalls &window = statusWindowCalls();
  if (window.isOpen()) {
    window.disableCancelButton(false);
    // Only a title marked as set by markSessionConnected is emptied, so a user's own title
    // survives the disconnect.
    if (session->statusTitleSet) {
      session->statusTitleSet = false;
      window.setCustomTitle(ucstring());
    }
  }
}
