// VnFile_FindFolder: the HFS path of a special folder of the system, chosen by a word.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t findFolderImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);

} // namespace varnel
