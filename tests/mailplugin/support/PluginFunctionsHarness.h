// The e-mail plug-in's core linked into an in-process host, with a stand-in preferences object so
// that the call frame and registration find one.
#pragma once

#include <memory>
#include <string>

#include "host/app/testing/PluginTestHarness.h"
#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "tests/support/ScratchEnvironment.h"

namespace tbx_test {

struct TestPreferences {
  bool addHelp = true;
  int refreshCount = 0;
  bool present = true;
};

inline TestPreferences &testPreferences() {
  static TestPreferences preferences;
  return preferences;
}

inline void linkedMailEntry(TbExternCallBlock *block) {
  installPluginRegistration();
  glueExternCallProc(block);
}

inline void installTestPreferences() {
  PluginServices &services = pluginServices();
  // The core never looks into the store, so a test object stands in for it.
  services.createPreferences = []() -> PluginPrefs * {
    return testPreferences().present ? reinterpret_cast<PluginPrefs *>(&testPreferences())
                                     : nullptr;
  };
  services.destroyPreferences = [](PluginPrefs *) {};
  PluginPreferencesCalls &calls = pluginPreferencesCalls();
  calls.refresh = [](PluginPrefs *preferences) {
    ++reinterpret_cast<TestPreferences *>(preferences)->refreshCount;
  };
  calls.booleanPreference = [](PluginPrefs *preferences, const ucstring &name, bool defaultValue) {
    return ucstringToUTF8String(name) == "AddHelp"
               ? reinterpret_cast<TestPreferences *>(preferences)->addHelp
               : defaultValue;
  };
}

// Loads the plug-in into a host of the given extension version; the host and the plug-in are
// shut down when the object goes.
class LinkedMailPlugin {
public:
  explicit LinkedMailPlugin(int16_t extensionVersion = 60, uint64_t sessionId = 1) {
    installTestPreferences();
    tbx_host::HostSettings settings;
    settings.extensionVersion = extensionVersion;
    settings.sessionId = sessionId;
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    plugin_ = &harness_->linkPlugin("Mailvane_Plus", linkedMailEntry);
  }
  ~LinkedMailPlugin() {
    harness_.reset();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    testPreferences() = TestPreferences();
  }
  tbx_host::PluginTestHarness &harness() { return *harness_; }
  tbx_host::LoadedPlugin &plugin() { return *plugin_; }
  std::string text(const std::string &calculation) {
    return harness_->evaluate(calculation).value.asText();
  }

private:
  ScratchEnvironment scratch_{"UTC"};
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
  tbx_host::LoadedPlugin *plugin_ = nullptr;
};

} // namespace tbx_test
