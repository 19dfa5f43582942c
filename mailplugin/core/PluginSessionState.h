// What one Tabrix session keeps between its calls: the argument converter, the connection
// settings it set, its kept SMTP connection with the transcript, and the status-window flags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mailplugin/core/PluginParameter.h"
#include "mailplugin/text/ucstring.h"

class SMTPEmail;

// A connection the session keeps between calls. The transport makes, uses and frees it
// (transport/CURLHandle.h); the state only holds it, so that ending or reusing the session closes
// it.
class SessionConnectionHandle {
public:
  virtual ~SessionConnectionHandle() = default;
};

struct PluginSessionState {
  PluginParameter parameter;
  ucstring host;
  ucstring username;
  ucstring password;
  int32_t port = -1;
  bool useDefaultAuthentication = true;
  int32_t authenticationType = 0;
  int32_t tlsType = 0;
  ucstringlist transcript;
  bool statusTitleSet = false;
  int32_t sendDataCount = 0;
  std::unique_ptr<SessionConnectionHandle> connection;
  // The host of a connection that passed its probe; empty while none is kept.
  std::string curlHost;
  bool transcribeHeaders = false;
  bool userCancelled = false;
  std::vector<std::string> serverResponse;
  // A login was asked for, and whether the connection sent AUTH since its last greeting: a
  // server that offers no mechanism (or none asked for) is refused before a message goes out.
  bool authenticationRequired = false;
  bool authenticationSent = false;
  // The session's message, made by the mail library's service (null without one).
  SMTPEmail *message = nullptr;

  PluginSessionState();
  PluginSessionState(const PluginSessionState &) = delete;
  PluginSessionState &operator=(const PluginSessionState &) = delete;
  // Closes a kept connection and destroys the message.
  ~PluginSessionState();

  // Returns every member to its fresh value, closing a kept connection, wiping the password and
  // replacing the message by a new one, so that the next session to use the record sees
  // nothing of this one's.
  void resetSessionState();
};
