// The session's own connection settings, converted for the transport.
#include "mailplugin/functions/SessionConnectionSettings.h"

// Copies the session's settings into a separate value, converting the texts to UTF-8 and passing
// numbers through unchanged. The result holds another readable copy of the password, which the
// caller must wipe.
SessionConnectionSettings sessionConnectionSettings(const PluginSessionState &session) {
  SessionConnectionSettings settings;
  settings.host = ucstringToUTF8String(session.host);
  settings.port = session.port;
  settings.usePreferences = session.useDefaultAuthentication;
  settings.authenticationType = session.authenticationType;
  settings.username = ucstringToUTF8String(session.username);
  settings.password = ucstringToUTF8String(session.password);
  settings.tlsType = session.tlsType;
  return settings;
}
