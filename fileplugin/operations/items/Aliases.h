// VnFile_CreateAlias (4306, step 7306) and VnFile_ResolveAlias (4316): alias files made of and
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
