// The calls that the core makes into parts of the plug-in built above it: the preferences store,
// the mail transport, registration, the idle-time queues and container handling. Each part
// installs its entries before init; a missing entry is skipped: the preferences pointer variable
// stays null, the transport gets no certificate-authority path, nothing is registered, nothing
// runs at idle, containers keep their plain value and arrays stay text.
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

namespace tbx {
class Data;
class ExprEnv;
} // namespace tbx

class HLXVariable;
class HLXVariableArray;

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
  // The message a session composes: made with the session's state and destroyed with it.
  void *(*createMessage)() = nullptr;
  void (*destroyMessage)(void *message) = nullptr;

  // The SQL queue's next pending item, run in the current calculation environment at idle.
  void (*processSQLQueue)(tbx::ExprEnv &environment) = nullptr;

  // Containers: a container parameter replaced in the variable by its description array (or the
  // error text), and a container built from such an array (answers an error text, empty on
  // success).
  void (*describeContainer)(const tbx::Data &container, HLXVariable *variable) = nullptr;
  ucstring (*containerFromDescription)(const HLXVariableArray &description,
                                       tbx::Data &data) = nullptr;
};

PluginServices &pluginServices();
