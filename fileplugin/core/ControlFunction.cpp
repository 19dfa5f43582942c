// The enable/disable control. The password is read and kept as UTF-8 and compared byte for byte,
// so that passwords outside Mac OS Roman stay distinct; it is never logged or written anywhere.
#include "fileplugin/core/ControlFunction.h"
#include "fileplugin/core/FunctionIds.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

// Turns the plug-in's functions off and on through one shared string, gDisabledPassword: empty
// means enabled, anything else is the password that disabled them. controlImpl reads the switches
// and the password, has the action chosen from a step parameter or from the switches, and lets
// changeState check and set the string. A status request only reads it. Outcomes go back as result
// text, while the C++ return value stays 0.
enum class Action { None, Disable, Enable, Status, Ambiguous };

// Positions count from 0. The step has its password at 2 and its action at 3; the function has its
// password at 1. Both have the switches at 0.
constexpr uint32_t kStepPasswordPosition = 2;
constexpr uint32_t kStepActionPosition = 3;

// Counts every byte that is not a continuation byte, so the length limits apply to characters:
// "añb" is 4 bytes but counts as 3 and meets the minimum.
uint32_t utf8CharacterCount(const std::string &text) {
  uint32_t count = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80)
      ++count;
  }
  return count;
}

Action actionOfSwitches(const char *switches) {
  Action chosen = Action::None;
  int found = 0;
  const std::pair<const char *, Action> keywords[] = {{"DisableAllFunctions", Action::Disable},
                                                      {"EnableAllFunctions", Action::Enable},
                                                      {"CurrentEnabledStatus", Action::Status}};
  for (const auto &[keyword, action] : keywords) {
    if (hasSwitch(switches, keyword)) {
      chosen = action;
      ++found;
    }
  }
  // Two different keywords together choose nothing, and the caller then answers kParameterError.
  return found > 1 ? Action::Ambiguous : chosen;
}

Action actionOfStep(const tbx::DataVect &parameters, const char *switches) {
  uint32_t cursor = kStepActionPosition;
  if (parameters.Size() > kStepActionPosition) {
    const long value = readParamInteger(parameters, &cursor);
    if (value == 0)
      return Action::Disable;
    if (value == 1)
      return Action::Enable;
  }
  // Reached when the action parameter is absent or is neither 0 nor 1.
  return actionOfSwitches(switches);
}

int32_t changeState(Action action, const std::string &password) {
  const bool disabled = !gDisabledPassword.empty();
  // Tested before the length, so enabling what is not disabled gives this error even with a
  // password that is too short.
  if (action == Action::Enable && !disabled)
    return kNotDisabledOrWrongPasswordError;
  const uint32_t length = utf8CharacterCount(password);
  if (length < kShortestPassword || length > kLongestPassword)
    return kPasswordLengthError;
  if (action == Action::Disable) {
    if (disabled)
      return kAlreadyDisabledError;
    // The minimum length checked above keeps this from being empty, which would read as enabled.
    gDisabledPassword = password;
    return 0;
  }
  // Sizes are compared first, so memcmp never reads past the shorter string.
  if (password.size() != gDisabledPassword.size() ||
      std::memcmp(password.data(), gDisabledPassword.data(), password.size()) != 0)
    return kNotDisabledOrWrongPasswordError;
  gDisabledPassword.clear();
  return 0;
}

} // namespace

int32_t controlImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                    tbx::Data &result) {
  tbx::TextUniquePtr answer;
  // Stays the answer when there are no parameters, no action or an ambiguous one.
  int32_t status = kParameterError;
  if (parameters.Size() > 0) {
    std::vector<char> switches(kSwitchesBufferSize, '\0');
    std::vector<char> password(kSwitchesBufferSize, '\0');
    uint32_t cursor = 0;
    getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
    const bool isStep = id == kControlStepId;
    cursor = isStep ? kStepPasswordPosition : 1;
    getParamAsCString(parameters, password.data(), kSwitchesBufferSize, &cursor, kEncodingUtf8);
    const Action action =
        isStep ? actionOfStep(parameters, switches.data()) : actionOfSwitches(switches.data());
    // Status needs no password: it answers 1 while the functions are enabled and 0 while they are
    // disabled.
    if (action == Action::Status) {
      assignCString(gDisabledPassword.empty() ? "1" : "0", *answer, kEncodingMacRoman);
      setResultTextInLocaleOfFirst(*answer, parameters, result);
      return 0;
    }
    if (action == Action::Disable || action == Action::Enable)
      status = changeState(action, std::string(password.data()));
    std::fill(password.begin(), password.end(), '\0');
  }
  errorCodeToText(status, *answer);
  setResultTextInLocaleOfFirst(*answer, parameters, result);
  return 0;
}

} // namespace varnel
