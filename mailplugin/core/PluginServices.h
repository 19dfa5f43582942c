// The calls that the core makes into parts of the plug-in built above it: the preferences store,
// the mail transport, registration, the session's message and container handling. Each part
// installs its entries before init; a missing entry is skipped: the preferences pointer variable
// stays null, the transport gets no certificate-authority path, nothing is registered, a session
// has no message, containers keep their plain value and arrays stay text.
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

namespace tbx {
class Data;
} // namespace tbx

class HLXVariable;
class HLXVariableArray;
class PluginPrefs;
class SMTPEmail;

struct PluginServices {
  // Preferences: a new object loaded without forcing (null when it cannot be made), the folder
  // of its file as a POSIX path (made when missing; false on failure), and its destruction.
  PluginPrefs *(*createPreferences)() = nullptr;
  bool (*preferencesFolder)(PluginPrefs *preferences, std::string *folder) = nullptr;
  void (*destroyPreferences)(PluginPrefs *preferences) = nullptr;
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

  // The message a session composes: made with the session's state and destroyed with it.
  SMTPEmail *(*createMessage)() = nullptr;
  void (*destroyMessage)(SMTPEmail *message) = nullptr;

  // Containers: a container parameter replaced in the variable by its description array (or the
  // error text), and a container built from such an array (answers an error text, empty on
  // success).
  void (*describeContainer)(const tbx::Data &container, HLXVariable *variable) = nullptr;
  ucstring (*containerFromDescription)(const HLXVariableArray &description,
                                       tbx::Data &data) = nullptr;
};

PluginServices &pluginServices();
