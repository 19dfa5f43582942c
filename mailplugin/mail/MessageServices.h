// The message services the core's session state uses, and a session's message.
#pragma once

#include "mailplugin/core/PluginSessionState.h"
#include "mailplugin/mail/SMTPEmail.h"

// Installs the making and destroying of session messages into the core's services.
void installMessageServices();

// The message of a session; null when the services were not installed.
SMTPEmail *sessionMessage(PluginSessionState &state);
