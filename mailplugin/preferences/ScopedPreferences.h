// Reaching the process's preferences store: the configuration lock held for the scope, the store
// found through the configuration variable "PluginPrefs".
#pragma once

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/text/ucstring.h"

class ScopedPreferences {
public:
  // Takes the lock (10000 ms) and finds the store; a failure is written to the debug log under
  // the given source name, and the scope then has no store. A marker such as "(2)" tells a
  // second attempt of one operation apart in the failure texts.
  explicit ScopedPreferences(const char *debugSource, const char *attemptMarker = "");
  ScopedPreferences(const ScopedPreferences &) = delete;
  ScopedPreferences &operator=(const ScopedPreferences &) = delete;

  // The store, or null when the lock or the store could not be had.
  PluginPrefsEx *store() const { return store_; }
  // What failed, as the debug log has it; empty with a store.
  const ucstring &error() const { return error_; }
  // Gives the lock back before the scope ends; the store is not to be used after it.
  void release();

private:
  PluginConfigLockGuard lock_;
  PluginPrefsEx *store_ = nullptr;
  ucstring error_;
};
