// VnFile_CreateZip, VnFile_UnZip, VnFile_GetZipInfo and the steps "Create Zip" and "UnZip": zip
// archives made, expanded and listed by Info-ZIP's zip, unzip and zipinfo, each run with an
// argument vector, so that no path or name can change what runs.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// VnFile_CreateZip with its step.
int32_t createZipImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result);
// VnFile_UnZip with its step.
int32_t unzipImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                  tbx::Data &result);
// VnFile_GetZipInfo.
int32_t getZipInfoImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                       tbx::Data &result);

} // namespace varnel
