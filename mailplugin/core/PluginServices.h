// The calls that the core's lifecycle makes into parts of the plug-in built apart from it: the
// preferences store, the mail transport, registration, and the idle-time queues. Each part
// installs its entries before init; an entry that is missing is skipped as the Part's failure
// handling says (a null pointer variable, no certificate-authority path, nothing registered,
// nothing to run at idle).
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

struct PluginServices {
  // Preferences: a new object loaded without forcing (null when it cannot be made), the folder
  // of its file as a POSIX path (made when missing; false on failure), and its destruction.
  void *(*createPreferences)() = nullptr;
  bool (*preferencesFolder)(void *preferences, std::string *folder) = nullptr;
  void (*destroyPreferences)(void *preferences) = nullptr;
  // Opens the configuration dialog at a tab (empty: the first); answers an error text.
  ucstring (*appPreferences)(const ucstring &tabName) = nullptr;

  // Writes the certificate-authority file for the transport into the folder; answers an error
  // text, empty on success, with the file's full path in UTF-8.
  ucstring (*exportCertificateAuthorityFile)(const std::string &folder,
                                             std::string *path) = nullptr;

  // Registration of the external functions and script steps; each answers a host error code.
  int16_t (*registerFunctions)() = nullptr;
  void (*unregisterFunctions)() = nullptr;
  int16_t (*registerScriptSteps)() = nullptr;
  void (*unregisterScriptSteps)() = nullptr;

  // The script queue: made at start-up, destroyed at shut-down, polled at idle.
  void *(*createScriptQueue)() = nullptr;
  void (*destroyScriptQueue)(void *queue) = nullptr;
  void (*processScripts)() = nullptr;
  // The SQL queue's next pending item, run in the current calculation environment at idle.
  void (*processSQLQueue)(tbx::ExprEnv &environment) = nullptr;
};

PluginServices &pluginServices();
