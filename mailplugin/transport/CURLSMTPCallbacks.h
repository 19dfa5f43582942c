// The libcurl callbacks of an SMTP transfer: the read callback that hands libcurl the message line
// by line, the header callback that collects the server's replies, the debug callback that writes
// the session transcript with every secret censored, and the checks of the login and the trusted
// authorities.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

#include "mailplugin/core/PluginSessionState.h"
#include "mailplugin/transport/MessageLineSource.h"

// What one upload keeps between calls of the read callback.
struct CURLUpload {
  PluginSessionState *session = nullptr;
  MessageLineSource *source = nullptr;
  // The rest of a line that did not fit into libcurl's buffer, handed over on the next calls.
  std::string pending;
  size_t pendingOffset = 0;
  // Set once the writer has handed out its end marker, or ended early on an error of its own
  // (kept in writeError); the upload ends, or is aborted, when nothing is left to hand over.
  bool ended = false;
  ucstring writeError;
};

// Read callback; the user data is a CURLUpload.
size_t curlSendData(char *buffer, size_t size, size_t count, void *userData);
// Header callback; the user data is the session state.
size_t curlReceiveHeaderData(char *data, size_t size, size_t count, void *userData);
// Debug callback; the user data is the session state.
int curlDebugOutput(CURL *handle, curl_infotype kind, char *data, size_t length, void *userData);

// Pre-request callback, run once the connection has greeted, started TLS and logged in, before
// the request itself: refuses to go on when a login was asked for and none took place. The user
// data is the session state.
int curlCheckLoginBeforeRequest(void *userData, char *primaryAddress, char *localAddress,
                                int primaryPort, int localPort);
// TLS set-up callback (libcurl over OpenSSL): the authorities the machine trusts (OpenSSL's
// default file and folder, which SSL_CERT_FILE and SSL_CERT_DIR can point elsewhere) join those
// of the certificate-authority file.
CURLcode curlTrustSystemAuthorities(CURL *handle, void *sslContext, void *userData);

// A command line as the transcript may show it: an initial SASL response after "AUTH <mechanism>"
// and any line answering a 334 challenge are replaced by "[CENSORED]".
std::string censoredCommandLine(const std::string &line, bool answersChallenge);

// The status line shown while the message goes over, and after it.
extern const char *const kSendingEmailDataStatus;
extern const char *const kIdleStatus;
// The transcript line written when the whole message was handed over.
extern const char *const kSentEmailContentLine;
