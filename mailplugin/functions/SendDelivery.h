// What Send and SendWithDialog share: their options read under the configuration lock, their
// trace, and the road from the connection on (the kept connection or one of their own, the
// transfer, the Clears, the result dialog and closing what they opened).
#pragma once

#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/ucstring.h"

struct SendOptions {
  ucstringlist clears;
  bool getTranscript = false;
  bool showResultDialog = false;
  bool useIPOnly = false;
};

// The implementation's trace in debug mode; lines go nowhere otherwise.
class SendTrace {
public:
  explicit SendTrace(const char *implementationName);
  void line(const ucstring &text) const;
  void line(const char *text) const;

private:
  std::unique_ptr<FunctionDebug> trace_;
};

// Whether a named parameter is present and true.
bool parameterBoolean(const HLXVariableArray &parameters, const char *name);

// Under the configuration lock: "Clears", GetTranscript, ShowResultDialog (an empty one, and a
// missing one when missingFollowsPreference, takes the "PopupSent" preference; otherwise a
// missing one is off), UseIPOnly and the message's line-break width; empties the transcript.
// Answers an error text when the lock or the preferences cannot be had.
ucstring readSendOptions(PluginVariables *session, SMTPEmail *message,
                         const HLXVariableArray &parameters, bool missingFollowsPreference,
                         SendOptions *options);

// Sends the message over the kept connection, or over one of its own (then *ownConnection), and
// applies "Clears" after a successful transfer. Answers an error text.
ucstring transferSessionMessage(PluginVariables *session, SMTPEmail *message,
                                const SendOptions &options, const SendTrace &trace,
                                bool *ownConnection);

// The end of a send: the result dialog when asked for (shown while an own connection is still
// open, and only by hosts that show dialogs), then the own connection closed.
void endSend(PluginVariables *session, const SendOptions &options, const ucstring &error,
             const ucstring &successText, bool ownConnection);
