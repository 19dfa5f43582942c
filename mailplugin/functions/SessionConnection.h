// A session's own SMTP connection through libcurl: opened with the session's connection settings
// (or the preferences in their place) and probed, and closed again.
#pragma once

#include <string>

#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"
#include "mailplugin/transport/CURLSMTPSession.h"

// How a caller reads the connection settings.
struct ConnectionReading {
  // Put after the first words of the lock and preference errors, so that a report tells the
  // callers' readings apart ("(2)" for Send's second look).
  const char *errorMark = "";
  // Empty the session's transcript once the configuration is found.
  bool emptyTranscript = false;
};

// Under the configuration lock (which is recursive, so a caller may hold it already): the
// certificate-authority path, host, port, login, TLS type, time-out, verification and domain
// name, from the session's own settings or the preferences in their place. Answers an error text.
ucstring readConnectionOptions(PluginVariables *session, const ConnectionReading &reading,
                               CURLSessionOptions *options);

// Records the host of a connection that passed its probe and, when the status window is open,
// gives it the "Connected to" title unless it has a title of the user's (and, when asked,
// enables its Cancel button).
void markSessionConnected(PluginVariables *session, const std::string &host,
                          bool enableCancelButton);

// Whether the session keeps a connection that a connect opened.
bool sessionKeepsConnection(const PluginVariables &session);

// Reads the host, port, login, TLS type, time-out, verification and domain name, makes the
// session's handle with its options and probes the server; answers an error text, empty once
// connected. The handle is left in the session either way; closeSessionConnection frees it.
ucstring openSessionConnection(PluginVariables *session, const std::string &envelopeSender,
                               bool useIPOnly);

// Frees the handle, forgets the connected host and gives the status window back its Cancel
// state and standard title.
void closeSessionConnection(PluginVariables *session);
