// The plug-in's 38 script steps: names, parameter definitions in the host's XML form,
// descriptions, and their registration after the functions.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace varnel {

inline constexpr uint32_t kScriptStepFlags = 0xFF6E;

struct ScriptStep {
  int16_t id;
  std::string_view name;
  std::string_view definition;
  std::string_view description;
};

// The steps in registration order (also the unregistration order).
std::span<const ScriptStep> scriptSteps();

int16_t registerScriptStep(int16_t stepId, std::string_view name, std::string_view definition,
                           std::string_view description);
// Registers the steps in order while each succeeds; answers the last outcome.
int16_t registerScriptSteps();
// Withdraws them in order while each succeeds, lowering the count before each; answers the error.
int16_t unregisterScriptSteps();

} // namespace varnel
