// VnFile_CreateAlias with its step and VnFile_ResolveAlias: alias files made of and
// resolved through bookmark data.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t createAliasImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);
int32_t resolveAliasImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
