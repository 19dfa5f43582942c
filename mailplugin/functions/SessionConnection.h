// A session's own SMTP connection through libcurl: opened with the session's connection settings
// (or the preferences in their place) and probed, and closed again.
#pragma once

#include <string>

#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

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
