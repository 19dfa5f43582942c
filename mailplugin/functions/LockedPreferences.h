// The preferences store reached by a member under the configuration lock, with the error texts
// the members report when the lock or the store cannot be had.
#pragma once

#include <cstdint>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/gui/PluginPrefs.h"
#include "mailplugin/text/ucstring.h"

class LockedPreferences {
public:
  // Takes the configuration lock (at most 10,000 ms) and looks up the store.
  LockedPreferences();
  LockedPreferences(const LockedPreferences &) = delete;
  LockedPreferences &operator=(const LockedPreferences &) = delete;

  // Empty when the store is at hand, else what failed.
  const ucstring &error() const { return error_; }
  // The store; null whenever error() is not empty.
  PluginPrefs *store() const { return store_; }

private:
  PluginConfigLockGuard lock_;
  PluginPrefs *store_ = nullptr;
  ucstring error_;
};
