// Opening and closing a session's own libcurl connection.
#include "mailplugin/functions/SessionConnection.h"

#include <algorithm>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/SessionConnectionSettings.h"
#include "mailplugin/gui/PluginPrefs.h"
#include "mailplugin/gui/PreferenceKeys.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/CURLSMTPSession.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

constexpr int32_t kConfigurationLockTimeoutMilliseconds = 10000;
constexpr const char *kSourceFile = "functions/SessionConnection";

ucstring literal(const char *text) {
  return ucstringFromUTF8CStr(text);
}

void logLine(const std::string &line) {
  if (debugMode() != debugModeOff)
    debugOutput(kSourceFile, 0, line);
}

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
    if (type == literal(row.word))
      return row.type;
  }
  return smtpAuthenticationNone;
}

SMTPTLSType tlsTypeOf(const ucstring &word) {
  const ucstring type = stringNormalize(word);
  if (type == literal("AFTERCONNECT"))
    return smtpTLSAfterConnect;
  if (type == literal("BEFORECONNECT"))
    return smtpTLSBeforeConnect;
  return smtpTLSNone;
}

template <typename Text> void wipe(Text &text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

ucstring withMark(const char *text, const char *mark) {
  return literal(text) + literal(mark);
}

} // namespace

ucstring readConnectionOptions(PluginVariables *session, const ConnectionReading &reading,
                               CURLSessionOptions *options) {
  PluginConfigLockGuard lock(kConfigurationLockTimeoutMilliseconds);
  const char *mark = reading.errorMark;
  if (!lock.held())
    return withMark("Could not get Plugin Config Lock", mark) + literal(": ") + lock.error();
  HLXVariableList::const_iterator position;
  ucstring error = getPluginConfigVar(literal("PluginPrefs"), &position);
  if (!error.empty())
    return withMark("Could not get PluginPrefs Config Var", mark) + literal(": ") + error;
  const auto *preferences =
      static_cast<const PluginPrefsEx *>(reinterpret_cast<void *>(position->integerValue()));
  if (preferences == nullptr)
    return withMark("PluginPrefs Config Var is NULL", mark) + literal(".");
  error = getPluginConfigVar(literal("CURLCAPath"), &position);
  if (!error.empty())
    return literal("Could not get CURLCAPath Config Var: ") + error;
  if (reading.emptyTranscript)
    session->transcript.clear();

  SessionConnectionSettings own = sessionConnectionSettings(*session);
  options->certificateAuthorityPath =
      ucstringToUTF8String(position->variableAsString(lineEndingCR));
  logLine(" -- Getting host");
  options->host = own.host;
  if (options->host.empty()) {
    logLine("Getting Default Host from prefs.");
    options->host = ucstringToUTF8String(preferences->stringPref(literal("Host")));
  }
  logLine("Final Host: " + options->host);
  if (options->host.empty() ||
      stringNormalize(options->host) == stringNormalize(std::string(kPlaceholderHost)))
    return literal("Missing or Invalid SMTP Host.");
  logLine(" -- Getting Port");
  options->port = own.port;
  if (options->port < 0) {
    logLine("Getting Default Port from prefs.");
    options->port = static_cast<int32_t>(preferences->integerPref(literal("Port"), 25));
  }
  logLine("Final Port: " + std::to_string(options->port));
  logLine(" -- Getting Authentication");
  if (own.usePreferences) {
    logLine("Getting Default Authentication from prefs.");
    options->authenticationType =
        authenticationTypeOf(preferences->stringPref(literal("AuthType"), literal("None")));
    options->username = ucstringToUTF8String(preferences->stringPref(literal("Username")));
    ucstring password = preferences->passwordPref(literal("Password"), ucstring());
    options->password = ucstringToUTF8String(password);
    wipe(password);
    options->tlsType = tlsTypeOf(preferences->stringPref(literal("TLSType"), literal("None")));
  } else {
    options->authenticationType = static_cast<SMTPAuthenticationType>(own.authenticationType);
    options->username = own.username;
    options->password = own.password;
    options->tlsType = static_cast<SMTPTLSType>(own.tlsType);
  }
  wipe(own.password);
  logLine("Final Authentication: Type: " + std::to_string(options->authenticationType) +
          " Username: '" + options->username +
          "' Password: " + (options->password.empty() ? "<empty>" : "<not empty>") +
          " TLSType: " + std::to_string(options->tlsType));
  options->timeoutSeconds = static_cast<int32_t>(preferences->integerPref(literal("Timeout"), 30));
  options->verifyPeer = preferences->booleanPref(literal("SSLVerifyPeer"), true);
  options->verifyHost = preferences->booleanPref(literal("SSLVerifyHost"), true);
  options->domainName = ucstringToUTF8String(preferences->stringPref(literal("FQDN")));
  return ucstring();
}

ucstring createSessionHandle(PluginVariables *session, CURLSessionOptions *options) {
  session->curl = curl_easy_init();
  if (session->curl == nullptr) {
    wipe(options->password);
    return literal("Could not initialize cURL.");
  }
  setCommonCURLOptions(session, *options);
  wipe(options->password);
  return ucstring();
}

void forgetSessionHandle(PluginVariables *session) {
  if (session->curl != nullptr)
    curl_easy_cleanup(session->curl);
  session->curl = nullptr;
  std::fill(std::begin(session->curlErrorBuffer), std::end(session->curlErrorBuffer), 0);
  session->curlHost.clear();
}

bool sessionKeepsConnection(const PluginVariables &session) {
  return session.curl != nullptr && !session.curlHost.empty();
}

ucstring openSessionConnection(PluginVariables *session, const std::string &envelopeSender,
                               bool useIPOnly) {
  CURLSessionOptions options;
  ucstring error = readConnectionOptions(session, {.errorMark = "(2)"}, &options);
  if (error.empty()) {
    options.envelopeSender = envelopeSender;
    options.useIPOnly = useIPOnly;
    error = createSessionHandle(session, &options);
  }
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
  session->curlHost = host;
  logLine("Setting Status Window");
  StatusWindowCalls &window = statusWindowCalls();
  if (!window.isOpen())
    return;
  if (enableCancelButton)
    window.enableCancelButton();
  if (window.customTitle().empty()) {
    window.setCustomTitle(literal("Mailvane Plus - Connected to \"") +
                          ucstringFromUTF8String(host) + literal("\""));
    session->statusTitleSet = true;
  }
}

void closeSessionConnection(PluginVariables *session) {
  logLine("Disconnecting");
  forgetSessionHandle(session);
  logLine("Updating Status Window");
  StatusWindowCalls &window = statusWindowCalls();
  if (window.isOpen()) {
    window.disableCancelButton(false);
    if (session->statusTitleSet) {
      session->statusTitleSet = false;
      window.setCustomTitle(ucstring());
    }
  }
}
