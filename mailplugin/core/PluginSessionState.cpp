// Emptying a session's state when the session ends.
#include "mailplugin/core/PluginSessionState.h"

#include <algorithm>

#include "mailplugin/core/CurlLibrary.h"
#include "mailplugin/core/PluginServices.h"

namespace {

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

PluginSessionState::PluginSessionState() : message(newMessage()) {}

PluginSessionState::~PluginSessionState() {
  if (curl != nullptr)
    libcurl().easyCleanup(curl);
  wipe(password);
  destroyMessage(message);
}

void PluginSessionState::resetSessionState() {
  if (curl != nullptr) {
    libcurl().easyCleanup(curl);
    curl = nullptr;
  }
  std::fill(std::begin(curlErrorBuffer), std::end(curlErrorBuffer), 0);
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
  destroyMessage(message);
  message = newMessage();
}
