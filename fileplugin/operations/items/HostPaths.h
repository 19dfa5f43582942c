// VnFile_GetPathTo: the HFS path of the running host application or of its folder; and the
// start-up check of the File Manager's features.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t getPathToImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                      tbx::Data &result);

// Sets gFileManagerFeatures from Gestalt: the File System Manager present ('fs  ', bit 2) at
// version 0x0120 or later ('fsm '). Nothing answers differently for either value.
void detectFileManagerFeatures();
extern bool gFileManagerFeatures;

} // namespace varnel
