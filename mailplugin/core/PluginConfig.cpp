// The plug-in configuration variables, their lock, and the host facts kept from init.
#include "mailplugin/core/PluginConfig.h"

#include <atomic>
#include <list>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/core/TbsScriptQueue.h"

namespace {

// Keeps the plug-in's named variables in one set, guarded by a recursive mutex, beside host facts
// held in plain variables. Init stores the facts, creates the lock and fills the set; shutdown
// frees the objects whose addresses the set holds, then the set, then the lock. Lookups and
// locking answer with a text, where empty means success. The lookups take no lock themselves, so
// the caller must hold it.
std::unique_ptr<HLXVariableArray> _pluginConfig;
pthread_mutex_t _pluginConfigLock;
// Tells whether the mutex may be used; locking, unlocking and shutdown test it before touching the
// mutex.
std::atomic<bool> _pluginConfigLockCreated{false};

int16_t _constTbAPIVersion = 0;
uint8_t _constTbProduct = 0;
ucstring _constTbVersionStr;

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// The address a pointer variable holds, or null when the variable is missing.
void *pointerOf(const ucstring &name) {
  HLXVariableList::iterator position;
  if (!_pluginConfig || !_pluginConfig->mutableVariableWithName(name, &position))
    return nullptr;
  // Pointer variables are stored as integers, so the address is cast back here. The caller must
  // name the right type, since nothing records it.
  return reinterpret_cast<void *>(static_cast<intptr_t>(position->integerValue()));
}

} // namespace

int16_t constTbAPIVersion() {
  return _constTbAPIVersion;
}
uint8_t constTbProduct() {
  return _constTbProduct;
}
const ucstring &constTbVersionStr() {
  return _constTbVersionStr;
}

void createPluginConfigLock() {
  if (_pluginConfigLockCreated)
    return;
  // The flag takes the result of the initialisation, so a failed attempt leaves it false and a
  // later call tries again.
  _pluginConfigLockCreated = initialiseRecursiveMutex(&_pluginConfigLock);
}

ucstring lockPluginConfigLock(int32_t timeoutMilliseconds) {
  // Without multithreading no mutex is taken, yet the answer is still success; unlocking makes the
  // same test, so the pair stays balanced.
  if (!hlxMultiThreaded())
    return ucstring();
  if (!_pluginConfigLockCreated)
    return "Plugin Config Lock not created."_uc;
  const struct timespec deadline = hlxLockDeadline(timeoutMilliseconds);
  const int result = hlxPthreadMutexTimedLock(&_pluginConfigLock, &deadline);
  if (result == timedLockAcquired)
    return ucstring();
  if (result == timedLockTimedOut)
    return "Timed out trying to get Plugin Config Lock."_uc;
  // A result other than acquired or timed out withdraws the lock: later calls answer that it was
  // not created, and unlocking does nothing.
  _pluginConfigLockCreated = false;
  return "Couldn't get Plugin Config Lock; Unknown Error: "_uc +
         ucstringFromString(std::to_string(result));
}

void unlockPluginConfigLock() {
  if (hlxMultiThreaded() && _pluginConfigLockCreated)
    pthread_mutex_unlock(&_pluginConfigLock);
}

ucstring getPluginConfigVar(const ucstring &name, HLXVariableList::const_iterator *position) {
  if (position == nullptr)
    return "Out Variable is NULL."_uc;
  if (!_pluginConfig)
    return "Plugin Config Variables are NULL."_uc;
  // The cast to a const reference selects the const lookup, which fills a read-only position.
  if (!static_cast<const HLXVariableArray &>(*_pluginConfig).variableWithName(name, position))
    return "Plugin Config Variable not found."_uc;
  return ucstring();
}

ucstring getMutablePluginConfigVar(const ucstring &name, HLXVariableList::iterator *position) {
  if (position == nullptr)
    return "Out Variable is NULL."_uc;
  if (!_pluginConfig)
    return "Plugin Config Variables are NULL."_uc;
  if (!_pluginConfig->mutableVariableWithName(name, position))
    return "Plugin Config Variable not found."_uc;
  return ucstring();
}

void pluginConfigInit(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr) {
  // The facts are stored before any step that can fail, so the version tests have their values
  // even when the set cannot be built.
  _constTbAPIVersion = tbAPIVersion;
  _constTbProduct = tbProduct;
  _constTbVersionStr = tbVersionStr;
  if (!hlxMultiThreaded())
    logLine(__LINE__, "pluginConfigInit called, but hlxMultiThreaded is false; this is an error!");
  createPluginConfigLock();

  try {
    _pluginConfig = std::make_unique<HLXVariableArray>();
  } catch (const std::bad_alloc &) {
    logLine(__LINE__, "Couldn't create Plugin Config Array!");
    return;
  }
  const PluginServices &services = pluginServices();

  // A failed allocation gives null here instead of throwing; the variable is still added, and
  // deleting null at shutdown does nothing.
  PluginVariablesList *sessions = new (std::nothrow) PluginVariablesList();
  _pluginConfig->addPointerVariable("PluginVarsCache"_uc, sessions, true);

  PluginPrefs *preferences = services.createPreferences ? services.createPreferences() : nullptr;
  if (preferences != nullptr) {
    std::string folder;
    if (services.preferencesFolder && services.preferencesFolder(preferences, &folder)) {
      std::string path;
      ucstring error = services.exportCertificateAuthorityFile
                           ? services.exportCertificateAuthorityFile(folder, &path)
                           : "No certificate-authority file is available."_uc;
      // The variable exists only when the export succeeded, so a reader must be ready for "not
      // found".
      if (error.empty())
        _pluginConfig->addStringVariable("CURLCAPath"_uc, ucstringFromUTF8String(path, false),
                                         true);
      else
        logLine(__LINE__, "Could not export cURL CA file: " + ucstringToUTF8String(error));
    }
  }
  // Added even when null, so that the name can be found; readers must check the address itself.
  _pluginConfig->addPointerVariable("PluginPrefs"_uc, preferences, true);

  _pluginConfig->addPointerVariable("TbsScripts"_uc, new TbsScriptList, true);
  _pluginConfig->addStringVariable("TbsScriptLastUserName"_uc, ucstring(), true);
  _pluginConfig->addStringVariable("TbsScriptLastUserData"_uc, ucstring(), true);
  _pluginConfig->addArrayVariable("SQLQueue"_uc, HLXVariableArray(), true);
}

void pluginConfigShutdown() {
  if (!_pluginConfig)
    return;
  const PluginServices &services = pluginServices();
  delete static_cast<PluginVariablesList *>(pointerOf("PluginVarsCache"_uc));
  auto *preferences = static_cast<PluginPrefs *>(pointerOf("PluginPrefs"_uc));
  // Preferences made by the services are handed back to them, not deleted here.
  if (preferences != nullptr && services.destroyPreferences)
    services.destroyPreferences(preferences);
  delete static_cast<TbsScriptList *>(pointerOf("TbsScripts"_uc));
  _pluginConfig.reset();
  if (_pluginConfigLockCreated) {
    // Cleared before the mutex is destroyed, so that a later lock call is refused instead of using
    // a dead mutex.
    _pluginConfigLockCreated = false;
    pthread_mutex_destroy(&_pluginConfigLock);
  }
}
