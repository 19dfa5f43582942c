// The preferences store under the configuration lock.
#include "mailplugin/functions/LockedPreferences.h"

namespace {

// The constructor takes the lock before looking up the store; a failure at either step leaves
// store_ null and its reason in error_.
constexpr int32_t kLockTimeoutMilliseconds = 10000;

} // namespace

LockedPreferences::LockedPreferences() : lock_(kLockTimeoutMilliseconds) {
  if (!lock_.held()) {
    error_ = "Could not get Plugin Config Lock: "_uc + lock_.error();
    return;
  }
  HLXVariableList::const_iterator position;
  const ucstring lookupError = getPluginConfigVar("PluginPrefs"_uc, &position);
  if (!lookupError.empty()) {
    error_ = "Could not get PluginPrefs Config Var: "_uc + lookupError;
    return;
  }
  // The configuration variable holds the store's address as an integer; this object only borrows
  // the store.
  store_ = static_cast<PluginPrefs *>(reinterpret_cast<void *>(position->integerValue()));
  if (store_ == nullptr)
    error_ = "PluginPrefs Config Var is NULL."_uc;
}
