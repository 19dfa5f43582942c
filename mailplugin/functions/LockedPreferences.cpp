// The preferences store under the configuration lock.
#include "mailplugin/functions/LockedPreferences.h"

namespace {

constexpr int32_t kLockTimeoutMilliseconds = 10000;

ucstring literal(const char *text) {
  return ucstringFromUTF8CStr(text, false);
}

} // namespace

LockedPreferences::LockedPreferences() : lock_(kLockTimeoutMilliseconds) {
  if (!lock_.held()) {
    error_ = literal("Could not get Plugin Config Lock: ") + lock_.error();
    return;
  }
  HLXVariableList::const_iterator position;
  const ucstring lookupError = getPluginConfigVar(literal("PluginPrefs"), &position);
  if (!lookupError.empty()) {
    error_ = literal("Could not get PluginPrefs Config Var: ") + lookupError;
    return;
  }
  store_ = static_cast<PluginPrefs *>(reinterpret_cast<void *>(position->integerValue()));
  if (store_ == nullptr)
    error_ = literal("PluginPrefs Config Var is NULL.");
}
