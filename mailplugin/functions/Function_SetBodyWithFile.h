// Mailvane_SetBodyWithFile: the text or HTML body read from a file in a chosen character set.
#pragma once

#include "host/sdk/TbWrapper.h"

tbx::errcode SetBodyWithFileFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                             const tbx::DataVect &parameters, tbx::Data &result);
