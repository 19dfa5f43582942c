// The in-process host for tests of plug-in code.
#include "host/app/testing/PluginTestHarness.h"

#include "host/sdk/FaultInjection.h"

namespace tbx_host {

// Lets a test call registered functions and script steps directly through their registry entries,
// without writing a calculation. callFunction and performStep look the entry up and hand it to
// invoke, which refuses a missing entry or a wrong parameter count and otherwise runs the entry's
// invoker. Prepared answers go to the evaluator of the harness's own host, while faults go to free
// functions of the namespace.
PluginTestHarness::PluginTestHarness(HostSettings settings) : host_(std::move(settings)) {}

// PluginHost offers its registry only through a non-const method, hence the cast. The entry
// belongs to the registry and may move when a plug-in registers again, so don't hold the pointer
// across calls.
const RegistryEntry *PluginTestHarness::function(const std::string &name) const {
  return const_cast<PluginHost &>(host_).registry().find(RegistryEntry::Kind::Function, name);
}

const RegistryEntry *PluginTestHarness::step(const std::string &name) const {
  return const_cast<PluginHost &>(host_).registry().find(RegistryEntry::Kind::ScriptStep, name);
}

// Parameter counts are checked for functions only. A negative maximum means no upper limit: with a
// minimum of 1 and a maximum of -1, no parameters are refused and ten pass.
CalculationOutcome PluginTestHarness::invoke(const RegistryEntry *entry, const std::string &name,
                                             const std::vector<CalculationValue> &parameters,
                                             bool isStep) {
  CalculationOutcome outcome;
  if (!entry || !entry->invoker) {
    outcome.error = isStep ? kHostErrorCommandUnknown : kHostErrorFunctionMissing;
    outcome.detail = "nothing registered under the name " + name;
    return outcome;
  }
  auto count = static_cast<int>(parameters.size());
  if (!isStep && count < entry->minimumParameters) {
    outcome.error = kHostErrorTooFewParameters;
    return outcome;
  }
  if (!isStep && entry->maximumParameters >= 0 && count > entry->maximumParameters) {
    outcome.error = kHostErrorTooManyParameters;
    return outcome;
  }
  // Copies: the plug-in may register again, and so move its entry, during the call.
  PluginCallInvoker invoker = entry->invoker;
  // The plug-in is called with the registered name; the caller's `name` serves only the error
  // detail above.
  const std::string registeredName(entry->name);
  const int16_t id = entry->id;
  return outcomeOf([&](CalculationOutcome &answer) {
    answer.error = invoker(id, registeredName, parameters, answer.value);
  });
}

CalculationOutcome
PluginTestHarness::callFunction(const std::string &name,
                                const std::vector<CalculationValue> &parameters) {
  const RegistryEntry *entry = host_.registry().find(RegistryEntry::Kind::Function, name,
                                                     static_cast<int>(parameters.size()));
  return invoke(entry, name, parameters, false);
}

CalculationOutcome PluginTestHarness::performStep(const std::string &name,
                                                  const std::vector<CalculationValue> &parameters) {
  return invoke(step(name), name, parameters, true);
}

void PluginTestHarness::injectAnswer(const std::string &calculation, CalculationOutcome outcome) {
  host_.evaluator().injectAnswer(calculation, std::move(outcome));
}

void PluginTestHarness::injectGetFunctionAnswer(int16_t id, CalculationOutcome outcome) {
  host_.evaluator().injectGetFunctionAnswer(id, std::move(outcome));
}

void PluginTestHarness::injectFault(std::string_view entryPoint, uint32_t callNumber,
                                    int32_t code) {
  // The qualifier is needed: without it the name would find this method, which would call itself
  // without end.
  tbx_host::injectFault(entryPoint, callNumber, code);
}

void PluginTestHarness::clearFaults() {
  tbx_host::clearFaults();
}

} // namespace tbx_host
