// The one callback of every function and script step: routes the call by id to its
// implementation among the routes the bundle installed, and refuses calls while the functions are
// disabled.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <span>

namespace varnel {

// The shape of every implementation: it writes its value or error result and answers 0.
using Implementation = int32_t (*)(int16_t id, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result);

inline constexpr int32_t kFunctionsDisabledError = -4220;

// The ids of one implementation: its functions' and those of their script steps.
struct Route {
  std::span<const int16_t> ids;
  Implementation implementation;
};

// The installed route of an id, or null.
const Route *findRoute(int16_t id);

tbx::errcode dispatchExternalCall(int16_t id, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
