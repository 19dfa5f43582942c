// VnFile_GetCodeSignInfo: the code-signing report of a file, asked of the companion bundle.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t getCodeSignInfoImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
