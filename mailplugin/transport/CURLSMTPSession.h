// A session's SMTP connection through libcurl, whose handle lives here from start to end: made
// with its options, probed to open and check the connection, used for the transfers of the
// session's messages, and freed.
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

// Makes the session's handle (loading libcurl on first use) and gives it the callbacks and the
// connection options; wipes the password from the options. Answers an error text, empty once the
// session holds the handle.
ucstring openCURLSession(PluginSessionState *session, CURLSessionOptions *options);

// Frees the session's handle, which says QUIT to a server that is still there, and forgets the
// connected host.
void closeCURLSession(PluginSessionState *session);

// Whether the session holds a handle.
bool hasCURLSession(const PluginSessionState &session);

// Connects, greets, starts TLS and logs in as the options say, sending RSET in place of a
// message; answers "Error connecting to SMTP Server: " and libcurl's text on failure.
ucstring probeCURLConnection(PluginSessionState *session);

// Sends the session's message over its handle; answers an error text, empty on success: the
// message's own refusal, the writer's error, "Error sending email; The server took the message but
// did not confirm it in time, ..." when the server fell silent after the message's end, or
// "Error sending email; Server response: " and the server's replies. The handle stays usable for
// a further message.
ucstring sendOneEmail(PluginSessionState *session);

// The transfer itself, from any source of lines, to the envelope given.
ucstring transferMessage(PluginSessionState *session, MessageLineSource &source,
                         const std::string &envelopeSender, const stringlist &recipients);

// Whether the server has closed (or reset) the connection that the session's handle keeps in
// libcurl's cache; found without reading from it or waiting.
bool curlConnectionClosedByServer(const PluginSessionState &session);
