// The e-mail plug-in with its file and folder functions installed, linked into an in-process host
// of a chosen version, beside another plug-in when one is given.
#pragma once

#include "mailplugin/core/Debug.h"
#include "mailplugin/filefunctions/FileFunctionRegistration.h"
#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"

namespace tbx_test {

// Puts the e-mail plug-in and its file functions into an in-process host, so that tests can call
// functions and script steps as the host would. The constructor prepares preferences, locations
// and a database file, starts the harness for the chosen version and links the plug-ins; calls
// then go through the harness and come back as calculation outcomes. The services and call tables
// behind the plug-in are shared by the whole program, so the destructor puts them back to their
// defaults, and two of these objects should not be alive at once. The log and registry helpers let
// a test see what the calls left behind.
constexpr uint32_t kHLX1 = ('H' << 24) | ('L' << 16) | ('X' << 8) | '1';

inline void linkedEntryWithFileFunctions(TbExternCallBlock *block) {
  // Installed before the block is passed on, so that the functions are in place when the mail
  // entry handles it. This runs for each call the host makes, not just the first.
  installFileFunctions();
  linkedMailEntry(block);
}

// The e-mail plug-in with its file functions, linked into a host of the given version.
class LinkedFilePlugin {
public:
  explicit LinkedFilePlugin(int16_t extensionVersion = 60, TbExternCallProcPtr other = nullptr) {
    // Preferences, locations and the database file come before the harness, because linking
    // already runs plug-in code that may ask for them.
    installTestPreferences();
    std::filesystem::create_directories(tree());
    installHostLocations();
    tbx_host::HostSettings settings;
    settings.extensionVersion = extensionVersion;
    writeFile(scratch_.root() / "database" / "Contacts.sqlite", "");
    settings.databasePath = (scratch_.root() / "database" / "Contacts.sqlite").string();
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    // The other plug-in is linked first, so its names are already registered when this one
    // registers its own.
    if (other != nullptr)
      harness_->linkPlugin("Other", other);
    plugin_ = &harness_->linkPlugin("Mailvane_Plus", linkedEntryWithFileFunctions);
  }
  ~LinkedFilePlugin() {
    // The harness goes first, while the services the plug-in may still use are in place; the
    // shared tables are cleared after that.
    harness_.reset();
    hlxFileRefLocations() = HLXFileRefLocations();
    fileFunctionRegistrationCalls() = FileFunctionRegistrationCalls();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    testPreferences() = TestPreferences();
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  }
  ScratchEnvironment &scratch() { return scratch_; }
  std::filesystem::path tree() const { return scratch_.root() / "tree"; }
  std::string at(const std::string &relative) const { return (tree() / relative).string(); }
  tbx_host::CalculationOutcome function(const std::string &name,
                                        const std::vector<std::string> &texts) {
    return harness_->callFunction(name, values(texts));
  }
  tbx_host::CalculationOutcome step(const std::string &name,
                                    const std::vector<tbx_host::CalculationValue> &parameters) {
    return harness_->performStep(name, parameters);
  }
  static std::vector<tbx_host::CalculationValue> values(const std::vector<std::string> &texts) {
    std::vector<tbx_host::CalculationValue> values;
    for (const std::string &text : texts)
      values.push_back(tbx_host::CalculationValue::text(text));
    return values;
  }
  void debugOn() { setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0")); }
  // Every line of every debug log written so far.
  std::string debugLog() const {
    std::string all;
    // Log folders are recognised by the end of their name, wherever they lie below the scratch
    // folder. The files are joined in the order the system lists them, which need not be the order
    // of writing.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(scratch_.root()))
      if (entry.is_regular_file() &&
          entry.path().parent_path().filename().string().ends_with("Debug Logs"))
        all += readFile(entry.path());
    return all;
  }
  tbx_host::PluginTestHarness &harness() { return *harness_; }
  tbx_host::LoadedPlugin &plugin() { return *plugin_; }
  // The names the plug-in holds in the registry, in registration order.
  std::vector<std::string> names(tbx_host::RegistryEntry::Kind kind) {
    std::vector<std::string> names;
    // The registry also holds the names of another linked plug-in, so entries are filtered by
    // plug-in ID as well as by kind.
    for (const tbx_host::RegistryEntry &entry : harness_->host().registry().registrations())
      if (entry.kind == kind && entry.pluginId == kHLX1)
        names.emplace_back(entry.name);
    return names;
  }
  std::vector<std::string> functions() { return names(tbx_host::RegistryEntry::Kind::Function); }
  std::vector<std::string> steps() { return names(tbx_host::RegistryEntry::Kind::ScriptStep); }

private:
  // Declared before the harness and so destroyed after it; the folders outlast the host that uses
  // them.
  ScratchEnvironment scratch_{"UTC"};
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
  // Points at the plug-in the harness holds, so it must not be used once the harness is gone.
  tbx_host::LoadedPlugin *plugin_ = nullptr;
};

} // namespace tbx_test
