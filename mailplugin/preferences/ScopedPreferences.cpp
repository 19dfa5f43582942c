// The configuration lock and the store's configuration variable, taken for one scope.
#include "mailplugin/preferences/ScopedPreferences.h"

#include <cstdint>
#include <string>

#include "mailplugin/core/Debug.h"

namespace {

// Takes the configuration lock, then reads the store's address from a configuration variable, and
// keeps the lock as long as the store may be used. Any failed step leaves a null store and an
// error text.
constexpr int32_t kLockTimeoutMilliseconds = 10000;

} // namespace

ScopedPreferences::ScopedPreferences(const char *debugSource, const char *attemptMarker)
    : lock_(kLockTimeoutMilliseconds) {
  const std::string marker = attemptMarker;
  if (!lock_.held()) {
    error_ =
        ucstringFromUTF8String("Could not get Plugin Config Lock" + marker + ": ") + lock_.error();
  } else {
    HLXVariableList::const_iterator position;
    // An empty answer means success; only then may the position be read.
    const ucstring lookup = getPluginConfigVar("PluginPrefs"_uc, &position);
    if (!lookup.empty())
      error_ =
          ucstringFromUTF8String("Could not get PluginPrefs Config Var" + marker + ": ") + lookup;
    else
      store_ = reinterpret_cast<PluginPrefsEx *>(static_cast<intptr_t>(position->integerValue()));
    // The variable can exist and still hold 0, which counts as a failure too.
    if (lookup.empty() && store_ == nullptr)
      error_ = ucstringFromUTF8String("PluginPrefs Config Var is NULL" + marker + ".");
  }
  if (!error_.empty() && debugMode() != debugModeOff)
    debugOutput(debugSource, 0, error_);
}

// The pointer is cleared first, so that store() answers null once the lock is gone.
void ScopedPreferences::release() {
  store_ = nullptr;
  lock_.release();
}
