// The one callback of every function and script step: routes the call by id to its
// implementation, and refuses calls while the functions are disabled.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace varnel {

// The shape of every implementation: it writes its value or error result and answers 0.
using Implementation = int32_t (*)(int16_t id, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result);

inline constexpr int32_t kNotAvailableError = -4221;
inline constexpr int32_t kFunctionsDisabledError = -4220;

struct Route {
  std::span<const int16_t> ids; // the function ids and the ids of their script steps
  const char *implementationName;
  const char *functions;         // the host names reached, or the step's name for a step of its own
  Implementation implementation; // null until the bundle's entry installs it
};

// The routing table.
std::span<const Route> routes();
// The route of an id, or null when the table lacks it.
const Route *findRoute(int16_t id);
// Gives a route its implementation, by the implementation's name; false for an unknown name.
bool installImplementation(std::string_view implementationName, Implementation implementation);

tbx::errcode dispatchExternalCall(int16_t id, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
