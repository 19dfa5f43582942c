// Emptying a session's state when the session ends.
#include "mailplugin/core/PluginSessionState.h"

#include <algorithm>

namespace {

template <typename Text> void wipe(Text &text) {
  std::fill(text.begin(), text.end(), 0);
  text.clear();
}

} // namespace

PluginSessionState::~PluginSessionState() {
  if (curl != nullptr)
    curl_easy_cleanup(curl);
  wipe(password);
}

void PluginSessionState::resetSessionState() {
  if (curl != nullptr) {
    curl_easy_cleanup(curl);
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
}
