// VnFile_Launch (4252), VnFile_Reveal (4299) and the steps "Launch File" (7252), "Launch
// Application" (7314), "Open Folder" (7312), "Reveal File" (7299) and "Reveal Folder" (7310):
// the Finder opens or reveals the item.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t launchRevealImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
