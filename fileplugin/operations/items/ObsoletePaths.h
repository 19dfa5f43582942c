// The functions that stay registered but only answer that they are obsolete:
// VnFile_FileSpecToFullPath and VnFile_FullPathToFileSpec with -4266, and
// VnFile_ReferenceToClip with -4221.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t fileSpecToFullPathImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
int32_t fullPathToFileSpecImpl(int16_t id, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);
int32_t referenceToClipImpl(int16_t id, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
