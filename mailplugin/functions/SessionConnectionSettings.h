// The connection settings a session set for itself, in the form the transport takes them.
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/core/PluginSessionState.h"

struct SessionConnectionSettings {
  // Empty: the Host preference applies.
  std::string host;
  // Below 0: the Port preference applies.
  int32_t port = -1;
  // True: authentication type, user name, password and TLS type come from the preferences.
  bool usePreferences = true;
  int32_t authenticationType = 0;
  std::string username;
  std::string password;
  int32_t tlsType = 0;
};

// The session's texts are handed over as UTF-8, so that every character of a host, user name or
// password reaches the server as typed.
SessionConnectionSettings sessionConnectionSettings(const PluginSessionState &session);
