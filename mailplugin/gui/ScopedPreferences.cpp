// The configuration lock and the store's configuration variable, taken for one scope.
#include "mailplugin/gui/ScopedPreferences.h"

#include <cstdint>

#include "mailplugin/core/Debug.h"

namespace {

// Takes the configuration lock with a timeout of 10000 milliseconds, then looks up the
// "PluginPrefs" variable and turns its integer into the store pointer. Each failing step is logged
// under the caller's source name when debugging is on, and the constructor returns normally, so
// callers must test store() before use.
constexpr int32_t kLockTimeoutMilliseconds = 10000;

void logFailure(const char *source, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(source, 0, message);
}

} // namespace

ScopedPreferences::ScopedPreferences(const char *debugSource) : lock_(kLockTimeoutMilliseconds) {
  if (!lock_.held()) {
    logFailure(debugSource,
               ucstringFromUTF8String("Could not get Plugin Config Lock: ") + lock_.error());
    return;
  }
  HLXVariableList::const_iterator position;
  const ucstring error = getPluginConfigVar(ucstringFromUTF8String("PluginPrefs"), &position);
  if (!error.empty()) {
    logFailure(debugSource,
               ucstringFromUTF8String("Could not get PluginPrefs Config Var: ") + error);
    return;
  }
  // The variable holds the store's address as an integer, and 0 becomes a null pointer.
  store_ = reinterpret_cast<PluginPrefsEx *>(static_cast<intptr_t>(position->integerValue()));
  if (store_ == nullptr)
    logFailure(debugSource, ucstringFromUTF8String("PluginPrefs Config Var is NULL."));
}
