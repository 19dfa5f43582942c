// VnFile_CreateZip, VnFile_UnZip, VnFile_GetZipInfo and the steps "Create Zip" and "UnZip": zip
// archives made, expanded and listed by Info-ZIP's zip, unzip and zipinfo, each run with an
// argument vector, so that no path or name can change what runs.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// 4303 and 7303.
int32_t createZipImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result);
// 4304 and 7304.
int32_t unzipImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                  tbx::Data &result);
// 4305.
int32_t getZipInfoImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);

} // namespace varnel
