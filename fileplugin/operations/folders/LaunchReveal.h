// VnFile_Launch, VnFile_Reveal and the steps "Launch File", "Launch Application", "Open Folder",
// "Reveal File" and "Reveal Folder":
// the Finder opens or reveals the item.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

int32_t launchRevealImpl(int16_t id, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
