// The plug-in's configuration variables, their lock, and the host facts kept from init.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

void createPluginConfigLock();
ucstring lockPluginConfigLock(int32_t timeoutMilliseconds);
void unlockPluginConfigLock();

// The plug-in configuration lock for a scope.
class PluginConfigLockGuard : public ScopedConfigurationLock {
public:
  explicit PluginConfigLockGuard(int32_t timeoutMilliseconds)
      : ScopedConfigurationLock(lockPluginConfigLock, unlockPluginConfigLock, timeoutMilliseconds) {
  }
};
// Lookups; take the lock first and keep it while the position is used.
ucstring getPluginConfigVar(const ucstring &name, HLXVariableList::const_iterator *position);
ucstring getMutablePluginConfigVar(const ucstring &name, HLXVariableList::iterator *position);

// Builds the plug-in set on the worker thread and stores the host facts.
void pluginConfigInit(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr);
void pluginConfigShutdown();

// The extension version, product code and version text that Tabrix gave at init.
int16_t constTbAPIVersion();
uint8_t constTbProduct();
const ucstring &constTbVersionStr();
