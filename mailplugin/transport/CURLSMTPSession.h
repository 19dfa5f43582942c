// A session's SMTP connection through libcurl: the options of a new handle, the probe that opens
// and checks the connection, and the transfer of the session's message over it.
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/core/PluginSessionState.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"
#include "mailplugin/transport/MessageLineSource.h"
#include "mailplugin/transport/SMTPTransportTypes.h"

// How to reach and log in to the server. Texts are UTF-8.
struct CURLSessionOptions {
  std::string host;
  int32_t port = 25;
  std::string username;
  std::string password;
  std::string envelopeSender;
  SMTPAuthenticationType authenticationType = smtpAuthenticationNone;
  SMTPTLSType tlsType = smtpTLSNone;
  std::string certificateAuthorityPath;
  // Bounds the connection, every later wait for the server and a transfer that stops moving.
  int32_t timeoutSeconds = 30;
  bool verifyPeer = true;
  bool verifyHost = true;
  // Announce the machine's IPv4 address in EHLO instead of the domain name.
  bool useIPOnly = false;
  std::string domainName;
};

// The URL whose path is the name announced in EHLO: the bracketed local address, the domain
// name, or nothing (libcurl's default).
std::string curlSessionURL(const CURLSessionOptions &options);

// Gives the session's handle (which must exist) its callbacks and connection options; answers an
// error text, always empty.
ucstring setCommonCURLOptions(PluginSessionState *session, const CURLSessionOptions &options);

// Connects, greets, starts TLS and logs in as the options say, sending RSET in place of a
// message; answers "Error connecting to SMTP Server: " and libcurl's text on failure.
ucstring probeCURLConnection(PluginSessionState *session);

// Sends the session's message over its handle; answers an error text, empty on success: the
// message's own refusal, the writer's error, or "Error sending email; Server response: " and the
// server's replies. The handle stays usable for a further message.
ucstring sendOneEmail(PluginSessionState *session);

// The transfer itself, from any source of lines, to the envelope given.
ucstring transferMessage(PluginSessionState *session, MessageLineSource &source,
                         const std::string &envelopeSender, const stringlist &recipients);

// Whether the server has closed (or reset) the connection that the session's handle keeps in
// libcurl's cache; found without reading from it or waiting.
bool curlConnectionClosedByServer(const PluginSessionState &session);
