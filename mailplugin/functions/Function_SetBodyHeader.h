// Mailvane_SetBodyHeader: the header lines of the text or HTML body, through the body members'
// implementation.
#pragma once

#include "host/sdk/TbWrapper.h"

tbx::errcode SetBodyHeaderFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result);
