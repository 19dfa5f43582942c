// Mailvane_SetCC: the message's CC list, through the recipient members' implementation.
#pragma once

#include "host/sdk/TbWrapper.h"

tbx::errcode SetCCFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result);
