// Emptying a session's state when the session ends.
#include "mailplugin/core/PluginSessionState.h"

#include <algorithm>

#include "mailplugin/core/PluginServices.h"

namespace {

// Overwrites the characters before clearing, since clear() alone only has to set the length and
// may leave them in the storage.
template <typename Text> void wipe(Text &text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

SMTPEmail *newMessage() {
  const PluginServices &services = pluginServices();
  return services.createMessage != nullptr ? services.createMessage() : nullptr;
}

void destroyMessage(SMTPEmail *message) {
  const PluginServices &services = pluginServices();
  if (message != nullptr && services.destroyMessage != nullptr)
    services.destroyMessage(message);
}

} // namespace

// The message comes from the installed service at this moment. A record made before the service is
// installed keeps a null message until its next reset.
PluginSessionState::PluginSessionState() : message(newMessage()) {}

PluginSessionState::~PluginSessionState() {
  // Closed first: what the server is told on the way out still lands in the transcript.
  connection.reset();
  wipe(password);
  // The message is a raw pointer owned by this record, so nothing else would release it; the
  // record is not copyable for the same reason.
  destroyMessage(message);
}

void PluginSessionState::resetSessionState() {
  // Closed before the transcript is cleared further down, so that anything the closing adds to the
  // transcript is removed with the rest.
  connection.reset();
  curlHost.clear();
  host.clear();
  username.clear();
  wipe(password);
  port = -1;
  useDefaultAuthentication = true;
  authenticationType = 0;
  tlsType = 0;
  transcript.clear();
  statusTitleSet = false;
  sendDataCount = 0;
  transcribeHeaders = false;
  userCancelled = false;
  serverResponse.clear();
  authenticationRequired = false;
  authenticationSent = false;
  // The old message goes back to the service before the pointer is overwritten, or it would be
  // lost.
  destroyMessage(message);
  message = newMessage();
}
