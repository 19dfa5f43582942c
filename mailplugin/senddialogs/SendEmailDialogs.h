// The send-e-mail dialogs, modal: the user completes the message before it is sent.
#pragma once

#include "mailplugin/text/ucstring.h"

class SMTPEmail;

// The advanced dialog (To, CC, BCC, attachments and containers) and the simple one (one To, three
// attachment slots). Each answers 1 when the user sent the message (the fields are then written
// into the message and its send values), 0 when the dialog was cancelled or could not be shown.
int showSendEmailDialog(SMTPEmail &message, const ucstringlist &addresses,
                        const ucstringlist &mergeFields, const ucstringlist &containers);
int showSimpleSendEmailDialog(SMTPEmail &message, const ucstringlist &addresses,
                              const ucstringlist &mergeFields, const ucstringlist &containers);
