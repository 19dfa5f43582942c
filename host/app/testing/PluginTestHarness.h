// An in-process host for tests of plug-in code: load a bundle or link a plug-in's entry point,
// send messages, call functions and steps by name, look into the registry, and make the host's
// answers or the plug-in interface fail on purpose.
#pragma once

#include "host/app/PluginHost.h"

#include <string>
#include <string_view>
#include <vector>

namespace tbx_host {

class PluginTestHarness {
public:
  explicit PluginTestHarness(HostSettings settings = {});

  PluginHost &host() { return host_; }

  LoadedPlugin &loadBundle(const std::string &bundlePath) { return host_.loadBundle(bundlePath); }
  LoadedPlugin &linkPlugin(const std::string &name, TbExternCallProcPtr entry) {
    return host_.addLinkedPlugin(name, entry);
  }

  // Calls a registered function as a calculation would, with the parameter count checked;
  // a plug-in's error code or exception comes back as the outcome's error.
  CalculationOutcome callFunction(const std::string &name,
                                  const std::vector<CalculationValue> &parameters);
  // Performs a registered script step: its result and its error code.
  CalculationOutcome performStep(const std::string &name,
                                 const std::vector<CalculationValue> &parameters);
  CalculationOutcome evaluate(const std::string &calculation) {
    return host_.evaluate(calculation);
  }

  const RegistryEntry *function(const std::string &name) const;
  const RegistryEntry *step(const std::string &name) const;

  // The host answers a calculation or Get function with this outcome instead of evaluating it.
  void injectAnswer(const std::string &calculation, CalculationOutcome outcome);
  void injectGetFunctionAnswer(int16_t id, CalculationOutcome outcome);
  // The current-environment and start-script callbacks answer this error (0 restores them).
  void failCurrentEnvironment(HostErrorCode error) { host_.setCurrentEnvironmentError(error); }
  void failStartScript(HostErrorCode error) { host_.setStartScriptError(error); }
  // The n-th next call of an interface entry point ("Tb_Text_Assign") fails with error record
  // code 1 (out of memory) or 2 (general).
  void injectFault(std::string_view entryPoint, uint32_t callNumber, int32_t code);
  void clearFaults();

private:
  CalculationOutcome invoke(const RegistryEntry *entry, const std::string &name,
                            const std::vector<CalculationValue> &parameters, bool isStep);

  PluginHost host_;
};

} // namespace tbx_host
