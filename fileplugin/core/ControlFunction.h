// VnFile_Control and its script step: disabling every other function of the plug-in under a
// password, and enabling them again with the same password.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

inline constexpr int32_t kPasswordLengthError = -416;
inline constexpr int32_t kAlreadyDisabledError = -4217;
inline constexpr int32_t kNotDisabledOrWrongPasswordError = -4218;
inline constexpr uint32_t kShortestPassword = 3;
inline constexpr uint32_t kLongestPassword = 64;

// VnFile_Control and the step "Enable/Disable Varnel File Plug-in".
int32_t controlImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                    tbx::Data &result);

} // namespace varnel
