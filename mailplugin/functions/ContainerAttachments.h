// Attachment entries that name a container field ("CONTAINER:" and the field) turned into files
// before a send.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/ucstring.h"

// Replaces each such entry, in any case, by the file its field's data is written to (a bare field
// name is looked up in the current layout's table); the files are the session's temporary files.
// A field that cannot be read or written fails the whole call with "Could not attach container
// field '" + the field + "': " + the cause, and no empty entry is left behind.
ucstring attachContainerFields(const tbx::ExprEnv &environment, PluginVariables *session,
                               SMTPEmail *message);
