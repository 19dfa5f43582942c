// Options, probe and transfer of a session's libcurl SMTP connection.
#include "mailplugin/transport/CURLSMTPSession.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/transport/CURLHandle.h"
#include "mailplugin/transport/CURLSMTPCallbacks.h"
#include "mailplugin/transport/CurlLibrary.h"
#include "mailplugin/transport/GenericProtocol.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

constexpr const char *kSourceFile = "CURLSMTPSession";

void logLine(const std::string &line) {
  if (debugMode() != debugModeOff)
    debugOutput(kSourceFile, 0, line);
}

const char *loginOptions(SMTPAuthenticationType type) {
  switch (type) {
  case smtpAuthenticationPlain:
    return "AUTH=PLAIN";
  case smtpAuthenticationLogin:
    return "AUTH=LOGIN";
  case smtpAuthenticationCRAMMD5:
    return "AUTH=CRAM-MD5";
  case smtpAuthenticationDigestMD5:
    return "AUTH=DIGEST-MD5";
  case smtpAuthenticationNTLM:
    return "AUTH=NTLM";
  default:
    return nullptr;
  }
}

const char *authenticationLogLine(SMTPAuthenticationType type) {
  switch (type) {
  case smtpAuthenticationNone:
    return "Using AuthType None";
  case smtpAuthenticationPlain:
    return "Using AuthType Plain";
  case smtpAuthenticationLogin:
    return "Using AuthType Login";
  case smtpAuthenticationCRAMMD5:
    return "Using AuthType CRAMMD5";
  case smtpAuthenticationDigestMD5:
    return "Using AuthType DigestMD5";
  case smtpAuthenticationNTLM:
    return "Using AuthType NTLM";
  case smtpAuthenticationAuto:
    return "Using AuthType Auto";
  default:
    return nullptr;
  }
}

constexpr const char *kLoginNotOffered = "Authentication not offered by the server.";
constexpr const char *kUnconfirmedMessage =
    "Error sending email; The server took the message but did not confirm it in time, so it may "
    "or may not deliver it.";

// A failure because the login that was asked for did not happen: the pre-request check refused
// to go on, or libcurl found no mechanism of the server among those asked for.
bool loginNotOffered(const PluginSessionState &session, CURLcode code) {
  return session.authenticationRequired && !session.authenticationSent &&
         (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_LOGIN_DENIED);
}

struct SlistDeleter {
  void operator()(curl_slist *list) const { libcurl().slistFreeAll(list); }
};

// The host as a URL names it: an IPv6 address in brackets, its zone's "%" written "%25"; a name,
// an IPv4 address or a bracketed address as it is.
std::string urlHost(const std::string &host) {
  const size_t zone = host.find('%');
  in6_addr address{};
  if (::inet_pton(AF_INET6, host.substr(0, zone).c_str(), &address) != 1)
    return host;
  if (zone == std::string::npos)
    return "[" + host + "]";
  return "[" + host.substr(0, zone) + "%25" + host.substr(zone + 1) + "]";
}

} // namespace

std::string curlSessionURL(const CURLSessionOptions &options) {
  std::string url = urlHost(options.host);
  if (options.useIPOnly) {
    std::string address;
    {
      GenericProtocol client;
      client.copyLocalIP(&address);
    }
    if (!address.empty())
      url += "/[" + address + "]";
  } else if (!options.domainName.empty()) {
    url += "/" + options.domainName;
  }
  return (options.tlsType == smtpTLSBeforeConnect ? "smtps://" : "smtp://") + url;
}

namespace {

// Gives a new handle the session's callbacks and the connection options.
void setCommonCURLOptions(PluginSessionState *session, CURLHandle *owner,
                          const CURLSessionOptions &options) {
  CURL *curl = owner->handle();
  const SMTPTLSType tls = options.tlsType;
  logLine(tls == smtpTLSBeforeConnect  ? "Using TLSType Before Connect"
          : tls == smtpTLSAfterConnect ? "Using TLSType After Connect"
                                       : "Using TLSType None");
  const std::string url = curlSessionURL(options);
  logLine("Final URL: " + url);

  libcurl().easySetopt(curl, CURLOPT_HEADERFUNCTION, curlReceiveHeaderData);
  libcurl().easySetopt(curl, CURLOPT_HEADERDATA, session);
  libcurl().easySetopt(curl, CURLOPT_READFUNCTION, curlSendData);
  // Each transfer points the read callback at its own upload state.
  libcurl().easySetopt(curl, CURLOPT_READDATA, nullptr);
  libcurl().easySetopt(curl, CURLOPT_DEBUGFUNCTION, curlDebugOutput);
  libcurl().easySetopt(curl, CURLOPT_DEBUGDATA, session);
  libcurl().easySetopt(curl, CURLOPT_VERBOSE, 1L);
  libcurl().easySetopt(curl, CURLOPT_ERRORBUFFER, owner->errorBuffer());
  libcurl().easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl().easySetopt(curl, CURLOPT_NOPROGRESS, 1L);
  libcurl().easySetopt(curl, CURLOPT_URL, url.c_str());
  libcurl().easySetopt(curl, CURLOPT_PORT, static_cast<long>(options.port));
  libcurl().easySetopt(curl, CURLOPT_USE_SSL,
                       static_cast<long>(tls == smtpTLSNone ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  libcurl().easySetopt(curl, CURLOPT_USERNAME, options.username.c_str());
  libcurl().easySetopt(curl, CURLOPT_PASSWORD, options.password.c_str());
  libcurl().easySetopt(curl, CURLOPT_MAIL_FROM, options.envelopeSender.c_str());

  const SMTPAuthenticationType authentication = options.authenticationType;
  if (const char *line = authenticationLogLine(authentication))
    logLine(line);
  if (authentication == smtpAuthenticationNone) {
    libcurl().easySetopt(curl, CURLOPT_USERNAME, nullptr);
    libcurl().easySetopt(curl, CURLOPT_PASSWORD, nullptr);
    libcurl().easySetopt(curl, CURLOPT_LOGIN_OPTIONS, nullptr);
  } else if (authentication == smtpAuthenticationAuto) {
    libcurl().easySetopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=*");
    if (tls != smtpTLSNone) {
      logLine("Using AuthType Plain (Auto with TLS)");
      libcurl().easySetopt(curl, CURLOPT_LOGIN_OPTIONS,
                           "AUTH=NTLM;AUTH=CRAM-MD5;AUTH=LOGIN;AUTH=PLAIN");
    }
  } else if (const char *mechanism = loginOptions(authentication)) {
    libcurl().easySetopt(curl, CURLOPT_LOGIN_OPTIONS, mechanism);
  }
  // libcurl skips a login the server does not offer and sends without it; a login that was asked
  // for is required instead, as STARTTLS is.
  session->authenticationRequired = authentication >= smtpAuthenticationPlain &&
                                    authentication <= smtpAuthenticationAuto &&
                                    !options.username.empty();
  session->authenticationSent = false;
  libcurl().easySetopt(curl, CURLOPT_PREREQFUNCTION, curlCheckLoginBeforeRequest);
  libcurl().easySetopt(curl, CURLOPT_PREREQDATA, session);

  const long timeout = options.timeoutSeconds > 0 ? options.timeoutSeconds : 0;
  libcurl().easySetopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  libcurl().easySetopt(curl, CURLOPT_CAINFO, options.certificateAuthorityPath.c_str());
  // The machine's own trust store counts too: that is where an administrator adds a company's
  // authority (update-ca-certificates), and where the plug-in's own file cannot be edited.
  libcurl().easySetopt(curl, CURLOPT_SSL_CTX_FUNCTION, curlTrustSystemAuthorities);
  libcurl().easySetopt(curl, CURLOPT_SSL_VERIFYPEER, options.verifyPeer ? 1L : 0L);
  libcurl().easySetopt(curl, CURLOPT_SSL_VERIFYHOST, options.verifyHost ? 2L : 0L);
  // Once connected, a server that stops answering, or a transfer that stops moving, ends the
  // call after the same time instead of libcurl's two minutes or never.
  if (timeout > 0) {
    libcurl().easySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    libcurl().easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl().easySetopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
  }
}

template <typename Text> void wipe(Text &text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

} // namespace

ucstring openCURLSession(PluginSessionState *session, CURLSessionOptions *options) {
  ucstring error;
  std::unique_ptr<CURLHandle> owner = CURLHandle::create(&error);
  if (owner)
    setCommonCURLOptions(session, owner.get(), *options);
  wipe(options->password);
  if (!owner)
    return error;
  session->connection = std::move(owner);
  return ucstring();
}

void closeCURLSession(PluginSessionState *session) {
  session->connection.reset();
  session->curlHost.clear();
}

bool hasCURLSession(const PluginSessionState &session) {
  return sessionCURLHandle(session) != nullptr;
}

ucstring probeCURLConnection(PluginSessionState *session) {
  CURLHandle *owner = session != nullptr ? sessionCURLHandle(*session) : nullptr;
  if (owner == nullptr)
    return "Error connecting to SMTP Server: Check transcript."_uc;
  CURL *curl = owner->handle();
  session->serverResponse.clear();
  owner->errorBuffer()[0] = '\0';
  libcurl().easySetopt(curl, CURLOPT_CUSTOMREQUEST, "RSET");
  libcurl().easySetopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = libcurl().easyPerform(curl);
  libcurl().easySetopt(curl, CURLOPT_NOBODY, 0L);
  libcurl().easySetopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  if (code == CURLE_OK)
    return ucstring();
  logLine("cURL error code: " + std::to_string(code));
  if (loginNotOffered(*session, code))
    return "Error connecting to SMTP Server: "_uc + ucstringFromUTF8CStr(kLoginNotOffered);
  ucstring reason = ucstringFromUTF8CStr(owner->errorBuffer());
  // libcurl leaves its buffer empty for some failures (a refused login, no common mechanism);
  // its text for the result code still says what failed.
  if (reason.empty())
    reason = ucstringFromUTF8CStr(libcurl().easyStrerror(code));
  if (reason.empty())
    reason = "Check transcript."_uc;
  return "Error connecting to SMTP Server: "_uc + reason;
}

ucstring transferMessage(PluginSessionState *session, MessageLineSource &source,
                         const std::string &envelopeSender, const stringlist &recipients) {
  CURLHandle *owner = session != nullptr ? sessionCURLHandle(*session) : nullptr;
  if (owner == nullptr)
    return "Could not initialize cURL."_uc;
  CURL *curl = owner->handle();
  session->serverResponse.clear();
  session->sendDataCount = 0;

  libcurl().easySetopt(curl, CURLOPT_MAIL_FROM, envelopeSender.c_str());
  curl_slist *list = nullptr;
  for (const std::string &recipient : recipients) {
    curl_slist *longer = libcurl().slistAppend(list, recipient.c_str());
    if (longer == nullptr) {
      libcurl().slistFreeAll(list);
      return "Could not initialize cURL."_uc;
    }
    list = longer;
  }
  const std::unique_ptr<curl_slist, SlistDeleter> recipientList(list);
  libcurl().easySetopt(curl, CURLOPT_MAIL_RCPT, recipientList.get());
  CURLUpload upload;
  upload.session = session;
  upload.source = &source;
  libcurl().easySetopt(curl, CURLOPT_READDATA, &upload);

  StatusWindowCalls &window = statusWindowCalls();
  bool enabledCancel = false;
  if (window.isOpen()) {
    if (!window.cancelButtonEnabled()) {
      window.enableCancelButton();
      enabledCancel = true;
    }
    window.beginModal();
  }
  libcurl().easySetopt(curl, CURLOPT_UPLOAD, 1L);
  const CURLcode code = libcurl().easyPerform(curl);
  libcurl().easySetopt(curl, CURLOPT_UPLOAD, 0L);
  if (window.isOpen()) {
    window.endModal();
    if (enabledCancel)
      window.disableCancelButton(false);
    window.updateStatus(ucstringFromUTF8CStr(kIdleStatus), ucstring(), 0);
  }
  // A kept handle must not point at the list or the upload state once they are gone.
  libcurl().easySetopt(curl, CURLOPT_MAIL_RCPT, nullptr);
  libcurl().easySetopt(curl, CURLOPT_READDATA, nullptr);

  if (code == CURLE_OK)
    return ucstring();
  logLine("cURL error code: " + std::to_string(code));
  if (!upload.writeError.empty())
    return upload.writeError;
  if (loginNotOffered(*session, code))
    return ucstringFromUTF8CStr(kLoginNotOffered);
  // Every byte of the message was handed over and libcurl ended it with its end-of-data line: a
  // time-out now is the server's silence about the message, not a failure to reach it.
  if (code == CURLE_OPERATION_TIMEDOUT && upload.ended)
    return ucstringFromUTF8CStr(kUnconfirmedMessage);
  ucstring replies =
      ucstringFromUTF8String(stringlistJoinWithLineEnding(session->serverResponse, lineEndingCR));
  if (replies.empty())
    replies = "Check transcript."_uc;
  return "Error sending email; Server response: "_uc + replies;
}

ucstring sendOneEmail(PluginSessionState *session) {
  std::unique_ptr<FunctionDebug> trace;
  if (debugMode() != debugModeOff)
    trace = std::make_unique<FunctionDebug>(kSourceFile, __LINE__, "sendOneEmail");
  SMTPEmail *message = session != nullptr ? sessionMessage(*session) : nullptr;
  if (message == nullptr)
    return "Could not initialize cURL."_uc;
  session->serverResponse.clear();
  session->sendDataCount = 0;
  logLine("Preparing email...");
  const std::string sender = message->getSMTPFrom();
  const size_t at = sender.find('@');
  message->setLocalHost(at == std::string::npos ? sender : sender.substr(at + 1));
  ucstring result = message->prepareEmail();
  if (result.empty()) {
    logLine("Sending email...");
    SMTPEmailLineSource source(*message);
    result = transferMessage(session, source, message->getSMTPFrom(), message->getSMTPRecipients());
  }
  if (trace && !result.empty())
    trace->output(__LINE__, result);
  return result;
}

bool curlConnectionClosedByServer(const PluginSessionState &session) {
  const CURLHandle *owner = sessionCURLHandle(session);
  if (owner == nullptr)
    return false;
  // No connection in libcurl's cache: libcurl ended it after a failed transfer and opens a new
  // one with the handle's options on the next.
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (libcurl().easyGetinfo(owner->handle(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD)
    return false;
  // The server's end of the stream shows even behind a reply it sent before closing (such as a
  // 421 at its idle time-out), which libcurl would take for a live connection; nothing is read.
  pollfd entry{socket, POLLIN | POLLRDHUP, 0};
  if (::poll(&entry, 1, 0) <= 0)
    return false;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
