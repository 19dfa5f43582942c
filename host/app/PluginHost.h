// The host program's core: loads plug-ins, sends them the entry messages through a real call
// block, keeps what they register, and answers their calculation, Get and SQL requests.
#pragma once

#include "host/app/CalculationEvaluator.h"
#include "host/app/FunctionRegistry.h"
#include "host/app/HostDatabase.h"
#include "host/app/HostSettings.h"
#include "host/app/PluginBundle.h"

#include "host/sdk/HostBridge.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tbx_host {

// A plug-in the host knows: its bundle, its init answer and what it said about itself.
struct LoadedPlugin {
  explicit LoadedPlugin(PluginBundle loadedBundle) : bundle(std::move(loadedBundle)) {}

  PluginBundle bundle;
  int64_t initAnswer = 0;
  bool active = false;     // initialised with a positive answer and not shut down
  std::string displayName; // get-string 128
  std::string options;     // get-string 131: plug-in id, then option letters
  std::string problem;     // why the plug-in is not active
  // The block every message travels in. Plug-ins keep its address to reach the callbacks
  // between messages, so it lives, at one address, as long as the host knows the plug-in.
  TbExternCallBlock callBlock{};

  bool wantsPreferences() const { return optionLetter(2) == 'Y'; }
  bool wantsIdle() const { return optionLetter(4) == 'Y'; }
  bool wantsSessionShutdown() const { return optionLetter(6) == 'Y'; }
  bool wantsFileShutdown() const { return optionLetter(7) == 'Y'; }

private:
  // The letters after the four-character plug-in id, counted from 1.
  char optionLetter(size_t position) const {
    return options.size() > 3 + position ? options[3 + position] : 'n';
  }
};

// A script that a plug-in asked the host to start.
struct StartedScript {
  std::string fileName;
  std::string scriptName;
  uint8_t control = 0;
  bool hasParameter = false;
  std::string parameter;
};

class PluginHost : public HostBridge {
public:
  // Opens the database and installs itself as the plug-in interface's host; one PluginHost is
  // active at a time. Throws std::runtime_error when the database cannot be opened.
  explicit PluginHost(HostSettings settings);
  // Sends the shutdown message to every active plug-in and removes itself.
  ~PluginHost() override;
  PluginHost(const PluginHost &) = delete;
  PluginHost &operator=(const PluginHost &) = delete;

  // Loads every "*.tbplugin" bundle of the folder in name order and initialises it. Returns one
  // line for each bundle that could not be loaded or refused to start; the others go on.
  std::vector<std::string> loadFolder(const std::string &folder);
  // Loads and initialises one bundle; a failure is in the plug-in's `problem`.
  LoadedPlugin &loadBundle(const std::string &bundlePath);
  // A plug-in whose code is linked into the program (tests of plug-in code).
  LoadedPlugin &addLinkedPlugin(const std::string &name, TbExternCallProcPtr entry);

  // The entry messages, to every active plug-in that asked for them (or to one plug-in).
  void sendIdle(uint8_t level);
  void sendPreferences(LoadedPlugin &plugin);
  void sendSessionShutdown(uint64_t sessionId);
  void sendFileShutdown(uint64_t sessionId, uint64_t fileId);
  void shutdownAll();
  std::string requestString(LoadedPlugin &plugin, uint8_t stringId, uint32_t capacity = 1024);
  // Sends one message as it stands in `block` (the host fills the callbacks) through the
  // plug-in's own call block; returns the block's result. A plug-in's exception is caught and noted
  // in `lastPluginFailure`.
  int64_t sendMessage(LoadedPlugin &plugin, TbExternCallBlock &block);

  // Calculations and script steps, as the host's own scripts run them.
  CalculationOutcome evaluate(const std::string &calculation);
  CalculationOutcome performScriptStep(const std::string &name, const std::string &parameters);
  // The error code of the last script step performed (Get(LastError)).
  HostErrorCode lastStepError() const { return lastStepError_; }

  const std::vector<std::unique_ptr<LoadedPlugin>> &plugins() const { return plugins_; }
  FunctionRegistry &registry() { return registry_; }
  CalculationEvaluator &evaluator() { return evaluator_; }
  HostDatabase &database() { return database_; }
  HostSettings &settings() { return settings_; }
  const std::vector<StartedScript> &startedScripts() const { return startedScripts_; }
  // What the last plug-in exception said, until cleared.
  const std::string &lastPluginFailure() const { return lastPluginFailure_; }
  void clearLastPluginFailure() { lastPluginFailure_.clear(); }

  // The answer of the current-environment callback (0: the environment is filled).
  void setCurrentEnvironmentError(HostErrorCode error) { currentEnvironmentError_ = error; }
  // The answer of the start-script callback.
  void setStartScriptError(HostErrorCode error) { startScriptError_ = error; }
  // The answer of the start-script callback for scripts of that file only, as when the file is
  // not open under that name.
  void setStartScriptErrorForFile(const std::string &fileName, HostErrorCode error) {
    startScriptErrorsByFile_[fileName] = error;
  }
  // Every request to start a script, answered or refused.
  const std::vector<StartedScript> &startScriptRequests() const { return startScriptRequests_; }

  // HostBridge: what plug-ins ask of the host through the plug-in interface.
  tbx::errcode evaluate(const tbx::ExprEnv &environment, const tbx::Text &expression,
                        tbx::Data &result) override;
  tbx::errcode evaluateGetFunction(const tbx::ExprEnv &environment, int16_t functionId,
                                   tbx::Data &result) override;
  tbx::errcode executeFileSQL(const tbx::ExprEnv &environment, const tbx::Text &statement,
                              const tbx::Text &fileName, const tbx::DataVect &parameters,
                              tbx::RowVect &result) override;
  tbx::errcode registerExternalFunction(const FunctionRegistration &registration) override;
  tbx::errcode unregisterExternalFunction(uint32_t pluginId, int16_t functionId) override;
  tbx::errcode registerScriptStep(const ScriptStepRegistration &registration) override;
  tbx::errcode unregisterScriptStep(uint32_t pluginId, int16_t stepId) override;

private:
  static int16_t startScriptCallback(const tbx::Text *fileName, const tbx::Text *scriptName,
                                     uint8_t control, const tbx::Data *parameter);
  static int16_t currentEnvironmentCallback(tbx::ExprEnv *environment);

  LoadedPlugin &initialise(std::unique_ptr<LoadedPlugin> plugin);
  TbExternCallBlock newBlock(uint8_t message) const;
  // How the registry calls a registered function or step: through callPlugin.
  PluginCallInvoker invokerOf(tbx::ExternalFunctionCallback callback);
  HostErrorCode callPlugin(tbx::ExternalFunctionCallback callback, const std::string &name,
                           int16_t id, const std::vector<CalculationValue> &parameters,
                           CalculationValue &result);
  // A registration's three texts in UTF-8, one after another in a buffer every registration
  // reuses, for the registry to copy.
  std::array<std::string_view, 3>
  registrationTextsInUtf8(const std::array<std::u16string_view, 3> &texts);

  HostSettings settings_;
  HostDatabase database_;
  FunctionRegistry registry_;
  CalculationEvaluator evaluator_;
  std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
  std::vector<StartedScript> startedScripts_;
  std::string lastPluginFailure_;
  HostErrorCode lastStepError_ = kHostNoError;
  HostErrorCode currentEnvironmentError_ = kHostNoError;
  HostErrorCode startScriptError_ = kHostNoError;
  std::map<std::string, HostErrorCode> startScriptErrorsByFile_;
  std::vector<StartedScript> startScriptRequests_;
  std::string registrationTexts_;
};

} // namespace tbx_host
