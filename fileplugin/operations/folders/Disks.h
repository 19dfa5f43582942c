// VnFile_DiskInfo, VnFile_ListDisks and VnFile_UnmountDisk with its step: the
// mounted volumes, their sizes, item counts and kind, and ejecting one of them.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t diskInfoImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                     tbx::Data &result);
int32_t listDisksImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result);
int32_t unmountDiskImpl(int16_t id, const tbx::ExprEnv &environment,
                        const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
