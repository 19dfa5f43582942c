// The e-mail plug-in with its real preferences store and host functions, linked into an
// in-process host over a scratch home.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/app/testing/PluginTestHarness.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/functions/FamilyRegistration.h"
#include "mailplugin/gui/ConfigurationServices.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/preferences/PluginPrefs.h"
#include "mailplugin/preferences/PreferencesServices.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace tbx_test {

// Parameter values of the calls the tests make.
inline tbx_host::CalculationValue textValue(const std::string &value) {
  return tbx_host::CalculationValue::text(value);
}
inline tbx_host::CalculationValue numberValue(double value) {
  return tbx_host::CalculationValue::number(value);
}

// The registration is installed ahead of the glue on every call, so it is in place whichever call
// from the host comes first.
inline void linkedEmailFunctionsEntry(TbExternCallBlock *block) {
  installPluginRegistration();
  glueExternCallProc(block);
}

// Building one installs the services, starts a host and links the plug-in; destroying it undoes
// this in reverse. The service tables are shared by the whole process, so keep only one alive at a
// time.
class LinkedEmailFunctions {
public:
  explicit LinkedEmailFunctions(uint64_t sessionId = 1) {
    std::filesystem::create_directories(scratch_.home() / "Desktop");
    installPreferencesServices();
    installConfigurationServices();
    installMessageServices();
    installEmailFunctions();
    tbx_host::HostSettings settings;
    settings.sessionId = sessionId;
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    // Linked last, because from here on the host can call the entry, which relies on the services
    // installed above.
    plugin_ = &harness_->linkPlugin("Mailvane_Plus", linkedEmailFunctionsEntry);
  }
  ~LinkedEmailFunctions() {
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
    // The plug-in goes before the tables are emptied, so that anything it does while being
    // unloaded still finds its services.
    harness_.reset();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
  }

  tbx_host::PluginTestHarness &harness() { return *harness_; }
  tbx_host::LoadedPlugin &plugin() { return *plugin_; }
  ScratchEnvironment &scratch() { return scratch_; }

  // Drops the error code; use harness() or step() where it matters.
  std::string text(const std::string &calculation) {
    return harness_->evaluate(calculation).value.asText();
  }
  tbx_host::CalculationOutcome step(const std::string &name,
                                    const std::vector<tbx_host::CalculationValue> &parameters) {
    return harness_->performStep(name, parameters);
  }

  // Changes the loaded preferences in memory, under the configuration lock.
  void setPreference(const std::string &key, const std::string &value) {
    withPreferences([&](PluginPrefs &preferences) { preferences.setStringPref(u(key), u(value)); });
  }
  // The configuration variable holds the address of the live store as an integer, hence the cast.
  // If the lock or the variable cannot be had, the assertion fails the test and returns from this
  // function only, without running change.
  template <class Change> void withPreferences(Change change) {
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    HLXVariableList::const_iterator position;
    ASSERT_TRUE(getPluginConfigVar(u("PluginPrefs"), &position).empty());
    change(*static_cast<PluginPrefs *>(reinterpret_cast<void *>(position->integerValue())));
    unlockPluginConfigLock();
  }

  void debugOn() { setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0")); }
  // Every line of every debug log written so far.
  std::string debugLog() const {
    // Files are joined in the order the directory walk yields them, which is unspecified, so
    // search this text but do not rely on its order.
    std::string all;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(scratch_.root())) {
      if (entry.is_regular_file() &&
          entry.path().parent_path().filename().string().ends_with("Debug Logs"))
        all += readFile(entry.path());
    }
    return all;
  }

private:
  // Declared first so that it is set up before the host and removed after it.
  ScratchEnvironment scratch_{"UTC"};
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
  // Refers to an object obtained from harness_, so it is valid only as long as that lives.
  tbx_host::LoadedPlugin *plugin_ = nullptr;
};

} // namespace tbx_test
